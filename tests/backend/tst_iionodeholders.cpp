// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Who holds a device node open, on the real /proc: a pseudo-terminal's end stands in for the
// node, held by a child process.

#include "iio/iionodeholders.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

class tst_IioNodeHolders : public QObject
{
    Q_OBJECT

private slots:
    void heldByAChild();
    void notADevice();
};

void tst_IioNodeHolders::heldByAChild()
{
    int controller = -1;
    int terminal = -1;
    char name[256];
    QCOMPARE(openpty(&controller, &terminal, name, nullptr, nullptr), 0);
    ::close(terminal);
    const QByteArray node(name);
    QVERIFY(iioNodeHolders(node).isEmpty());

    QProcess child;
    child.setStandardInputFile(QString::fromLocal8Bit(node));
    child.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    QVERIFY(child.waitForStarted());
    // Unknown to an emulated QProcess.
    const qint64 pid = child.processId();
    const QList<IioNodeHolder> holders = iioNodeHolders(node);
    child.kill();
    child.waitForFinished();
    ::close(controller);

    QCOMPARE(holders.size(), 1);
    QCOMPARE(holders[0].name, QByteArray("sleep"));
    if (pid > 0) {
        QCOMPARE(holders[0].pid, pid);
        QCOMPARE(holders[0].described(), "sleep (pid " + QByteArray::number(pid) + ')');
    }
}

void tst_IioNodeHolders::notADevice()
{
    QVERIFY(iioNodeHolders("/proc/self/status").isEmpty());
    QVERIFY(iioNodeHolders("/nonexistent/iio:device0").isEmpty());
}

QTEST_GUILESS_MAIN(tst_IioNodeHolders)
#include "tst_iionodeholders.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Who holds a device node open, on the real /proc: a pseudo-terminal's end stands in for the
// node, held by a child process.

#include "iionodeholders.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_IioNodeHolders : public QObject
{
    Q_OBJECT

private slots:
    void heldByAChild();
    void notADevice();
};

// Forked, not a QProcess: an emulated one has no pid of its own to be looked for, or killed by.
void tst_IioNodeHolders::heldByAChild()
{
    int controller = -1;
    int terminal = -1;
    char name[256];
    QCOMPARE(openpty(&controller, &terminal, name, nullptr, nullptr), 0);
    const QByteArray node(name);
    ::close(terminal);
    QVERIFY(iioNodeHolders(node).isEmpty());

    int ready[2];
    QCOMPARE(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        const int held = ::open(node.constData(), O_RDONLY | O_NOCTTY);
        const char byte = held >= 0 ? 1 : 0;
        if (::write(ready[1], &byte, 1) != 1 || held < 0)
            _exit(1);
        pause();
        _exit(0);
    }
    QVERIFY(child > 0);
    ::close(ready[1]);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);
    const QList<IioNodeHolder> holders = iioNodeHolders(node);
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ::close(controller);

    QCOMPARE(byte, char(1));
    QCOMPARE(holders.size(), 1);
    QCOMPARE(holders[0].pid, qint64(child));
    QVERIFY(!holders[0].name.isEmpty());
    QCOMPARE(holders[0].described(),
             holders[0].name + " (pid " + QByteArray::number(qint64(child)) + ')');
}

void tst_IioNodeHolders::notADevice()
{
    QVERIFY(iioNodeHolders("/proc/self/status").isEmpty());
    QVERIFY(iioNodeHolders("/nonexistent/iio:device0").isEmpty());
}

QTEST_GUILESS_MAIN(tst_IioNodeHolders)
#include "tst_iionodeholders.moc"

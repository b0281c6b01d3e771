// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// What a line file source makes of a FIFO's bytes as they arrive between two reads: the newest
// whole line counts, a line in pieces is joined, half a line is never read. No timer, no sensor.

#include "linefile/linefilesource.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_LineFileSource : public QObject
{
    Q_OBJECT

private slots:
    void linesAsTheyArrive_data();
    void linesAsTheyArrive();
};

namespace {

// Before a read, what the writer does: writes bytes, or goes.
const QByteArray writerGoes = QByteArrayLiteral("<writer goes>");

} // namespace

void tst_LineFileSource::linesAsTheyArrive_data()
{
    QTest::addColumn<QByteArrayList>("beforeEachRead");
    // Each read's x (the first field negated), or "-" for no reading.
    QTest::addColumn<QByteArrayList>("read");

    const QByteArray longLine = "1,2,3," + QByteArray(5000, '0');
    QTest::newRow("a whole line") << QByteArrayList { "1,2,3\n" } << QByteArrayList { "-1" };
    QTest::newRow("the newest of several")
        << QByteArrayList { "1,2,3\n4,5,6\n7,8,9\n" } << QByteArrayList { "-7" };
    QTest::newRow("nothing new") << QByteArrayList { "1,2,3\n", "" }
                                 << QByteArrayList { "-1", "-" };
    QTest::newRow("a line in two pieces")
        << QByteArrayList { "1,2", ",3\n" } << QByteArrayList { "-", "-1" };
    QTest::newRow("a line and the head of the next")
        << QByteArrayList { "1,2,3\n4,5", ",6\n" } << QByteArrayList { "-1", "-4" };
    QTest::newRow("a line in three pieces")
        << QByteArrayList { "1", ",2", ",3\n" } << QByteArrayList { "-", "-", "-1" };
    // Its first 4096 bytes make the reading, the rest up to its line feed is skipped.
    QTest::newRow("a long line, then a short one")
        << QByteArrayList { longLine + "\n4,5,6\n" } << QByteArrayList { "-4" };
    QTest::newRow("a long line in two pieces")
        << QByteArrayList { longLine, "000\n", "4,5,6\n" } << QByteArrayList { "-1", "-", "-4" };
    QTest::newRow("a writer of lines gone in the middle of one")
        << QByteArrayList { "1,2,3\n4,5", writerGoes } << QByteArrayList { "-1", "-" };
    QTest::newRow("a writer of one value without a line feed, gone")
        << QByteArrayList { "7,8,9", writerGoes } << QByteArrayList { "-", "-7" };
}

void tst_LineFileSource::linesAsTheyArrive()
{
    QFETCH(QByteArrayList, beforeEachRead);
    QFETCH(QByteArrayList, read);

    const QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    LineFileSource source(fifo, SampleLineParser(QStringLiteral(","), 1));
    QCOMPARE(source.open(), 0);
    int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    const auto closeWriter = qScopeGuard([&] {
        if (writer >= 0)
            ::close(writer);
    });
    QByteArrayList got;
    for (const QByteArray &step : beforeEachRead) {
        if (step == writerGoes) {
            ::close(writer);
            writer = -1;
        } else if (!step.isEmpty()) {
            QCOMPARE(::write(writer, step.constData(), size_t(step.size())), ssize_t(step.size()));
        }
        const Acquisition acquisition
            = source.acquire(false, AccelerationSource::Place::MustNotBlock);
        QCOMPARE(acquisition.error, 0);
        got.append(acquisition.outcome == Acquisition::Outcome::Values
                       ? QByteArray::number(acquisition.sample.values.x)
                       : QByteArray("-"));
    }
    QCOMPARE(got, read);
}

QTEST_GUILESS_MAIN(tst_LineFileSource)
#include "tst_linefilesource.moc"

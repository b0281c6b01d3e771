// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/readingthread.h"

#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A source whose preparing takes as long as the test wants; its reads answer at once.
class PreparedSource : public AccelerationSource
{
public:
    PreparedSource()
        : AccelerationSource(QByteArrayLiteral("prepared"))
    { }

    int open() override { return 0; }
    int prepare() override
    {
        while (holdPreparing)
            QThread::msleep(5);
        prepared = true;
        return 0;
    }
    bool readsMayBlock() const override { return true; }

    std::atomic<bool> holdPreparing { false };
    std::atomic<bool> prepared { false };

protected:
    Acquisition::Outcome read(AccelerationValues *values, quint64 *, int *) override
    {
        *values = { 1, 2, 3 };
        return Acquisition::Outcome::Values;
    }
    AccelerationValues countSize() const override { return { 1, 1, 1 }; }
    void reopenIfReplaced() override { }
};

} // namespace

// What the hung-read check asks of a reading thread: how long the read going on has taken.
class tst_ReadingThread : public QObject
{
    Q_OBJECT

private slots:
    void preparingCountsAsARead();
};

// Preparing is busy while it lasts, and only then: with the first read ten seconds away, nothing
// is going on once the source is prepared.
void tst_ReadingThread::preparingCountsAsARead()
{
    const auto source = std::make_shared<PreparedSource>();
    source->holdPreparing = true;
    QObject receiver;
    ReadingThread thread(source, &receiver, 10000, ReadingThread::Task::Prepare);
    QTest::qWait(300);
    QVERIFY2(thread.busyMs() >= 250, qPrintable(QString::number(thread.busyMs())));
    source->holdPreparing = false;
    QTRY_VERIFY(source->prepared);
    QTRY_COMPARE_WITH_TIMEOUT(thread.busyMs(), qint64(0), 2000);
}

QTEST_MAIN(tst_ReadingThread)

#include "tst_readingthread.moc"

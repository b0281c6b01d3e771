// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iiodataratepace.h"

#include <QtTest>

class tst_IioDataRatePace : public QObject
{
    Q_OBJECT

private slots:
    void taken_data();
    void taken();
};

namespace {

// The scans of a device at `periodUs`, each moved by the next of `jitterUs` in turn, with a pause
// of `pauseUs` before scan `pauseAt`.
QList<quint64> moments(int count, quint64 periodUs, const QList<int> &jitterUs = { 0 },
                       int pauseAt = -1, quint64 pauseUs = 0)
{
    QList<quint64> list;
    for (int i = 0; i < count; ++i)
        list.append(quint64(
            qint64(1000000 + quint64(i) * periodUs + (i >= pauseAt && pauseAt >= 0 ? pauseUs : 0))
            + jitterUs[i % jitterUs.size()]));
    return list;
}

} // namespace

void tst_IioDataRatePace::taken_data()
{
    QTest::addColumn<QList<quint64>>("momentsUs");
    QTest::addColumn<quint64>("stepUs");
    QTest::addColumn<quint64>("toleranceUs");
    QTest::addColumn<int>("firstTaken");
    QTest::addColumn<int>("expectedCount");
    // Every n-th scan from the first taken, where there is one; else 0.
    QTest::addColumn<int>("every");

    // The tolerance as the reader has it: 0.45 of the device's period.
    QTest::newRow("at the data rate, every scan")
        << moments(100, 10000) << quint64(10000) << quint64(4500) << 0 << 100 << 1;
    QTest::newRow("at the data rate with jitter")
        << moments(100, 10000, { 0, 2000, -2000, 3000 }) << quint64(10000) << quint64(4500) << 0
        << 100 << 1;
    QTest::newRow("four times faster, every fourth")
        << moments(400, 2500) << quint64(10000) << quint64(1125) << 0 << 100 << 4;
    QTest::newRow("four times faster with jitter, every fourth")
        << moments(400, 2500, { 0, 500, -500, 1000, -1000 }) << quint64(10000) << quint64(1125) << 0
        << 100 << 4;
    QTest::newRow("twice as fast, every other")
        << moments(200, 5000) << quint64(10000) << quint64(2250) << 0 << 100 << 2;
    // 25 Hz scans at 20 Hz: four of five, 20 a second.
    QTest::newRow("a listed frequency a little above")
        << moments(250, 40000) << quint64(50000) << quint64(18000) << 0 << 200 << 0;
    QTest::newRow("slower than asked, every scan")
        << moments(50, 100000) << quint64(50000) << quint64(45000) << 0 << 50 << 1;
    // After a pause, the grid begins again: no catching up with scans close together.
    QTest::newRow("a pause of a second") << moments(200, 2500, { 0 }, 100, 1000000)
                                         << quint64(10000) << quint64(1125) << 0 << 50 << 4;
    // A scan late to its step, nearly at the next, and the next one on time or early: one of each
    // such pair, never two almost together.
    QTest::newRow("late to its step, the next on time")
        << moments(100, 10000, { 0, 9000 }) << quint64(10000) << quint64(4500) << 0 << 51 << 0;
    QTest::newRow("late to its step, the next early")
        << moments(100, 10000, { 0, 4400, -4400 }) << quint64(10000) << quint64(4500) << 0 << 67
        << 0;
    // A burst of 10 at 10 ms, woken at each scan, a quarter of a burst early at most.
    QTest::newRow("bursts, woken at each scan")
        << moments(1000, 10000) << quint64(100000) << quint64(25000) << 7 << 100 << 10;
}

void tst_IioDataRatePace::taken()
{
    QFETCH(QList<quint64>, momentsUs);
    QFETCH(quint64, stepUs);
    QFETCH(quint64, toleranceUs);
    QFETCH(int, firstTaken);
    QFETCH(int, expectedCount);
    QFETCH(int, every);

    IioDataRatePace pace(stepUs, toleranceUs);
    pace.begin(firstTaken > 0 ? momentsUs.first() - 10000 + stepUs : 0);
    QList<int> taken;
    for (int i = 0; i < momentsUs.size(); ++i) {
        if (!pace.isDue(momentsUs[i]))
            continue;
        pace.taken(momentsUs[i]);
        taken.append(i);
    }
    // Readings never closer than half an interval, whatever the jitter.
    for (int i = 1; i < taken.size(); ++i)
        QVERIFY2(momentsUs[taken[i]] - momentsUs[taken[i - 1]] >= stepUs / 2,
                 qPrintable(QStringLiteral("scans %1 and %2, %3 us apart")
                                .arg(taken[i - 1])
                                .arg(taken[i])
                                .arg(momentsUs[taken[i]] - momentsUs[taken[i - 1]])));
    QCOMPARE(taken.size(), expectedCount);
    QCOMPARE(taken.first(), firstTaken);
    if (every == 0)
        return;
    for (int i = 1; i < taken.size(); ++i)
        QVERIFY2(taken[i] - taken[i - 1] == every,
                 qPrintable(QStringLiteral("scans %1 and %2").arg(taken[i - 1]).arg(taken[i])));
}

QTEST_APPLESS_MAIN(tst_IioDataRatePace)

#include "tst_iiodataratepace.moc"

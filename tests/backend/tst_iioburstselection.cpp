// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iioburstselection.h"

#include <QtTest>

// Checks which scans of a burst iioBurstSelection() picks as readings. A row gives the scans'
// moments, the wanted interval, the burst's size and the moment of the reading before, then the
// indices expected back, oldest first. chosen_data() builds the rows with moments() and range();
// chosen() makes one call per row and compares. Times are in microseconds, and no state passes
// from one row to the next.
class tst_IioBurstSelection : public QObject
{
    Q_OBJECT

private slots:
    void chosen_data();
    void chosen();
};

namespace {

// `count` moments `periodUs` apart from `firstUs`, each moved by the next of `jitterUs` in turn.
QList<quint64> moments(int count, quint64 periodUs, quint64 firstUs = 1000000,
                       const QList<int> &jitterUs = { 0 })
{
    QList<quint64> list;
    // The jitter is added in signed arithmetic, as it may be negative: with { 0, 1000, -1000 } and
    // a period of 10000, scan 2 falls at 1000000 + 20000 - 1000 = 1019000. The list must not be
    // empty, since its size divides the index.
    for (int i = 0; i < count; ++i)
        list.append(
            quint64(qint64(firstUs + quint64(i) * periodUs) + jitterUs[i % jitterUs.size()]));
    return list;
}

QList<int> range(int first, int count, int step = 1)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list.append(first + i * step);
    return list;
}

} // namespace

void tst_IioBurstSelection::chosen_data()
{
    QTest::addColumn<QList<quint64>>("momentsUs");
    QTest::addColumn<quint64>("intervalUs");
    QTest::addColumn<int>("burstSize");
    QTest::addColumn<quint64>("previousUs");
    QTest::addColumn<QList<int>>("chosen");

    QTest::newRow("at the rate: every scan")
        << moments(10, 10000) << quint64(10000) << 10 << quint64(0) << range(0, 10);
    QTest::newRow("at the rate, with jitter: every scan")
        << moments(10, 10000, 1000000, { 0, 1000, -1000, 500, -500 }) << quint64(10000) << 10
        << quint64(0) << range(0, 10);
    QTest::newRow("more than a burst: the newest")
        << moments(25, 10000) << quint64(10000) << 10 << quint64(0) << range(15, 10);
    // 200 Hz asked for 10 Hz: every twentieth before the newest, the first three quarters of an
    // interval before it.
    QTest::newRow("twenty times faster than asked")
        << moments(2000, 5000) << quint64(100000) << 100 << quint64(0)
        << range(24, 99, 20) + QList<int> { 1999 };
    // Scan 8 lies 3 * 2500 = 7500 us before the newest, less than an interval; from there back the
    // picks are a full 10000 us apart.
    QTest::newRow("four times faster, a short burst")
        << moments(12, 2500) << quint64(10000) << 10 << quint64(0) << QList<int> { 0, 4, 8, 11 };
    // 25 Hz at 20 Hz: one of every six scans shares its interval with a newer one.
    QTest::newRow("a little faster than asked")
        << moments(6, 40000) << quint64(50000) << 10 << quint64(0) << QList<int> { 0, 1, 2, 4, 5 };
    QTest::newRow("slower than asked: every scan")
        << moments(5, 80000) << quint64(50000) << 10 << quint64(0) << range(0, 5);
    QTest::newRow("none after the reading before") << moments(10, 10000) << quint64(10000) << 10
                                                   << quint64(1000000 + 4 * 10000) << range(5, 5);
    // The reading before was at 1036000. Scan 4, at 1040000, comes 4000 us later, less than half
    // of 10000, and is left out; scan 5 comes 14000 us later and is the first taken.
    QTest::newRow("none within half an interval of it")
        << moments(10, 10000) << quint64(10000) << 10 << quint64(1000000 + 4 * 10000 - 4000)
        << range(5, 5);
    QTest::newRow("one") << moments(1, 10000) << quint64(10000) << 10 << quint64(0)
                         << QList<int> { 0 };
    QTest::newRow("none") << QList<quint64>() << quint64(10000) << 10 << quint64(0) << QList<int>();
    QTest::newRow("one moment for all: the newest")
        << QList<quint64> { 5000, 5000, 5000 } << quint64(10000) << 10 << quint64(0)
        << QList<int> { 2 };
}

void tst_IioBurstSelection::chosen()
{
    QFETCH(QList<quint64>, momentsUs);
    QFETCH(quint64, intervalUs);
    QFETCH(int, burstSize);
    QFETCH(quint64, previousUs);
    QFETCH(QList<int>, chosen);

    const std::vector<quint64> moments(momentsUs.begin(), momentsUs.end());
    const std::vector<int> got = iioBurstSelection(moments, intervalUs, burstSize, previousUs);
    // Compared as a QList, so that a failure names the first index that differs.
    QCOMPARE(QList<int>(got.begin(), got.end()), chosen);
}

QTEST_APPLESS_MAIN(tst_IioBurstSelection)
#include "tst_iioburstselection.moc"

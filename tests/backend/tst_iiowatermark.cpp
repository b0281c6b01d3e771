// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iiowatermark.h"

#include <QtTest>

// Checks iioWatermark(), which works out how many scans the buffer gathers before it wakes its
// reader. chosen() runs once for each row of chosen_data(). The expected counts follow frequency /
// rate * burstSize with the fraction dropped, kept between 1 and the buffer's length.
class tst_IioWatermark : public QObject
{
    Q_OBJECT

private slots:
    void chosen_data();
    void chosen();
};

void tst_IioWatermark::chosen_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("burstSize");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");

    QTest::newRow("at the data rate") << 100.0 << 100.0 << 1 << 400 << 1;
    QTest::newRow("a listed frequency a little above") << 25.0 << 20.0 << 1 << 400 << 1;
    QTest::newRow("a little below, as a device's rounding") << 99.9 << 100.0 << 1 << 400 << 1;
    QTest::newRow("four times faster") << 400.0 << 100.0 << 1 << 1600 << 4;
    // 100 / 30 is 3.33 scans a reading: 3, so that readings come a little faster than asked, not
    // slower.
    QTest::newRow("a third of the scans") << 100.0 << 30.0 << 1 << 400 << 3;
    QTest::newRow("1 Hz of 1000 Hz") << 1000.0 << 1.0 << 1 << 4000 << 1000;
    QTest::newRow("slower than asked") << 10.0 << 20.0 << 1 << 400 << 1;
    QTest::newRow("a burst of 10 at the data rate") << 100.0 << 100.0 << 10 << 400 << 10;
    // 25 / 20 * 10 is 12.5, which gives 12. Rounding the ratio 1.25 down before multiplying would
    // give 10.
    QTest::newRow("a burst of 10 at 20 Hz, sampled at 25") << 25.0 << 20.0 << 10 << 400 << 12;
    QTest::newRow("a burst of 100, four times faster") << 400.0 << 100.0 << 100 << 1600 << 400;
    // 400 / 100 * 100 would be 400 scans, but the length of 250 caps it.
    QTest::newRow("no more than the buffer keeps") << 400.0 << 100.0 << 100 << 250 << 250;
    // Without a frequency the burst of 10 does not count either: one scan wakes the reader.
    QTest::newRow("frequency unknown") << 0.0 << 100.0 << 10 << 400 << 1;
    QTest::newRow("rate unknown") << 100.0 << 0.0 << 1 << 400 << 1;
    QTest::newRow("not a number") << qQNaN() << 100.0 << 1 << 400 << 1;
    QTest::newRow("no length") << 100.0 << 10.0 << 1 << 0 << 1;
}

void tst_IioWatermark::chosen()
{
    QFETCH(double, frequency);
    QFETCH(double, rate);
    QFETCH(int, burstSize);
    QFETCH(int, length);
    QFETCH(int, expected);

    QCOMPARE(iioWatermark(frequency, rate, burstSize, length), expected);
}

QTEST_APPLESS_MAIN(tst_IioWatermark)

#include "tst_iiowatermark.moc"

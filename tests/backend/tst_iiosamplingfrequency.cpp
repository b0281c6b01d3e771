// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iiosamplingfrequency.h"

#include <QtTest>

// Checks which rate chosenSamplingFrequency() picks from a device's text of available rates for a
// wanted poll rate. Each row of chosen_data() gives the text, the poll rate, the expected result
// and whether the text is a list of separate rates or the bounds of a range. The same text can
// give different results in the two modes.
class tst_IioSamplingFrequency : public QObject
{
    Q_OBJECT

private slots:
    void chosen_data();
    void chosen();
};

void tst_IioSamplingFrequency::chosen_data()
{
    QTest::addColumn<QByteArray>("available");
    QTest::addColumn<double>("pollRate");
    // 0 for none.
    QTest::addColumn<double>("frequency");
    // The device takes any rate between the listed bounds.
    QTest::addColumn<bool>("aRange");

    const QByteArray list("12.5 25 50 100 200 400 800 1600\n");
    QTest::newRow("the poll rate itself") << list << 100. << 100. << false;
    // The smallest listed rate that is not below the poll rate wins: for 60, 50 is too slow and
    // 100 is taken.
    QTest::newRow("the next above") << list << 60. << 100. << false;
    QTest::newRow("below the lowest: the lowest") << list << 1. << 12.5 << false;
    QTest::newRow("above the highest: the highest")
        << QByteArray("1 10 25 50") << 100. << 50. << false;
    // The first entry that is fast enough would be 200, but the closest from above is 50, so the
    // whole list has to be looked at.
    QTest::newRow("in any order") << QByteArray("200 25 100 50") << 30. << 50. << false;
    QTest::newRow("one value") << QByteArray("104\n") << 100. << 104. << false;
    QTest::newRow("blanks around and between") << QByteArray(" 10\t 20  \n") << 15. << 20. << false;
    QTest::newRow("empty") << QByteArray("\n") << 100. << 0. << false;
    QTest::newRow("a range, not a list") << QByteArray("[1 1 100]") << 50. << 0. << false;
    // One unreadable entry spoils the whole text: 100 would have suited a poll rate of 50, yet
    // nothing is chosen.
    QTest::newRow("a word in the list") << QByteArray("10 fast 100") << 50. << 0. << false;
    // cros-ec's: 0 would stop the sensor.
    QTest::newRow("zero in the list, never chosen")
        << QByteArray("0.000000 12.500000 400.000000\n") << 1. << 12.5 << false;
    QTest::newRow("zero in the list, the largest above it")
        << QByteArray("0 10 100") << 500. << 100. << false;
    QTest::newRow("only zero") << QByteArray("0\n") << 10. << 0. << false;
    QTest::newRow("a negative number") << QByteArray("-10 10 100") << 50. << 0. << false;
    // cros-ec's controller: stop, slowest, fastest, and anything between.
    const QByteArray crosEc("0.000000 12.500000 400.000000\n");
    // Read as a list, this text would give 400 for a poll rate of 20. As a range it gives 20
    // itself.
    QTest::newRow("a range: the poll rate itself") << crosEc << 20. << 20. << true;
    QTest::newRow("a range: below it, its lowest") << crosEc << 1. << 12.5 << true;
    QTest::newRow("a range: above it, its highest") << crosEc << 1000. << 400. << true;
    QTest::newRow("a range of words") << QByteArray("0 fast 400") << 20. << 0. << true;
    QTest::newRow("a range of only 0") << QByteArray("0") << 20. << 0. << true;
}

void tst_IioSamplingFrequency::chosen()
{
    QFETCH(QByteArray, available);
    QFETCH(double, pollRate);
    QFETCH(double, frequency);
    QFETCH(bool, aRange);

    const std::optional<double> chosen
        = chosenSamplingFrequency(available.constData(), available.size(), pollRate, aRange);
    // An empty optional becomes 0 here, which is what the rows without a usable rate expect.
    QCOMPARE(chosen.value_or(0), frequency);
}

QTEST_APPLESS_MAIN(tst_IioSamplingFrequency)
#include "tst_iiosamplingfrequency.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iiosamplingfrequency.h"

#include <QtTest>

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

    const QByteArray list("12.5 25 50 100 200 400 800 1600\n");
    QTest::newRow("the poll rate itself") << list << 100. << 100.;
    QTest::newRow("the next above") << list << 60. << 100.;
    QTest::newRow("below the lowest: the lowest") << list << 1. << 12.5;
    QTest::newRow("above the highest: the highest") << QByteArray("1 10 25 50") << 100. << 50.;
    QTest::newRow("in any order") << QByteArray("200 25 100 50") << 30. << 50.;
    QTest::newRow("one value") << QByteArray("104\n") << 100. << 104.;
    QTest::newRow("blanks around and between") << QByteArray(" 10\t 20  \n") << 15. << 20.;
    QTest::newRow("empty") << QByteArray("\n") << 100. << 0.;
    QTest::newRow("a range, not a list") << QByteArray("[1 1 100]") << 50. << 0.;
    QTest::newRow("a word in the list") << QByteArray("10 fast 100") << 50. << 0.;
    // cros-ec's: 0 would stop the sensor.
    QTest::newRow("zero in the list, never chosen")
        << QByteArray("0.000000 12.500000 400.000000\n") << 1. << 12.5;
    QTest::newRow("zero in the list, the largest above it")
        << QByteArray("0 10 100") << 500. << 100.;
    QTest::newRow("only zero") << QByteArray("0\n") << 10. << 0.;
    QTest::newRow("a negative number") << QByteArray("-10 10 100") << 50. << 0.;
}

void tst_IioSamplingFrequency::chosen()
{
    QFETCH(QByteArray, available);
    QFETCH(double, pollRate);
    QFETCH(double, frequency);

    const std::optional<double> chosen
        = chosenSamplingFrequency(available.constData(), available.size(), pollRate);
    QCOMPARE(chosen.value_or(0), frequency);
}

QTEST_APPLESS_MAIN(tst_IioSamplingFrequency)
#include "tst_iiosamplingfrequency.moc"

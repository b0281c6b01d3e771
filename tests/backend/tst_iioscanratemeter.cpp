// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/buffer/iiobuffer.h"
#include "iio/maths/iioscanratemeter.h"

#include <QtTest>

class tst_IioScanRateMeter : public QObject
{
    Q_OBJECT

private slots:
    void counted_data();
    void counted();
    void slowerThanExpected_data();
    void slowerThanExpected();
    void demandsOfReaders();
};

void tst_IioScanRateMeter::counted_data()
{
    QTest::addColumn<int>("scansPerRead");
    QTest::addColumn<int>("readEveryUs");
    QTest::addColumn<int>("fullAtRead");
    QTest::addColumn<double>("rate");

    // Read for 1.2 s; the rate as the first window that ends gives it.
    QTest::newRow("100 Hz, a scan a read") << 1 << 10000 << -1 << 100.0;
    QTest::newRow("100 Hz, four a wake") << 4 << 40000 << -1 << 100.0;
    QTest::newRow("25 Hz, a burst of 10 a wake") << 10 << 400000 << -1 << 25.0;
    // Scans were dropped while it was full: that window says nothing, and the next begins.
    QTest::newRow("a full buffer in the first window") << 1 << 10000 << 50 << -1.0;
    QTest::newRow("nothing comes") << 0 << 10000 << -1 << 0.0;
}

void tst_IioScanRateMeter::counted()
{
    QFETCH(int, scansPerRead);
    QFETCH(int, readEveryUs);
    QFETCH(int, fullAtRead);
    QFETCH(double, rate);

    IioScanRateMeter meter;
    quint64 nowUs = 5000000;
    meter.begin(nowUs);
    std::optional<double> first;
    for (int read = 1; nowUs < 5000000 + 1200000; ++read) {
        nowUs += quint64(readEveryUs);
        const std::optional<double> counted = meter.count(scansPerRead, nowUs, read == fullAtRead);
        if (counted && !first)
            first = counted;
    }
    if (rate < 0) {
        QVERIFY(!first);
    } else {
        QVERIFY(first);
        QVERIFY2(qAbs(*first - rate) <= rate * 0.01, qPrintable(QString::number(*first)));
    }
}

void tst_IioScanRateMeter::slowerThanExpected_data()
{
    QTest::addColumn<double>("measured");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("slower");

    QTest::newRow("as said") << 200.0 << 200.0 << false;
    QTest::newRow("a count's jitter") << 190.0 << 200.0 << false;
    QTest::newRow("half") << 100.0 << 200.0 << true;
    QTest::newRow("just over three quarters") << 151.0 << 200.0 << false;
    QTest::newRow("faster") << 400.0 << 200.0 << false;
    QTest::newRow("no frequency said") << 100.0 << 0.0 << false;
}

void tst_IioScanRateMeter::slowerThanExpected()
{
    QFETCH(double, measured);
    QFETCH(double, expected);
    QFETCH(bool, slower);
    QCOMPARE(iioSlowerThanExpected(measured, expected), slower);
}

// The device's set-up serves every reader: the slowest scans any of them counted.
void tst_IioScanRateMeter::demandsOfReaders()
{
    const IioBuffer::Demand asSaid { 50, 1, 50, 0 };
    const IioBuffer::Demand counted { 50, 1, 50, 100 };
    const IioBuffer::Demand slower { 20, 1, 20, 60 };
    QCOMPARE(asSaid.with(counted).scanRate, 100.0);
    QCOMPARE(counted.with(slower).scanRate, 60.0);
    QCOMPARE(counted.with(asSaid).scanRate, 100.0);
    // Set up as said, it does not serve a reader that counted fewer; set up for fewer, it does.
    QVERIFY(!asSaid.covers(counted));
    QVERIFY(counted.covers(asSaid));
    QVERIFY(slower.with(counted).covers(counted));
    QVERIFY(!counted.covers(slower));
}

QTEST_APPLESS_MAIN(tst_IioScanRateMeter)
#include "tst_iioscanratemeter.moc"

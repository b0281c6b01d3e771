// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iiooutputrange.h"

#include <QtTest>

// Checks the span of values that IioOutputRange::of() derives from a channel's scan type, scale,
// offset and matrix row sum. Qt Test runs range() once for each row of range_data(). A row's type
// text has to parse before its range is asked for, and then the presence of a range, its two
// bounds and its accuracy are compared in turn.
class tst_IioOutputRange : public QObject
{
    Q_OBJECT

private slots:
    void range_data();
    void range();
};

void tst_IioOutputRange::range_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("matrixRowSum");
    // All 0 for none.
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    // A ±16 g chip: 157 m/s², not the 22.4 of any accelerometer.
    QTest::newRow("16 bits signed") << QByteArray("le:s16/16>>0") << 0.0047884 << 0. << 0.
                                    << -32768 * 0.0047884 << 32767 * 0.0047884;
    QTest::newRow("12 of 16 bits, shifted") << QByteArray("le:s12/16>>4") << 0.009582 << 0. << 0.
                                            << -2048 * 0.009582 << 2047 * 0.009582;
    // The offset is added to the raw count before the scale is applied. Ten unsigned bits count
    // from 0 to 1023, so the bounds are (0 - 512) * 0.1 = -51.2 and (1023 - 512) * 0.1 = 51.1.
    QTest::newRow("unsigned, with an offset")
        << QByteArray("le:u10/16>>0") << 0.1 << -512. << 0. << -512 * 0.1 << 511 * 0.1;
    QTest::newRow("24 bits") << QByteArray("be:s24/32>>8") << 1e-5 << 0. << 0. << -8388608 * 1e-5
                             << 8388607 * 1e-5;
    // The matrix turns and mixes: both ways as far as the widest reaches.
    QTest::newRow("turned upside down")
        << QByteArray("le:s16/16>>0") << 0.01 << 0. << 1. << -327.68 << 327.68;
    // The row sum stretches the widest reach: 327.68 * 1.4142135 is about 463.4, both ways.
    QTest::newRow("turned by 45 degrees") << QByteArray("le:s16/16>>0") << 0.01 << 0. << 1.4142135
                                          << -327.68 * 1.4142135 << 327.68 * 1.4142135;
    // A HID sensor hub's, whatever its sensor holds.
    QTest::newRow("32 bits: not the sensor's")
        << QByteArray("le:s32/32>>0") << 0.01 << 0. << 0. << 0. << 0.;
    QTest::newRow("no scale") << QByteArray("le:s16/16>>0") << 0. << 0. << 0. << 0. << 0.;
}

void tst_IioOutputRange::range()
{
    QFETCH(QByteArray, type);
    QFETCH(double, scale);
    QFETCH(double, offset);
    QFETCH(double, matrixRowSum);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    const std::optional<IioScanType> scanType
        = IioScanType::fromText(type.constData(), type.size());
    QVERIFY(scanType);
    const std::optional<IioOutputRange> range
        = IioOutputRange::of(*scanType, scale, offset, matrixRowSum);
    // Bounds of 0 and 0 call for an empty optional. Such a row ends at the return below, before
    // the range is dereferenced.
    QCOMPARE(range.has_value(), minimum != 0 || maximum != 0);
    if (!range)
        return;
    QVERIFY2(qAbs(range->minimum - minimum) < 1e-6 && qAbs(range->maximum - maximum) < 1e-6,
             qPrintable(QStringLiteral("%1 to %2").arg(range->minimum).arg(range->maximum)));
    // One count.
    QCOMPARE(range->accuracy, scale);
}

QTEST_APPLESS_MAIN(tst_IioOutputRange)
#include "tst_iiooutputrange.moc"

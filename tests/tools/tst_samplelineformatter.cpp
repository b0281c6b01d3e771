// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linefile/samplelineparser.h"
#include "samplelineformatter.h"

#include <QtTest>

using Wrapping = SampleLineFormatter::Wrapping;
Q_DECLARE_METATYPE(Wrapping)

// What the feeder writes, the backend must read back as the intended m/s².
class tst_SampleLineFormatter : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
};

// Acceleration times units is negated and rounded to a whole number. With 1000 units, 1.5 becomes
// -1500, -9.80665 becomes 9806.65 and so 9807, and 0.0004 becomes -0.4, which is written as 0
// without a minus sign.
void tst_SampleLineFormatter::roundTrip_data()
{
    QTest::addColumn<Wrapping>("wrapping");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("units");
    QTest::addColumn<QByteArray>("expectedLine");

    // The line written for x = 1.5, y = -9.80665, z = 0.0004 m/s².
    QTest::newRow("parentheses, comma, 1000")
        << Wrapping::Parentheses << QStringLiteral(",") << 1000 << QByteArray("(-1500,9807,0)\n");
    QTest::newRow("brackets, semicolon, 100")
        << Wrapping::Brackets << QStringLiteral(";") << 100 << QByteArray("[-150;981;0]\n");
    // Halves round away from zero: -1.5 becomes -2.
    QTest::newRow("none, blank, 1")
        << Wrapping::None << QStringLiteral(" ") << 1 << QByteArray("-2 10 0\n");
    QTest::newRow("none, tab, 16384")
        << Wrapping::None << QStringLiteral("\t") << 16384 << QByteArray("-24576\t160672\t-7\n");
    QTest::newRow("parentheses, several characters, 1000")
        << Wrapping::Parentheses << QStringLiteral(" | ") << 1000
        << QByteArray("(-1500 | 9807 | 0)\n");
    // The expected literal is split after each \xa7, because a hex escape takes in the hex digits
    // that follow it and 9807 would become part of it.
    QTest::newRow("brackets, non-ASCII, 1000")
        << Wrapping::Brackets << QStringLiteral("\u00a7") << 1000
        << QByteArray("[-1500\xc2\xa7"
                      "9807\xc2\xa7"
                      "0]\n");
    // Two minus signs cancel: 1.5 times -1000, negated, is 1500.
    QTest::newRow("negative units")
        << Wrapping::None << QStringLiteral(",") << -1000 << QByteArray("1500,-9807,0\n");
}

void tst_SampleLineFormatter::roundTrip()
{
    QFETCH(Wrapping, wrapping);
    QFETCH(QString, delimiter);
    QFETCH(int, units);
    QFETCH(QByteArray, expectedLine);

    const double x = 1.5, y = -9.80665, z = 0.0004;
    const QByteArray line = SampleLineFormatter(wrapping, delimiter, units).format(x, y, z);
    QCOMPARE(line, expectedLine);

    // The parser gets the delimiter and the units but not the wrapping, so it has to cope with
    // parentheses, brackets or none by itself. It also undoes the negation, as its values are
    // compared with the x, y and z that went in.
    const std::optional<AccelerationValues> values
        = SampleLineParser(delimiter, float(units)).parse(line);
    QVERIFY(values);
    // Whole raw units: off by at most half a unit, plus single precision.
    const double tolerance = 0.5 / std::abs(units) + 1e-5;
    // With 1 unit, x is written as -2 and read back as 2, which uses up the half unit of
    // tolerance.
    QVERIFY2(std::abs(values->x - x) <= tolerance, qPrintable(QString::number(values->x)));
    QVERIFY2(std::abs(values->y - y) <= tolerance, qPrintable(QString::number(values->y)));
    QVERIFY2(std::abs(values->z - z) <= tolerance, qPrintable(QString::number(values->z)));
}

QTEST_APPLESS_MAIN(tst_SampleLineFormatter)
#include "tst_samplelineformatter.moc"

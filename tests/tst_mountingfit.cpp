// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "mountingfit.h"

#include <QtTest>

// From the readings of two poses to a divisor and a mount matrix.
class tst_MountingFit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two by the _data suffix and runs fit once for each row that fit_data adds.
    void fit_data();
    void fit();
};

// Lets Qt Test keep a Vector in a column of the table; it must stand before the first addColumn or
// QFETCH that uses the type.
Q_DECLARE_METATYPE(Vector)

void tst_MountingFit::fit_data()
{
    QTest::addColumn<Vector>("flat");
    QTest::addColumn<Vector>("upright"); // all zeros: only the flat pose
    QTest::addColumn<int>("divisor");
    QTest::addColumn<QString>("matrix");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("snapped");

    const double g = 9806.65; // 1000 units per m/s²
    const double c = std::cos(qDegreesToRadians(20.)), s = std::sin(qDegreesToRadians(20.));
    const double c2 = std::cos(qDegreesToRadians(2.)), s2 = std::sin(qDegreesToRadians(2.));
    // The third row of the matrix is the direction of the flat reading, the second that of the
    // upright one, and the first is second cross third: here y cross z gives x.
    QTest::newRow("identity") << Vector { 0, 0, g } << Vector { 0, g, 0 } << 1000
                              << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 0. << true;
    // Upright reads -x, so the second row is -1, 0, 0, and its cross product with 0, 0, 1 is the
    // first row, 0, 1, 0.
    QTest::newRow("rotated 90 degrees about z")
        << Vector { 0, 0, g } << Vector { -g, 0, 0 } << 1000
        << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << 0. << true;
    QTest::newRow("upside down") << Vector { 0, 0, -g } << Vector { 0, -g, 0 } << 1000
                                 << QStringLiteral("1, 0, 0; 0, -1, 0; 0, 0, -1") << 0. << true;
    // The matrix is snapped to right angles, yet the angle reported stays the measured 2 degrees.
    QTest::newRow("2 degrees off: taken for a right angle")
        << Vector { 0, -g * s2, g * c2 } << Vector { 0, g * c2, g * s2 } << 1000
        << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 2. << true;
    QTest::newRow("20 degrees off: exact")
        << Vector { 0, -g * s, g * c } << Vector { 0, g * c, g * s } << 1000
        << QStringLiteral("1, 0, 0; 0, 0.939693, 0.34202; 0, -0.34202, 0.939693") << 20. << false;
    // Lying flat says nothing of a turn about z: only the upright pose shows it.
    QTest::newRow("20 degrees about z: exact")
        << Vector { 0, 0, g } << Vector { g * s, g * c, 0 } << 1000
        << QStringLiteral("0.939693, -0.34202, 0; 0.34202, 0.939693, 0; 0, 0, 1") << 20. << false;
    // Held 5 degrees short of upright: only what is square to the flat pose counts.
    const double c5 = std::cos(qDegreesToRadians(5.)), s5 = std::sin(qDegreesToRadians(5.));
    // Taking the z part, g * s5, from the upright reading leaves 0, g * c5, 0, which points along
    // y: hence the identity at 0 degrees, not at 5.
    QTest::newRow("upright 5 degrees short")
        << Vector { 0, 0, g } << Vector { 0, g * c5, g * s5 } << 1000
        << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 0. << true;
    QTest::newRow("milli-g: 102, not 101.97")
        << Vector { 0, 0, 1000 } << Vector { 0, 1000, 0 } << 102
        << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 0. << true;
    QTest::newRow("flat only: the third row") << Vector { g, 0, 0 } << Vector { 0, 0, 0 } << 1000
                                              << QStringLiteral("1, 0, 0") << 0. << true;
}

void tst_MountingFit::fit()
{
    QFETCH(Vector, flat);
    QFETCH(Vector, upright);
    QFETCH(int, divisor);
    QFETCH(QString, matrix);
    QFETCH(double, degrees);
    QFETCH(bool, snapped);

    // All zeros stand for a pose that was not taken, and must reach the fit as nullopt, not as a
    // reading without direction.
    const bool both = upright != Vector { 0, 0, 0 };
    const MountingFit fit(flat, both ? std::optional<Vector>(upright) : std::nullopt);
    QCOMPARE(fit.divisor(), divisor);
    QCOMPARE(fit.isComplete(), both);
    // Compared as text, so the expected strings carry six significant digits without closing
    // zeros: the sine of 20 degrees is 0.34202.
    QCOMPARE(fit.matrixText(), matrix);
    QVERIFY2(qAbs(fit.degreesFromRightAngles() - degrees) < 0.01,
             qPrintable(QString::number(fit.degreesFromRightAngles())));
    QCOMPARE(fit.isSnapped(), snapped);
    if (both) {
        // A rotation: rows of length 1, at right angles, right-handed.
        double determinant = 0;
        // Expands along the first row. Taking columns modulo 3 puts the signs right: column 1
        // multiplies columns 2 and 0, in that order. A mirrored matrix would give -1.
        for (int column = 0; column < 3; ++column)
            determinant += fit.at(0, column)
                * (fit.at(1, (column + 1) % 3) * fit.at(2, (column + 2) % 3)
                   - fit.at(1, (column + 2) % 3) * fit.at(2, (column + 1) % 3));
        QVERIFY(qAbs(determinant - 1) < 1e-9);
    }
    // 1000 / 9.80665 = 101.97: rounding to 102 leaves 0.03 %.
    if (divisor == 102)
        QVERIFY(qAbs(fit.roundingErrorPercent() - 0.03) < 0.01);
}

// Runs without an application object, as the fit is arithmetic and needs no event loop.
QTEST_APPLESS_MAIN(tst_MountingFit)
#include "tst_mountingfit.moc"

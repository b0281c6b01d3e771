// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "mountingfit.h"
#include "posesummary.h"

#include <QtTest>

// From the readings of two poses to a divisor and a mount matrix.
class tst_MountingFit : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
    void threePoses_data();
    void threePoses();
    void lowResolution_data();
    void lowResolution();
    void lowResolutionFlatOnly();
    void inMetresTheScaleIsChecked();
    void posesThatDoNotFit_data();
    void posesThatDoNotFit();
    void stillness_data();
    void stillness();
};

// Lets the data tables hold a Vector: addColumn() and QFETCH need its type known to Qt's meta-type
// system.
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
    // Sines and cosines for the tilted readings, so that each still has the length g.
    const double c = std::cos(qDegreesToRadians(20.)), s = std::sin(qDegreesToRadians(20.));
    const double c2 = std::cos(qDegreesToRadians(2.)), s2 = std::sin(qDegreesToRadians(2.));
    // In the expected matrices the third row is the direction of the flat reading, the second that
    // of the upright one, and the first their cross product, upright by flat: (0, 1, 0) x (0, 0,
    // 1) = (1, 0, 0).
    QTest::newRow("identity") << Vector { 0, 0, g } << Vector { 0, g, 0 } << 1000
                              << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 0. << true;
    // Upright reads -x, so the second row is -1, 0, 0 and the first (-1, 0, 0) x (0, 0, 1) = (0,
    // 1, 0).
    QTest::newRow("rotated 90 degrees about z")
        << Vector { 0, 0, g } << Vector { -g, 0, 0 } << 1000
        << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << 0. << true;
    QTest::newRow("upside down") << Vector { 0, 0, -g } << Vector { 0, -g, 0 } << 1000
                                 << QStringLiteral("1, 0, 0; 0, -1, 0; 0, 0, -1") << 0. << true;
    // Both readings are turned by the same 2 degrees about x. The matrix is the right-angled one,
    // but the 2 degrees are still reported.
    QTest::newRow("2 degrees off: taken for a right angle")
        << Vector { 0, -g * s2, g * c2 } << Vector { 0, g * c2, g * s2 } << 1000
        << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 2. << true;
    // Too far for a right angle: the rows keep cos 20° = 0.939693 and sin 20° = 0.34202.
    QTest::newRow("20 degrees off: exact")
        << Vector { 0, -g * s, g * c } << Vector { 0, g * c, g * s } << 1000
        << QStringLiteral("1, 0, 0; 0, 0.939693, 0.34202; 0, -0.34202, 0.939693") << 20. << false;
    // Lying flat says nothing of a turn about z: only the upright pose shows it.
    QTest::newRow("20 degrees about z: exact")
        << Vector { 0, 0, g } << Vector { g * s, g * c, 0 } << 1000
        << QStringLiteral("0.939693, -0.34202, 0; 0.34202, 0.939693, 0; 0, 0, 1") << 20. << false;
    // Held 5 degrees short of upright: only what is square to the flat pose counts.
    const double c5 = std::cos(qDegreesToRadians(5.)), s5 = std::sin(qDegreesToRadians(5.));
    // The upright reading has a part g * s5 along z, the flat direction. Without it only y is
    // left, so the fit is a right angle with 0 degrees to report.
    QTest::newRow("upright 5 degrees short")
        << Vector { 0, 0, g } << Vector { 0, g * c5, g * s5 } << 1000
        << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 0. << true;
    QTest::newRow("milli-g: 102, not 101.97")
        << Vector { 0, 0, 1000 } << Vector { 0, 1000, 0 } << 102
        << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 0. << true;
    // Without an upright pose matrixText() has a single row, here that of a chip whose x axis
    // points up.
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

    // All zeros in the table stand for a pose not taken, and are passed on as no value at all.
    const bool both = upright != Vector { 0, 0, 0 };
    const MountingFit fit(flat, both ? std::optional<Vector>(upright) : std::nullopt);
    QCOMPARE(fit.divisor(), divisor);
    QCOMPARE(fit.isComplete(), both);
    QCOMPARE(fit.matrixText(), matrix);
    QVERIFY2(qAbs(fit.degreesFromRightAngles() - degrees) < 0.01,
             qPrintable(QString::number(fit.degreesFromRightAngles())));
    QCOMPARE(fit.isSnapped(), snapped);
    if (both) {
        // A rotation: rows of length 1, at right angles, right-handed.
        double determinant = 0;
        // The determinant, expanded along the first row. Taking the columns round by % 3 gives the
        // signs by itself: column 1 goes with 2 and 0. It is 1 for a rotation and -1 for a
        // mirroring.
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

namespace {

// The sum that fit() works out in place, kept apart here since threePoses() expects either sign:
// -1 is how a mirrored mounting shows.
double determinantOf(const MountingFit &fit)
{
    double determinant = 0;
    for (int column = 0; column < 3; ++column)
        determinant += fit.at(0, column)
            * (fit.at(1, (column + 1) % 3) * fit.at(2, (column + 2) % 3)
               - fit.at(1, (column + 2) % 3) * fit.at(2, (column + 1) % 3));
    return determinant;
}

} // namespace

void tst_MountingFit::threePoses_data()
{
    QTest::addColumn<Vector>("flat");
    QTest::addColumn<Vector>("upright");
    QTest::addColumn<Vector>("side");
    QTest::addColumn<QString>("matrix");
    QTest::addColumn<bool>("mirrored");

    const double g = 9806.65;
    // With a side pose the first row is measured too, no longer worked out from the other two, so
    // it may point either way.
    QTest::newRow("identity") << Vector { 0, 0, g } << Vector { 0, g, 0 } << Vector { g, 0, 0 }
                              << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << false;
    // Two poses take it for a rotation; the side pose shows x the other way.
    QTest::newRow("x mirrored") << Vector { 0, 0, g } << Vector { 0, g, 0 } << Vector { -g, 0, 0 }
                                << QStringLiteral("-1, 0, 0; 0, 1, 0; 0, 0, 1") << true;
    // Swapping two axes is a mirroring as well: the determinant of these rows is -1.
    QTest::newRow("x and y swapped")
        << Vector { 0, 0, g } << Vector { g, 0, 0 } << Vector { 0, g, 0 }
        << QStringLiteral("0, 1, 0; 1, 0, 0; 0, 0, 1") << true;
    // The counterpart of the swap: with one sign turned as well, the determinant is 1 and the
    // mounting a plain rotation.
    QTest::newRow("rotated 90 degrees about z")
        << Vector { 0, 0, g } << Vector { -g, 0, 0 } << Vector { 0, g, 0 }
        << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << false;
}

void tst_MountingFit::threePoses()
{
    QFETCH(Vector, flat);
    QFETCH(Vector, upright);
    QFETCH(Vector, side);
    QFETCH(QString, matrix);
    QFETCH(bool, mirrored);

    const MountingFit fit(flat, upright, side);
    QVERIFY(fit.isComplete());
    QCOMPARE(fit.matrixText(), matrix);
    QCOMPARE(fit.isMirrored(), mirrored);
    QVERIFY(fit.isSnapped());
    QVERIFY(qAbs(determinantOf(fit) - (mirrored ? -1 : 1)) < 1e-9);
    QCOMPARE(fit.divisor(), 1000);
}

void tst_MountingFit::lowResolution_data()
{
    QTest::addColumn<double>("countsPerG");
    QTest::addColumn<QString>("scale");

    // A whole-number divisor would leave 8 % and 6.8 %: the matrix takes the exact scale.
    QTest::newRow("21.33 counts per g") << 21.33 << QStringLiteral("0.459759");
    // 64 / 9.80665 = 6.53 lies about halfway between two whole numbers. The scale in the matrix is
    // the inverse, 9.80665 / 64 = 0.153229.
    QTest::newRow("64 counts per g") << 64. << QStringLiteral("0.153229");
}

void tst_MountingFit::lowResolution()
{
    QFETCH(double, countsPerG);
    QFETCH(QString, scale);

    // Turned by 90 degrees about z, so each row has one entry that is not 0, and the scale can be
    // read from it directly.
    const MountingFit fit({ 0, 0, countsPerG }, Vector { -countsPerG, 0, 0 });
    QVERIFY(fit.isScaleInMatrix());
    // The matrix does all the scaling, so the divisor must leave the readings alone; any other
    // would scale them twice.
    QCOMPARE(fit.divisor(), 1);
    // The error still tells what a whole-number divisor would have cost, and it is over the limit:
    // the reason why the scale is in the matrix.
    QVERIFY(fit.roundingErrorPercent() > MountingFit::maxRoundingErrorPercent);
    // One arg() fills all three places of %1.
    QCOMPARE(fit.matrixText(), QStringLiteral("0, %1, 0; -%1, 0, 0; 0, 0, %1").arg(scale));
    // The readings times the matrix: gravity in m/s².
    QVERIFY(qAbs(fit.at(2, 2) * countsPerG - standardGravity) < 1e-9);
}

// One pose gives one row, which cannot take the scale: the divisor does, as near as it can.
void tst_MountingFit::lowResolutionFlatOnly()
{
    const MountingFit fit({ 0, 0, 21.33 }, std::nullopt);
    QVERIFY(!fit.isComplete());
    QVERIFY(!fit.isScaleInMatrix());
    // 21.33 / 9.80665 = 2.175, rounded to 2. The row keeps length 1, since the scale is not in it.
    QCOMPARE(fit.divisor(), 2);
    QCOMPARE(fit.matrixText(), QStringLiteral("0, 0, 1"));
}

void tst_MountingFit::inMetresTheScaleIsChecked()
{
    // An industrial-I/O device reads m/s² already: its scale 1.1 % low is reported, not fixed.
    const MountingFit fit({ 0, 0, 9.7 }, Vector { 0, 9.7, 0 }, std::nullopt,
                          MountingFit::Units::MetresPerSecondSquared);
    // 9.7 is 98.9 % of standard gravity.
    QVERIFY(qAbs(fit.gravityPercent() - 9.7 / 9.80665 * 100) < 1e-9);
    // Unlike in lowResolution(), a reading that is off by a factor leaves the matrix a plain
    // rotation.
    QVERIFY(!fit.isScaleInMatrix());
    QCOMPARE(fit.matrixText(), QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1"));
}

void tst_MountingFit::posesThatDoNotFit_data()
{
    QTest::addColumn<Vector>("flat");
    QTest::addColumn<Vector>("upright");
    QTest::addColumn<Vector>("side"); // all zeros: not measured
    QTest::addColumn<QString>("problem"); // empty: they fit

    const double g = 9806.65;
    const double c = std::cos(qDegreesToRadians(20.)), s = std::sin(qDegreesToRadians(20.));
    const Vector none { 0, 0, 0 };
    QTest::newRow("not moved between the poses")
        << Vector { 0, 0, g } << Vector { 0, 0, g } << none
        << QStringLiteral("upright reads 0 degrees from lying flat");
    // As useless as not moving at all: two opposite readings lie on one line, and the turn about
    // that line stays open.
    QTest::newRow("screen down instead of upright")
        << Vector { 0, 0, g } << Vector { 0, 0, -g } << none
        << QStringLiteral("upright reads 180 degrees from lying flat");
    // A reading of length 0 has no direction, so no angle can be taken from it; it needs a message
    // of its own.
    QTest::newRow("a chip that reads nothing")
        << none << Vector { 0, g, 0 } << none << QStringLiteral("lying flat hold no gravity");
    QTest::newRow("side the same as upright")
        << Vector { 0, 0, g } << Vector { 0, g, 0 } << Vector { 0, g, 0 }
        << QStringLiteral("on its side reads");
    // Both parts are g / √2, so the length is still g. The reading is at 90 degrees from lying
    // flat, and only the comparison with upright can find it wrong.
    QTest::newRow("side 45 degrees from upright")
        << Vector { 0, 0, g } << Vector { 0, g, 0 } << Vector { g * M_SQRT1_2, g * M_SQRT1_2, 0 }
        << QStringLiteral("on its side reads 45 degrees from upright, not about 90");
    // 0.866 and 0.5 are the sine and cosine of 60 degrees. This one is square to upright, and only
    // the comparison with lying flat can find it wrong.
    QTest::newRow("side 60 degrees from lying flat")
        << Vector { 0, 0, g } << Vector { 0, g, 0 } << Vector { g * 0.866, 0, g * 0.5 }
        << QStringLiteral("on its side reads 60 degrees from lying flat, not about 90");
    // 70 degrees from lying flat is near enough to 90: what is left along the flat direction does
    // not count in the fit, as "upright 5 degrees short" shows.
    QTest::newRow("upright held 20 degrees short: fits")
        << Vector { 0, 0, g } << Vector { 0, g * c, g * s } << none << QString();
}

void tst_MountingFit::posesThatDoNotFit()
{
    QFETCH(Vector, flat);
    QFETCH(Vector, upright);
    QFETCH(Vector, side);
    QFETCH(QString, problem);

    const Vector none { 0, 0, 0 };
    const std::optional<QString> found
        = problemWithPoses(flat, upright, side == none ? std::nullopt : std::optional(side));
    QCOMPARE(found.has_value(), !problem.isEmpty());
    // Only a part of the message is compared, so a row names just the words that tell its cause,
    // and the whole message is printed if they are missing.
    if (found)
        QVERIFY2(found->contains(problem), qPrintable(*found));
}

void tst_MountingFit::stillness_data()
{
    QTest::addColumn<double>("countsPerG");
    // The values z dithers over in turn, in counts from 1 g.
    QTest::addColumn<QList<double>>("dither");
    QTest::addColumn<bool>("still");

    // Evenly spread counts from -17 to 17 have a standard deviation of about 10, which is 1 % of
    // 1000; those from -52 to 52 have about 30, or 3 %.
    QList<double> onePercent, threePercent;
    for (int count = -17; count <= 17; ++count)
        onePercent.append(count);
    for (int count = -52; count <= 52; ++count)
        threePercent.append(count);
    QTest::newRow("fine chip, 1 % of g") << 1000. << onePercent << true;
    QTest::newRow("fine chip, 3 % of g") << 1000. << threePercent << false;
    // Half a count either side of the mean, and half a count is 2.3 % of g here: the least that a
    // chip can show when it hovers between two values.
    QTest::newRow("coarse chip, two neighbouring counts") << 21.33 << QList<double> { 0, 1 } << true;
    // Nearly 5 % of g a count: its spread is 3.4 % and more.
    QTest::newRow("coarse chip, three neighbouring counts")
        << 21.33 << QList<double> { -1, 0, 1, 0 } << true;
    // Two counts and a little noise besides: still within 2 % of g more.
    QTest::newRow("coarse chip, three neighbouring counts and 0.01 g")
        << 21.33 << QList<double> { -1, 0, 1 + 0.01 * 21.33 } << true;
    // A standard deviation of 1.2 counts, nearly 6 % of g: more than a reading that flickers
    // between neighbours.
    QTest::newRow("coarse chip, two counts either way")
        << 21.33 << QList<double> { -2, -1, 0, 1, 2, 1, 0, -1 } << false;
    // Steps of 4 counts, with a standard deviation of 5.7 counts or 27 % of g. What is allowed for
    // a coarse count must not grow to cover a real movement.
    QTest::newRow("a coarse chip's count is no excuse for a turn")
        << 21.33 << QList<double> { -8, -4, 0, 4, 8 } << false;
}

void tst_MountingFit::stillness()
{
    QFETCH(double, countsPerG);
    QFETCH(QList<double>, dither);
    QFETCH(bool, still);

    // As the backend publishes them: whole counts over a scale.
    const double scale = standardGravity / countsPerG;
    std::vector<Vector> samples;
    // 210 samples take the two long patterns round in whole turns, 35 values six times and 105
    // twice, so their spread is not cut off. 21.33 is rounded to 21 first, so the values are whole
    // counts but for the dither with noise in it. x and y stay 0, and the spread is z's alone.
    for (int i = 0; i < 210; ++i)
        samples.push_back({ 0, 0, (std::round(countsPerG) + dither[i % dither.size()]) * scale });
    const PoseSummary pose(samples);
    QCOMPARE(pose.count, 210);
    QCOMPARE(pose.isStill(), still);
}

// No application object is made, since the checks are plain arithmetic and need no event loop.
QTEST_APPLESS_MAIN(tst_MountingFit)
#include "tst_mountingfit.moc"

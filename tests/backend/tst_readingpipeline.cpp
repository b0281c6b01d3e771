// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/axesrotation.h"
#include "shaping/readingpipeline.h"

#include <QtTest>

#include <cmath>
#include <cstring>

Q_DECLARE_METATYPE(QAccelerometer::AccelerationMode)

class tst_ReadingPipeline : public QObject
{
    Q_OBJECT

private slots:
    void rotation_data();
    void rotation();
    void screenTurnIsCancelled();
    void unsetPropertiesChangeNothing_data();
    void unsetPropertiesChangeNothing();
    void duplicates_data();
    void duplicates();
    void changedShapeIsNoDuplicate();
    void filterSettlesUnderDuplicateSkipping_data();
    void filterSettlesUnderDuplicateSkipping();
    void order();
};

namespace {

constexpr double g = 9.80665;

AccelerationSample acquired(const AccelerationValues &values, quint64 timestampUs,
                            double countSize = 1)
{
    AccelerationSample acquisition;
    acquisition.values = values;
    acquisition.asRead = values;
    acquisition.countSize = { countSize, countSize, countSize };
    acquisition.timestampUs = timestampUs;
    return acquisition;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

void tst_ReadingPipeline::rotation_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("normalized");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    // (1, 2, 3) turned: x' = x cos θ − y sin θ, y' = x sin θ + y cos θ.
    QTest::newRow("0") << 0 << 0 << 1. << 2.;
    QTest::newRow("90") << 90 << 90 << -2. << 1.;
    QTest::newRow("180") << 180 << 180 << -1. << -2.;
    QTest::newRow("270") << 270 << 270 << 2. << -1.;
    QTest::newRow("450 is 90") << 450 << 90 << -2. << 1.;
    QTest::newRow("-90 is 270") << -90 << 270 << 2. << -1.;
    QTest::newRow("45") << 45 << 45 << (1 - 2) / std::sqrt(2.) << (1 + 2) / std::sqrt(2.);
}

void tst_ReadingPipeline::rotation()
{
    QFETCH(int, degrees);
    QFETCH(int, normalized);
    QFETCH(double, x);
    QFETCH(double, y);

    const AxesRotation rotation(degrees);
    QCOMPARE(rotation.degrees(), normalized);
    const AccelerationValues turned = rotation.applied({ 1, 2, 3 });
    QCOMPARE(turned.x, x);
    QCOMPARE(turned.y, y);
    QCOMPARE(turned.z, 3.);
}

// A device held turned 90 degrees counter-clockwise reads gravity along its x; its content is
// turned 90 degrees clockwise, and for the content gravity is "down" along y. Turned by 180
// degrees, the values come out as they did before the turn.
void tst_ReadingPipeline::screenTurnIsCancelled()
{
    const AccelerationValues sideways = AxesRotation(90).applied({ g, 0, 0 });
    QCOMPARE(sideways.x, 0.);
    QCOMPARE(sideways.y, g);

    const AccelerationValues upright { 1.5, -g, 0.25 };
    const AccelerationValues upsideDown { -1.5, g, 0.25 };
    const AccelerationValues turned = AxesRotation(180).applied(upsideDown);
    QCOMPARE(turned.x, upright.x);
    QCOMPARE(turned.y, upright.y);
    QCOMPARE(turned.z, upright.z);
}

void tst_ReadingPipeline::unsetPropertiesChangeNothing_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");

    QTest::newRow("whole") << -12. << 34. << -980.;
    QTest::newRow("negative zeros") << -0. << 0. << -0.;
    QTest::newRow("fractions") << 0.1 << -1e-300 << 22.418;
}

// Down to the last bit, and the sign of a zero.
void tst_ReadingPipeline::unsetPropertiesChangeNothing()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);

    ReadingPipeline pipeline;
    for (int tick = 0; tick < 3; ++tick) {
        const std::optional<AccelerationValues> shaped
            = pipeline.shaped(acquired({ x, y, z }, 1000 + tick), ReadingPipeline::Settings());
        QVERIFY(shaped);
        QVERIFY(sameBits(shaped->x, x));
        QVERIFY(sameBits(shaped->y, y));
        QVERIFY(sameBits(shaped->z, z));
    }
}

void tst_ReadingPipeline::duplicates_data()
{
    QTest::addColumn<double>("countSize");
    QTest::addColumn<double>("change");
    QTest::addColumn<bool>("duplicate");

    QTest::newRow("the same") << 1. << 0. << true;
    QTest::newRow("less than half a count") << 0.5 << 0.2499 << true;
    QTest::newRow("half a count") << 0.5 << 0.25 << false;
    QTest::newRow("one count") << 0.01 << 0.01 << false;
    QTest::newRow("one count of a device's scale") << 0.009576806 << -0.009576806 << false;
    QTest::newRow("a negative divisor's count") << -0.5 << 0.2 << true;
}

void tst_ReadingPipeline::duplicates()
{
    QFETCH(double, countSize);
    QFETCH(double, change);
    QFETCH(bool, duplicate);

    ReadingPipeline::Settings skipping;
    skipping.skipDuplicates = true;
    // Each axis on its own.
    for (int axis = 0; axis < 3; ++axis) {
        ReadingPipeline pipeline;
        QVERIFY(pipeline.shaped(acquired({ 1, 2, 3 }, 1000, countSize), skipping));
        AccelerationValues next { 1, 2, 3 };
        (axis == 0 ? next.x : axis == 1 ? next.y : next.z) += change;
        QCOMPARE(!pipeline.shaped(acquired(next, 2000, countSize), skipping), duplicate);
    }

    // Compared with the last published reading, not the last read: a slow drift is published.
    ReadingPipeline pipeline;
    QVERIFY(pipeline.shaped(acquired({ 1, 2, 3 }, 1000, countSize), skipping));
    int published = 0;
    for (int tick = 1; tick <= 10; ++tick) {
        if (pipeline.shaped(acquired({ 1 + tick * change / 4, 2, 3 }, 1000 + tick, countSize),
                            skipping))
            ++published;
    }
    QCOMPARE(published > 0, change != 0);
}

void tst_ReadingPipeline::changedShapeIsNoDuplicate()
{
    ReadingPipeline pipeline;
    ReadingPipeline::Settings settings;
    settings.skipDuplicates = true;
    const AccelerationValues resting { 0, 0, g };
    quint64 t = 1000000;
    QVERIFY(pipeline.shaped(acquired(resting, t), settings));
    QVERIFY(!pipeline.shaped(acquired(resting, t += 10000), settings));

    settings.rotation = AxesRotation(90);
    QVERIFY(pipeline.shaped(acquired(resting, t += 10000), settings));
    QVERIFY(!pipeline.shaped(acquired(resting, t += 10000), settings));

    settings.mode = QAccelerometer::User;
    const std::optional<AccelerationValues> user
        = pipeline.shaped(acquired(resting, t += 10000), settings);
    QVERIFY(user);
    QCOMPARE(user->z, 0.);
    QVERIFY(!pipeline.shaped(acquired(resting, t += 10000), settings));

    // Off again: every tick is published.
    settings.skipDuplicates = false;
    QVERIFY(pipeline.shaped(acquired(resting, t += 10000), settings));
    // A new run forgets what was published.
    settings.skipDuplicates = true;
    pipeline.restart();
    QVERIFY(pipeline.shaped(acquired(resting, t += 10000), settings));
}

void tst_ReadingPipeline::filterSettlesUnderDuplicateSkipping_data()
{
    QTest::addColumn<QAccelerometer::AccelerationMode>("mode");
    QTest::addColumn<double>("settledX");

    QTest::newRow("gravity") << QAccelerometer::Gravity << g;
    QTest::newRow("user") << QAccelerometer::User << 0.;
}

// Turned once, then at rest with the same counts: the filter still moves, and what is published
// comes to within half a count of where it settles, rather than staying where the turn left it.
void tst_ReadingPipeline::filterSettlesUnderDuplicateSkipping()
{
    QFETCH(QAccelerometer::AccelerationMode, mode);
    QFETCH(double, settledX);

    constexpr double count = 0.01;
    ReadingPipeline pipeline;
    ReadingPipeline::Settings settings;
    settings.mode = mode;
    settings.skipDuplicates = true;
    quint64 t = 1000000;
    QVERIFY(pipeline.shaped(acquired({ 0, 0, g }, t, count), settings));
    AccelerationValues last {};
    int published = 0;
    for (int tick = 0; tick < 200; ++tick) {
        const std::optional<AccelerationValues> shaped
            = pipeline.shaped(acquired({ g, 0, 0 }, t += 10000, count), settings);
        if (shaped) {
            last = *shaped;
            ++published;
        }
    }
    QVERIFY(published > 1);
    // Settled: the last ticks were skipped.
    QVERIFY(published < 100);
    QVERIFY2(std::abs(last.x - settledX) < count, qPrintable(QString::number(last.x)));
}

// The mount matrix first, then the mode, then the turn of the axes.
void tst_ReadingPipeline::order()
{
    ReadingPipeline pipeline(MountMatrix::fromText(QStringLiteral("0, -1, 0; 1, 0, 0; 0, 0, 1")));
    ReadingPipeline::Settings settings;
    settings.mode = QAccelerometer::Gravity;
    settings.rotation = AxesRotation(90);
    // (1, 2, 3) through the matrix is (-2, 1, 3); gravity at the first reading is that; turned
    // by 90 degrees (-1, -2, 3).
    const std::optional<AccelerationValues> shaped
        = pipeline.shaped(acquired({ 1, 2, 3 }, 1000), settings);
    QVERIFY(shaped);
    QCOMPARE(shaped->x, -1.);
    QCOMPARE(shaped->y, -2.);
    QCOMPARE(shaped->z, 3.);
}

QTEST_GUILESS_MAIN(tst_ReadingPipeline)
#include "tst_readingpipeline.moc"

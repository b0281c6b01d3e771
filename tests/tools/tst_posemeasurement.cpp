// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "posemeasurement.h"

#include <QtTest>

#include <cmath>

namespace {

// Some seconds of readings at 20 Hz: `held`, or, when `shaken` differs, the two in turn.
struct Segment
{
    double seconds;
    Vector held;
    Vector shaken;
};

const double g = 9.80665;
const Vector flat { 0, 0, g };
const Vector upright { 0, g, 0 };

Vector tilted(double degrees)
{
    const double radians = qDegreesToRadians(degrees);
    return { 0, g * std::sin(radians), g * std::cos(radians) };
}

} // namespace

Q_DECLARE_METATYPE(Vector)
Q_DECLARE_METATYPE(QVector<Segment>)
Q_DECLARE_METATYPE(QVector<PoseMeasurement::Event>)

// Measuring one pose while the device is held still, knocked, or turned on too soon.
class tst_PoseMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void measure_data();
    void measure();
};

void tst_PoseMeasurement::measure_data()
{
    using Event = PoseMeasurement::Event;
    QTest::addColumn<QVector<Segment>>("readings");
    QTest::addColumn<QVector<Event>>("events");
    QTest::addColumn<int>("turnedDegrees"); // as the last TurnedAway said, rounded
    QTest::addColumn<Vector>("measured"); // all zeros: not measured

    const Vector none { 0, 0, 0 };
    const Vector knocked { 5, 0, g };
    // Each window is half a second: the device settles in one and is measured in the next.
    QTest::newRow("held still") << QVector<Segment> { { 2, flat, flat } }
                                << QVector<Event> { Event::Measuring, Event::Measured } << 0
                                << flat;
    QTest::newRow("moving at first")
        << QVector<Segment> { { 1, flat, knocked }, { 2, flat, flat } }
        << QVector<Event> { Event::Moving, Event::Measuring, Event::Measured } << 0 << flat;
    QTest::newRow("turned upright while measured")
        << QVector<Segment> { { 0.7, flat, flat }, { 3, upright, upright } }
        << QVector<Event> { Event::Measuring, Event::Moving, Event::TurnedAway } << 90 << none;
    // Between two readings: the measurement itself is still, but not where it began.
    QTest::newRow("turned upright at once when measured")
        << QVector<Segment> { { 0.55, flat, flat }, { 3, upright, upright } }
        << QVector<Event> { Event::Measuring, Event::TurnedAway } << 90 << none;
    QTest::newRow("turned upright, then laid flat again")
        << QVector<Segment> { { 0.7, flat, flat }, { 2, upright, upright }, { 2, flat, flat } }
        << QVector<Event> { Event::Measuring, Event::Moving, Event::TurnedAway, Event::Measuring,
                            Event::Measured }
        << 90 << flat;
    QTest::newRow("turned upright, then 20 degrees from flat")
        << QVector<Segment> { { 0.7, flat, flat },
                              { 2, upright, upright },
                              { 2, tilted(20), tilted(20) } }
        << QVector<Event> { Event::Measuring, Event::Moving, Event::TurnedAway, Event::Measuring,
                            Event::Measured }
        << 90 << tilted(20);
    QTest::newRow("knocked, resting where it was")
        << QVector<Segment> { { 0.7, flat, flat }, { 0.1, knocked, flat }, { 2, flat, flat } }
        << QVector<Event> { Event::Measuring, Event::Moving, Event::Measuring, Event::Measured }
        << 0 << flat;
    QTest::newRow("tilted by 25 degrees while measured: still the pose")
        << QVector<Segment> { { 0.7, flat, flat }, { 2, tilted(25), tilted(25) } }
        << QVector<Event> { Event::Measuring, Event::Moving, Event::Measuring, Event::Measured }
        << 0 << tilted(25);
    QTest::newRow("tilted by 40 degrees while measured")
        << QVector<Segment> { { 0.7, flat, flat }, { 3, tilted(40), tilted(40) } }
        << QVector<Event> { Event::Measuring, Event::Moving, Event::TurnedAway } << 40 << none;
    // Where the device first settles is the pose, as when a hand still turns it at the start.
    QTest::newRow("upright from the start")
        << QVector<Segment> { { 2, upright, upright } }
        << QVector<Event> { Event::Measuring, Event::Measured } << 0 << upright;
    QTest::newRow("shaken throughout") << QVector<Segment> { { 5, flat, knocked } }
                                       << QVector<Event> { Event::Moving } << 0 << none;
}

void tst_PoseMeasurement::measure()
{
    QFETCH(QVector<Segment>, readings);
    QFETCH(QVector<PoseMeasurement::Event>, events);
    QFETCH(int, turnedDegrees);
    QFETCH(Vector, measured);

    PoseMeasurement measurement(500000);
    QVector<PoseMeasurement::Event> said;
    int turned = 0;
    quint64 now = 1000000;
    int count = 0;
    for (const Segment &segment : readings) {
        for (double t = 0; t < segment.seconds - 1e-9; t += 0.05, now += 50000) {
            const PoseMeasurement::Event event
                = measurement.take(now, count++ % 2 ? segment.shaken : segment.held);
            if (event == PoseMeasurement::Event::TurnedAway)
                turned = int(std::lround(measurement.turnedDegrees()));
            if (event != PoseMeasurement::Event::None)
                said.append(event);
        }
    }
    QCOMPARE(said, events);
    QCOMPARE(turned, turnedDegrees);
    QCOMPARE(measurement.isDone(), (measured != Vector { 0, 0, 0 }));
    if (measurement.isDone()) {
        const PoseSummary pose = measurement.pose();
        for (size_t axis = 0; axis < 3; ++axis)
            QVERIFY2(std::fabs(pose.mean[axis] - measured[axis]) < 1e-9,
                     qPrintable(QStringLiteral("axis %1: %2").arg(axis).arg(pose.mean[axis])));
        // A whole window's readings, nothing of the turn.
        QVERIFY(pose.isStill());
        QVERIFY(pose.count >= 10);
    }
}

QTEST_APPLESS_MAIN(tst_PoseMeasurement)

#include "tst_posemeasurement.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/accelerationfilter.h"

#include <QtTest>

#include <cmath>
#include <complex>

class tst_AccelerationFilter : public QObject
{
    Q_OBJECT

private slots:
    void startsFromTheFirstReading();
    void settlesAfterATurn_data();
    void settlesAfterATurn();
    void shake_data();
    void shake();
    void readingWithoutElapsedTimeMovesNothing();
    void resetStartsAgain();
};

namespace {

constexpr double g = 9.80665;

quint64 microseconds(double seconds)
{
    return quint64(std::llround(seconds * 1e6));
}

} // namespace

void tst_AccelerationFilter::startsFromTheFirstReading()
{
    AccelerationFilter filter;
    const AccelerationValues resting { 0.1, -0.2, g };
    const AccelerationValues gravity = filter.takeIn(resting, 123456789);
    QCOMPARE(gravity.x, 0.1);
    QCOMPARE(gravity.y, -0.2);
    QCOMPARE(gravity.z, g);
    // At rest, the user's part is nothing from the first reading on, and stays so.
    for (int tick = 1; tick <= 10; ++tick) {
        const AccelerationValues user = AccelerationFilter::userPart(
            resting, filter.takeIn(resting, 123456789 + tick * 10000));
        QCOMPARE(user.x, 0.);
        QCOMPARE(user.y, 0.);
        QCOMPARE(user.z, 0.);
    }
}

void tst_AccelerationFilter::settlesAfterATurn_data()
{
    QTest::addColumn<int>("rate");
    // The same time at either rate: the filter goes by the timestamps, not by the ticks.
    QTest::newRow("10 Hz") << 10;
    QTest::newRow("100 Hz") << 100;
}

// Turned by 90 degrees about y: gravity moves from z to x. Within 2 % of g on every axis 0.4 s
// later, not before.
void tst_AccelerationFilter::settlesAfterATurn()
{
    QFETCH(int, rate);

    AccelerationFilter filter;
    const double period = 1.0 / rate;
    double t = 0;
    for (; t < 1; t += period)
        filter.takeIn({ 0, 0, g }, microseconds(t));
    const double turnedAt = t;
    double settledAfter = -1;
    for (; t < turnedAt + 2; t += period) {
        const AccelerationValues gravity = filter.takeIn({ g, 0, 0 }, microseconds(t));
        const bool settled = std::abs(gravity.x - g) <= 0.02 * g && std::abs(gravity.z) <= 0.02 * g;
        if (settled && settledAfter < 0)
            settledAfter = t - turnedAt + period;
        if (!settled)
            settledAfter = -1;
    }
    QVERIFY(settledAfter > 0);
    QVERIFY2(std::abs(settledAfter - 0.4) < period / 2, qPrintable(QString::number(settledAfter)));
}

void tst_AccelerationFilter::shake_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("gravityKeeps");
    QTest::addColumn<double>("userKeeps");

    // A shake of 5 Hz on top of gravity: how much of it each mode shows. At 10 Hz, 5 Hz is the
    // fastest the rate can show at all.
    QTest::newRow("100 Hz") << 100 << 0.30 << 0.91;
    QTest::newRow("10 Hz") << 10 << 0.46 << 0.54;
}

void tst_AccelerationFilter::shake()
{
    QFETCH(int, rate);
    QFETCH(double, gravityKeeps);
    QFETCH(double, userKeeps);

    // The amplitude of each signal at 5 Hz over whole periods, once the filter is steady.
    const double omega = 2 * M_PI * 5;
    std::complex<double> shaking, gravityPart, userPart;
    AccelerationFilter filter;
    const int ticks = 10 * rate;
    for (int tick = 0; tick < ticks; ++tick) {
        const double t = double(tick) / rate;
        const double shake = 2 * std::cos(omega * t + 0.3);
        const AccelerationValues combined { 0, shake, g };
        const AccelerationValues gravity = filter.takeIn(combined, microseconds(t));
        const AccelerationValues user = AccelerationFilter::userPart(combined, gravity);
        QCOMPARE(gravity.z, g);
        if (tick < ticks / 2)
            continue;
        const std::complex<double> phase = std::polar(1.0, -omega * t);
        shaking += shake * phase;
        gravityPart += gravity.y * phase;
        userPart += user.y * phase;
    }
    QVERIFY2(std::abs(std::abs(gravityPart) / std::abs(shaking) - gravityKeeps) < 0.01,
             qPrintable(QString::number(std::abs(gravityPart) / std::abs(shaking))));
    QVERIFY2(std::abs(std::abs(userPart) / std::abs(shaking) - userKeeps) < 0.01,
             qPrintable(QString::number(std::abs(userPart) / std::abs(shaking))));
}

void tst_AccelerationFilter::readingWithoutElapsedTimeMovesNothing()
{
    AccelerationFilter filter;
    filter.takeIn({ 0, 0, g }, 1000000);
    // The same stamp twice, or one from before: no time has passed.
    QCOMPARE(filter.takeIn({ g, 0, 0 }, 1000000).x, 0.);
    QCOMPARE(filter.takeIn({ g, 0, 0 }, 900000).x, 0.);
    // A long gap, as after a pause: the new value as good as taken over.
    QVERIFY(std::abs(filter.takeIn({ g, 0, 0 }, 11000000).x - g) < 1e-9);
}

void tst_AccelerationFilter::resetStartsAgain()
{
    AccelerationFilter filter;
    filter.takeIn({ 0, 0, g }, 1000000);
    filter.reset();
    const AccelerationValues gravity = filter.takeIn({ g, 0, 0 }, 1010000);
    QCOMPARE(gravity.x, g);
    QCOMPARE(gravity.z, 0.);
}

QTEST_GUILESS_MAIN(tst_AccelerationFilter)
#include "tst_accelerationfilter.moc"

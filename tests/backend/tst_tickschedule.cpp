// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/tickschedule.h"

#include <QtTest>

class tst_TickSchedule : public QObject
{
    Q_OBJECT

private slots:
    void nextTick_data();
    void nextTick();
    void ticksThatTakeTimeDoNotDrift();
};

namespace {

constexpr qint64 first = 1000;
constexpr qint64 interval = 10;

} // namespace

void tst_TickSchedule::nextTick_data()
{
    QTest::addColumn<qint64>("endedAt");
    QTest::addColumn<qint64>("next");

    QTest::newRow("ended soon after its slot") << first + 1 << first + interval;
    QTest::newRow("ended just before the next slot") << first + interval - 1 << first + interval;
    // The slot has come as the tick ended: it is gone, not read at once.
    QTest::newRow("ended on the next slot") << first + interval << first + 2 * interval;
    QTest::newRow("slow: two and a half slots missed")
        << first + 2 * interval + interval / 2 << first + 3 * interval;
    QTest::newRow("woke late: many slots missed")
        << first + 1000 * interval + 3 << first + 1001 * interval;
}

void tst_TickSchedule::nextTick()
{
    QFETCH(qint64, endedAt);
    QFETCH(qint64, next);

    TickSchedule schedule(first, interval);
    QCOMPARE(schedule.nextNs(), first);
    schedule.advance(endedAt);
    QCOMPARE(schedule.nextNs(), next);
}

// However long each tick takes, and after a slow one, the slots stay where they were.
void tst_TickSchedule::ticksThatTakeTimeDoNotDrift()
{
    TickSchedule schedule(first, interval);
    for (int tick = 0; tick < 1000; ++tick)
        schedule.advance(schedule.nextNs() + interval * 9 / 10);
    QCOMPARE(schedule.nextNs(), first + 1000 * interval);
    schedule.advance(schedule.nextNs() + 5 * interval + 1);
    for (int tick = 0; tick < 1000; ++tick)
        schedule.advance(schedule.nextNs() + 1);
    QCOMPARE(schedule.nextNs(), first + 2006 * interval);
}

QTEST_APPLESS_MAIN(tst_TickSchedule)
#include "tst_tickschedule.moc"

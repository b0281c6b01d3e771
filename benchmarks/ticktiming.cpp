// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "ticktiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <time.h>

// Reads the Linux monotonic clocks and per-thread scheduler counters, and turns timer ticks into
// duration samples and CPU shares. A TickTimer installed as a QTimer's event filter stamps the
// timer event before the timer handles it; the slot then calls finish(), which keeps the elapsed
// time while recording is on. runFor() first lets the event loop run for 300 ms, then records and
// returns the differences in CPU, time and ticks, which total() and cpuPercent() combine.
double nowUs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double nowRawUs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double cpuUs()
{
    double sum = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        // A thread that ended after the listing has no file left to open and adds nothing. The
        // first field is nanoseconds on the CPU: 2500000 adds 2500.
        if (schedstat.open(QIODevice::ReadOnly))
            sum += schedstat.readAll().split(' ').value(0).toDouble() / 1e3;
    }
    return sum;
}

bool TickTimer::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Timer)
        m_start = nowUs();
    // False lets the event go on to the timer, whose timeout then runs the timed slot.
    return false;
}

void TickTimer::finish()
{
    if (m_start > 0 && m_recording)
        m_samples.push_back(nowUs() - m_start);
    m_start = 0;
}

void TickTimer::finish(double startUs, double nowUs)
{
    if (m_recording)
        m_samples.push_back(nowUs - startUs);
}

void timeEvery10Ms(QTimer &ticker, TickTimer &timer)
{
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    ticker.installEventFilter(&timer);
}

EmptyTicker::EmptyTicker()
{
    timeEvery10Ms(ticker, timer);
    QObject::connect(&ticker, &QTimer::timeout, [this] {
        ++ticks;
        timer.finish();
    });
}

Round runFor(double seconds, TickTimer *timer, const std::function<quint64()> &ticks,
             const std::function<void(bool)> &record)
{
    QTimer::singleShot(300, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    if (timer)
        timer->setRecording(true);
    if (record)
        record(true);
    const quint64 ticksBefore = ticks();
    const double cpuBefore = cpuUs();
    QElapsedTimer clock;
    clock.start();
    // Precise: Qt lets a coarse timer of 2 s and more fire 5 % early or late.
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, QCoreApplication::instance(),
                       &QCoreApplication::quit);
    QCoreApplication::exec();
    if (timer)
        timer->setRecording(false);
    if (record)
        record(false);
    return { cpuUs() - cpuBefore, clock.nsecsElapsed() / 1e9, ticks() - ticksBefore };
}

Round total(const std::vector<Round> &rounds)
{
    Round sum;
    for (const Round &round : rounds) {
        sum.cpuUs += round.cpuUs;
        sum.seconds += round.seconds;
        sum.ticks += round.ticks;
    }
    return sum;
}

double cpuPercent(const std::vector<Round> &rounds)
{
    const Round sum = total(rounds);
    // The sums are divided, not the rounds' percentages averaged: 20000 µs over 2 s is 20000 /
    // 2000000 * 100 = 1 %.
    return sum.cpuUs / (sum.seconds * 1e6) * 100;
}

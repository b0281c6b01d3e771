// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef TICKTIMING_H
#define TICKTIMING_H

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <functional>
#include <vector>

// What the cold benchmarks measure ticks with: clocks, the process's CPU, each tick's time from
// its timer event, and rounds of the event loop.

// Microseconds of the monotonic clock.
double nowUs();
// The same of the raw one, the clock of the readings' timestamps.
double nowRawUs();
// CPU time this process's threads have run, in microseconds, as the scheduler counts it.
double cpuUs();

// Times each tick of one object: from its timer event to finish().
class TickTimer : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override;
    void finish();
    // A tick that did nothing worth timing.
    void cancel() { m_start = 0; }
    // For a tick that began elsewhere than in a timer event of this thread.
    void finish(double startUs, double nowUs);
    void setRecording(bool recording) { m_recording = recording; }
    const std::vector<double> &samples() const { return m_samples; }

private:
    double m_start = 0;
    bool m_recording = false;
    std::vector<double> m_samples;
};

// A 100 Hz Qt timer whose ticks the tick timer times.
void timeEvery10Ms(QTimer &ticker, TickTimer &timer);

// What any Qt program pays for a 100 Hz timer that does nothing; started and stopped by its
// `ticker`.
class EmptyTicker
{
public:
    EmptyTicker();

    QTimer ticker;
    TickTimer timer;
    quint64 ticks = 0;
};

struct Round
{
    double cpuUs = 0;
    double seconds = 0;
    quint64 ticks = 0;
};

// Runs the event loop for a while, the first ticks left out, and measures the process: its CPU,
// and the ticks counted by `ticks`. `record` is told when the measured part begins and ends.
Round runFor(double seconds, TickTimer *timer, const std::function<quint64()> &ticks,
             const std::function<void(bool)> &record = {});
Round total(const std::vector<Round> &rounds);
// Of one core.
double cpuPercent(const std::vector<Round> &rounds);

#endif

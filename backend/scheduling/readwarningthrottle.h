// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef READWARNINGTHROTTLE_H
#define READWARNINGTHROTTLE_H

#include <QtGlobal>

#include <limits>

// How often failed reads are told of: a run of failing reads once, at its first, and a flaky
// driver's runs at most once an interval, the warning counting the failures it did not tell of
// since the one before. No I/O, no clock of its own: times in milliseconds of one monotonic
// clock.
// Owned by the backend, on the sensor's thread.
class ReadWarningThrottle
{
public:
    struct Decision
    {
        // Whether to warn now, and of how many earlier failures.
        bool warn = false;
        int untold = 0;
        // Whether the application hears of it (sensorError): at the first failure of each run.
        bool tellApplication = false;
    };

    explicit ReadWarningThrottle(qint64 intervalMs)
        : m_intervalMs(intervalMs)
    { }

    // A read failed at `nowMs`.
    Decision failed(qint64 nowMs);
    // A read succeeded, or failed in a way that ends a run: the next failure begins a new one.
    void runEnded() { m_inRun = false; }

private:
    qint64 m_intervalMs;
    qint64 m_nextWarningMs = std::numeric_limits<qint64>::min();
    int m_untold = 0;
    bool m_inRun = false;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "accelerationsource.h"

#include <time.h>

quint64 sampleTimestampUs()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(double(quint64(now.tv_sec) * 1000000ull) + double(now.tv_nsec) * 0.001);
}

Acquisition AccelerationSource::acquire(bool lookUp)
{
    Acquisition acquisition;
    if (lookUp) {
        acquisition.lookedUp = true;
        acquisition.route = PathFollower::routeOf(m_path);
        if (acquisition.route.namesSomething)
            reopenIfReplaced();
    }
    acquisition.outcome = read(&acquisition.values, &acquisition.error);
    acquisition.timestampUs = sampleTimestampUs();
    return acquisition;
}

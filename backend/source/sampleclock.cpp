// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "source/sampleclock.h"

#include <time.h>

// Reads the raw clock, or CLOCK_MONOTONIC if that fails, and cuts to whole microseconds: 1999 ns
// count as 1.
quint64 sampleTimestampUs()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(double(quint64(now.tv_sec) * 1000000ull) + double(now.tv_nsec) * 0.001);
}

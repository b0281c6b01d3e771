// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef DATARATE_H
#define DATARATE_H

// A data rate's interval between reads, in whole milliseconds rounded down: 0 where no timer can
// serve the rate (above 1000 Hz, or not above 0).
constexpr int intervalMsOfRate(int rateHz)
{
    return rateHz > 0 ? 1000 / rateHz : 0;
}

// The rate that reads every `intervalMs` give.
constexpr double rateOfIntervalMs(int intervalMs)
{
    return 1000.0 / intervalMs;
}

#endif

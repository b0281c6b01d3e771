// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef POSESUMMARY_H
#define POSESUMMARY_H

#include "mountingfit.h"

#include <vector>

// What the readings of one pose say: their mean, how much they spread, and whether the device
// was held still.
struct PoseSummary
{
    // A pose whose readings spread more than this part of gravity was not held still, less what
    // the chip's resolution allows.
    static constexpr double maxSpread = 0.02;
    // Steps of a chip's resolution that a still reading may dither over.
    static constexpr int ditherCounts = 2;

    explicit PoseSummary(const std::vector<Vector> &samples);

    Vector mean { 0, 0, 0 };
    Vector noise { 0, 0, 0 };
    // The smallest step between two readings of an axis: the chip's resolution, as far as seen;
    // and the largest reading less the smallest.
    Vector step { 0, 0, 0 };
    Vector range { 0, 0, 0 };
    int count = 0;

    double gravity() const;
    // The largest noise, in parts of gravity.
    double spread() const;
    // No axis spreads more than maxSpread of gravity, or its readings stay within ditherCounts
    // of the chip's resolution and maxSpread of gravity more (one count of a chip of 21 counts
    // per g is nearly 5 % of gravity).
    bool isStill() const;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ACCELERATIONVALUES_H
#define ACCELERATIONVALUES_H

#include <QtGlobal>

// One acceleration, per axis: what the backend reads, shapes and publishes, and what the tools
// write and show.
// A value, used on any thread.
struct AccelerationValues
{
    qreal x;
    qreal y;
    qreal z;
};

// 1 g in m/s², by definition.
constexpr double standardGravity = 9.80665;
// What the backend advertises for a device that does not state its range: about ±2.3 g, and one
// count of a chip with 256 counts per 2 g.
constexpr double advertisedRange = 22.418;
constexpr double advertisedAccuracy = 0.17651;

#endif

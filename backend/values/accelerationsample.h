// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ACCELERATIONSAMPLE_H
#define ACCELERATIONSAMPLE_H

#include "values/accelerationvalues.h"

// One sample as a source read it: what the reading pipeline shapes into a published reading.
// A value, used on any thread.
struct AccelerationSample
{
    // After the device's own mount matrix, if it states one.
    AccelerationValues values {};
    // As read, before any mount matrix, and the size of one count of each axis in the same unit:
    // what tells a new value from a repeated one.
    AccelerationValues asRead {};
    AccelerationValues countSize {};
    // When the device sampled the values, if it says, or else when the read completed: in
    // microseconds of the raw monotonic clock.
    quint64 timestampUs = 0;
};

#endif

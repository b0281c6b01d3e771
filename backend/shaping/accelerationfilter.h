// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ACCELERATIONFILTER_H
#define ACCELERATIONFILTER_H

#include "values/accelerationvalues.h"

#include <QtGlobal>

// Splits the acceleration a device measures into gravity and what the user adds to it: a
// first-order low-pass over the readings, weighted by the time between them, so that it settles
// alike at 10 Hz and at 100 Hz.
// Owned by the reading pipeline, on the sensor's thread.
class AccelerationFilter
{
public:
    // Short enough for a level to follow a turn within half a second, long enough to hold a hand's
    // shake of a few hertz down to a third.
    static constexpr double timeConstantSeconds = 0.1;

    // Takes in one reading, stamped in microseconds, and returns the gravity now. The first
    // reading after a reset is taken for gravity as it is.
    AccelerationValues takeIn(const AccelerationValues &combined, quint64 timestampUs);
    void reset() { m_started = false; }

    static AccelerationValues userPart(const AccelerationValues &combined,
                                       const AccelerationValues &gravity)
    {
        return { combined.x - gravity.x, combined.y - gravity.y, combined.z - gravity.z };
    }

private:
    AccelerationValues m_gravity {};
    quint64 m_timestampUs = 0;
    bool m_started = false;
};

#endif

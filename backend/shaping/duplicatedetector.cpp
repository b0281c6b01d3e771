// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/duplicatedetector.h"

#include <algorithm>
#include <cmath>

namespace {

bool withinHalf(double a, double b, double count)
{
    return std::abs(a - b) < std::abs(count) / 2;
}

} // namespace

bool DuplicateDetector::isDuplicate(const Reading &reading) const
{
    if (!m_hasLast || m_last.mode != reading.mode || m_last.degrees != reading.degrees)
        return false;
    const AccelerationValues &count = reading.countSize;
    if (!withinHalf(reading.asRead.x, m_last.asRead.x, count.x)
        || !withinHalf(reading.asRead.y, m_last.asRead.y, count.y)
        || !withinHalf(reading.asRead.z, m_last.asRead.z, count.z))
        return false;
    if (reading.mode == QAccelerometer::Combined)
        return true;
    // The filter still moves while the device rests after a change; its gravity would stay
    // stale where it happened to be if the same counts were all that counted.
    const double finest = std::min({ std::abs(count.x), std::abs(count.y), std::abs(count.z) });
    return withinHalf(reading.shaped.x, m_last.shaped.x, finest)
        && withinHalf(reading.shaped.y, m_last.shaped.y, finest)
        && withinHalf(reading.shaped.z, m_last.shaped.z, finest);
}

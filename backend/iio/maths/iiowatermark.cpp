// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iiowatermark.h"

#include <algorithm>
#include <cmath>

// Rounded down: a wake a little early is read at once, one a scan late would make every reading
// that much older. The margin keeps 100 Hz of 100 Hz at 1 despite the division's rounding.
int iioWatermark(double samplingFrequency, double rate, int burstSize, int length)
{
    if (!(samplingFrequency > 0) || !(rate > 0) || burstSize < 1 || length < 1)
        return 1;
    const double scans = std::floor(samplingFrequency * burstSize / rate + 1e-6);
    return int(std::clamp(scans, 1.0, double(length)));
}

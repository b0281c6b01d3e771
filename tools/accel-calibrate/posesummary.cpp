// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "posesummary.h"

#include <algorithm>
#include <cmath>

// Reduces the readings of one pose to a mean, a population standard deviation, a range and a
// smallest step per axis, all worked out once here. gravity(), spread() and isStill() only derive
// from those fields, so they cost no further pass over the samples. With no samples every field
// stays zero.
PoseSummary::PoseSummary(const std::vector<Vector> &samples)
    : count(int(samples.size()))
{
    for (const Vector &sample : samples) {
        for (int axis = 0; axis < 3; ++axis)
            mean[axis] += sample[axis] / count;
    }
    for (const Vector &sample : samples) {
        for (int axis = 0; axis < 3; ++axis)
            noise[axis] += std::pow(sample[axis] - mean[axis], 2) / count;
    }
    for (double &axisNoise : noise)
        axisNoise = std::sqrt(axisNoise);
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<double> values;
        for (const Vector &sample : samples)
            values.push_back(sample[axis]);
        std::sort(values.begin(), values.end());
        if (!values.empty())
            range[axis] = values.back() - values.front();
        // Sorted, the closest two values are neighbours. Equal ones are skipped, so a step of 0
        // means the axis never changed.
        for (size_t i = 1; i < values.size(); ++i) {
            const double difference = values[i] - values[i - 1];
            if (difference > 0 && (step[axis] == 0 || difference < step[axis]))
                step[axis] = difference;
        }
    }
}

double PoseSummary::gravity() const
{
    return std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
}

double PoseSummary::spread() const
{
    return *std::max_element(noise.begin(), noise.end()) / gravity();
}

bool PoseSummary::isStill() const
{
    const double g = gravity();
    for (int axis = 0; axis < 3; ++axis) {
        // A step of a tenth of gravity or more is a movement, not a chip's resolution.
        const bool dithers
            = step[axis] <= 0.1 * g && range[axis] <= ditherCounts * step[axis] + maxSpread * g;
        // At 21 counts per g with a step of 1, noise up to 0.42 passes, or else a range up to
        // 2.42: dithering over 2 counts is still, over 3 is not.
        if (!(noise[axis] <= maxSpread * g || dithers))
            return false;
    }
    return true;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef READINGPIPELINE_H
#define READINGPIPELINE_H

#include "shaping/accelerationfilter.h"
#include "shaping/axesrotation.h"
#include "shaping/duplicatedetector.h"
#include "shaping/mountmatrix.h"
#include "values/accelerationsample.h"

#include <QAccelerometer>

#include <optional>

// What becomes of the values a source read before they are published, in this order: the mount
// matrix, the acceleration mode, the turn of the axes, and the skipping of duplicates. No I/O.
// Owned by the backend, on the sensor's thread.
class ReadingPipeline
{
public:
    struct Settings
    {
        QAccelerometer::AccelerationMode mode = QAccelerometer::Combined;
        AxesRotation rotation { 0 };
        bool skipDuplicates = false;
    };

    ReadingPipeline() = default;
    explicit ReadingPipeline(const std::optional<MountMatrix> &mountMatrix)
        : m_mountMatrix(mountMatrix)
    { }

    // A new run: the filter starts again from its first reading, and nothing counts as published.
    void restart();
    // The values to publish; nothing when they would repeat the last published ones.
    std::optional<AccelerationValues> shaped(const AccelerationSample &sample,
                                             const Settings &settings);

private:
    std::optional<MountMatrix> m_mountMatrix;
    AccelerationFilter m_filter;
    DuplicateDetector m_duplicates;
};

#endif

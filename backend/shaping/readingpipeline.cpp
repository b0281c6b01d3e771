// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/readingpipeline.h"

void ReadingPipeline::restart()
{
    m_filter.reset();
    m_duplicates.reset();
}

std::optional<AccelerationValues> ReadingPipeline::shaped(const AccelerationSample &sample,
                                                          const Settings &settings)
{
    const AccelerationValues combined
        = m_mountMatrix ? m_mountMatrix->applied(sample.values) : sample.values;
    AccelerationValues values = combined;
    if (settings.mode == QAccelerometer::Combined) {
        // Gravity chosen later starts from the reading it is chosen at.
        m_filter.reset();
    } else {
        // Every tick, also one that is skipped as a duplicate: the filter keeps the time.
        const AccelerationValues gravity = m_filter.takeIn(combined, sample.timestampUs);
        values = settings.mode == QAccelerometer::Gravity
            ? gravity
            : AccelerationFilter::userPart(combined, gravity);
    }
    const DuplicateDetector::Reading reading { sample.asRead, sample.countSize, settings.mode,
                                               settings.rotation.degrees(), values };
    if (settings.skipDuplicates && m_duplicates.isDuplicate(reading))
        return std::nullopt;
    m_duplicates.published(reading);
    return settings.rotation.applied(values);
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/accelerationfilter.h"

#include <cmath>

AccelerationValues AccelerationFilter::takeIn(const AccelerationValues &combined,
                                              quint64 timestampUs)
{
    if (!m_started) {
        m_started = true;
        m_gravity = combined;
        m_timestampUs = timestampUs;
        return m_gravity;
    }
    // A reading stamped no later than the last one adds no time, and so moves nothing.
    const double elapsedSeconds
        = timestampUs > m_timestampUs ? double(timestampUs - m_timestampUs) * 1e-6 : 0;
    if (timestampUs > m_timestampUs)
        m_timestampUs = timestampUs;
    // The exact step of the continuous filter over that time, whatever the rate.
    const double weight = -std::expm1(-elapsedSeconds / timeConstantSeconds);
    m_gravity.x += weight * (combined.x - m_gravity.x);
    m_gravity.y += weight * (combined.y - m_gravity.y);
    m_gravity.z += weight * (combined.z - m_gravity.z);
    return m_gravity;
}

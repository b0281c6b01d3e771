// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef AXESROTATION_H
#define AXESROTATION_H

#include "values/accelerationvalues.h"

// Turns x and y in the screen's plane by the angle the content is turned clockwise against the
// device's native orientation, so that they follow the content: x' = x cos θ − y sin θ,
// y' = x sin θ + y cos θ. z, across the screen, stays.
// A value, used on any thread.
class AxesRotation
{
public:
    // Degrees, any whole number; quarter turns are exact.
    explicit AxesRotation(int degrees);

    // The same angle from 0 to 359.
    static int normalized(int degrees) { return (degrees % 360 + 360) % 360; }

    // 0 to 359.
    int degrees() const { return m_degrees; }
    AccelerationValues applied(const AccelerationValues &values) const
    {
        // Untouched, down to the sign of a zero.
        if (m_degrees == 0)
            return values;
        return { values.x * m_cos - values.y * m_sin, values.x * m_sin + values.y * m_cos,
                 values.z };
    }

private:
    int m_degrees;
    double m_cos = 1;
    double m_sin = 0;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/axesrotation.h"

#include <cmath>

AxesRotation::AxesRotation(int degrees)
    : m_degrees(normalized(degrees))
{
    // Quarter turns only swap and negate, so that a value comes out as it went in.
    switch (m_degrees) {
    case 0:
        break;
    case 90:
        m_cos = 0;
        m_sin = 1;
        break;
    case 180:
        m_cos = -1;
        m_sin = 0;
        break;
    case 270:
        m_cos = 0;
        m_sin = -1;
        break;
    default: {
        const double radians = m_degrees * M_PI / 180;
        m_cos = std::cos(radians);
        m_sin = std::sin(radians);
    }
    }
}

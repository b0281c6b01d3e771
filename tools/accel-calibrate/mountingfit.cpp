// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "mountingfit.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double standardGravity = 9.80665;

double length(const Vector &v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vector scaled(const Vector &v, double factor)
{
    return { v[0] * factor, v[1] * factor, v[2] * factor };
}

double dot(const Vector &a, const Vector &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector cross(const Vector &a, const Vector &b)
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}

// The signed unit axis nearest to a unit vector.
Vector nearestAxis(const Vector &v)
{
    int largest = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::fabs(v[i]) > std::fabs(v[largest]))
            largest = i;
    }
    Vector axis { 0, 0, 0 };
    axis[largest] = v[largest] < 0 ? -1 : 1;
    return axis;
}

double degreesBetween(const Vector &a, const Vector &b)
{
    return std::acos(std::clamp(dot(a, b), -1.0, 1.0)) * 180 / M_PI;
}

QString number(double value)
{
    // -0 reads as 0.
    return QString::number(value == 0 ? 0 : value, 'g', 6);
}

} // namespace

MountingFit::MountingFit(const Vector &flat, const std::optional<Vector> &upright)
{
    const double gravity = upright ? (length(flat) + length(*upright)) / 2 : length(flat);
    const double exactDivisor = gravity / standardGravity;
    m_divisor = std::max(1, int(std::lround(exactDivisor)));
    m_roundingErrorPercent = std::fabs(m_divisor - exactDivisor) / exactDivisor * 100;

    // The device's z axis is where gravity points lying flat, its y axis where it points
    // upright (less what it shares with z), and x completes a right-handed frame. Each row is the
    // measured frame's coordinates of one of the device's axes.
    const Vector z = scaled(flat, 1 / length(flat));
    Vector rows[3] = { { 0, 0, 0 }, { 0, 0, 0 }, z };
    m_complete = upright.has_value();
    if (m_complete) {
        const Vector along = scaled(z, dot(*upright, z));
        const Vector rest { (*upright)[0] - along[0], (*upright)[1] - along[1],
                            (*upright)[2] - along[2] };
        const Vector y = scaled(rest, 1 / length(rest));
        rows[1] = y;
        rows[0] = cross(y, z);
    }

    // The nearest right-angle mounting, and how far the board is from it.
    const int known = m_complete ? 3 : 1;
    Vector axes[3];
    double worst = 0;
    for (int row = 3 - known; row < 3; ++row) {
        axes[row] = nearestAxis(rows[row]);
        worst = std::max(worst, degreesBetween(rows[row], axes[row]));
    }
    bool distinct = true;
    if (m_complete)
        distinct = dot(axes[0], axes[1]) == 0 && dot(axes[1], axes[2]) == 0
            && dot(axes[0], axes[2]) == 0 && dot(cross(axes[1], axes[2]), axes[0]) > 0;
    m_degreesFromRightAngles = worst;
    m_snapped = distinct && worst <= snapDegrees;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            m_rows[row][column] = m_snapped ? axes[row][column] : rows[row][column];
    }
}

QString MountingFit::matrixText() const
{
    QStringList rows;
    for (int row = m_complete ? 0 : 2; row < 3; ++row)
        rows.append(
            QStringLiteral("%1, %2, %3")
                .arg(number(m_rows[row][0]), number(m_rows[row][1]), number(m_rows[row][2])));
    return rows.join(QStringLiteral("; "));
}

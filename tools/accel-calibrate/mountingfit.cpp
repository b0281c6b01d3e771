// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "mountingfit.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// How far from a right angle two poses may be: a hand's tilt, not another pose.
constexpr double poseToleranceDegrees = 25;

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

// What of v is square to the unit vector u.
Vector squareTo(const Vector &v, const Vector &u)
{
    const Vector along = scaled(u, dot(v, u));
    return { v[0] - along[0], v[1] - along[1], v[2] - along[2] };
}

Vector unit(const Vector &v)
{
    return scaled(v, 1 / length(v));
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

bool hasGravity(const Vector &v)
{
    return std::isfinite(length(v)) && length(v) > 0;
}

} // namespace

double degreesBetweenReadings(const Vector &a, const Vector &b)
{
    return degreesBetween(unit(a), unit(b));
}

std::optional<QString> problemWithPoses(const Vector &flat, const std::optional<Vector> &upright,
                                        const std::optional<Vector> &side)
{
    const std::pair<const char *, const std::optional<Vector>> poses[]
        = { { "lying flat", flat }, { "upright", upright }, { "on its side", side } };
    for (const auto &[name, reading] : poses) {
        if (reading && !hasGravity(*reading))
            return QStringLiteral("the readings %1 hold no gravity: is the chip powered, and the "
                                  "right file named?")
                .arg(QLatin1String(name));
    }
    const auto notSquare = [](const Vector &a, const Vector &b) {
        return std::fabs(degreesBetweenReadings(a, b) - 90) > poseToleranceDegrees;
    };
    if (upright && notSquare(flat, *upright))
        return QStringLiteral("upright reads %1 degrees from lying flat, not about 90: was the "
                              "device stood on its bottom edge, screen towards you?")
            .arg(degreesBetweenReadings(flat, *upright), 0, 'f', 0);
    // The pair that does not fit, by its own angle.
    const char *const sideQuestion = "was the device stood on its left edge, screen towards you?";
    if (side && notSquare(flat, *side))
        return QStringLiteral("on its side reads %1 degrees from lying flat, not about 90: %2")
            .arg(degreesBetweenReadings(flat, *side), 0, 'f', 0)
            .arg(QLatin1String(sideQuestion));
    if (side && upright && notSquare(*upright, *side))
        return QStringLiteral("on its side reads %1 degrees from upright, not about 90: %2")
            .arg(degreesBetweenReadings(*upright, *side), 0, 'f', 0)
            .arg(QLatin1String(sideQuestion));
    return std::nullopt;
}

MountingFit::MountingFit(const Vector &flat, const std::optional<Vector> &upright,
                         const std::optional<Vector> &side, Units units)
{
    double gravity = length(flat);
    int poses = 1;
    for (const std::optional<Vector> &pose : { upright, side }) {
        if (pose) {
            gravity += length(*pose);
            ++poses;
        }
    }
    gravity /= poses;
    const double exactDivisor = gravity / standardGravity;
    m_gravityPercent = exactDivisor * 100;
    if (units == Units::Raw) {
        m_divisor = std::max(1, int(std::lround(exactDivisor)));
        m_roundingErrorPercent = std::fabs(m_divisor - exactDivisor) / exactDivisor * 100;
        // A chip of few counts per g: no whole number serves, the matrix takes the scale; but
        // only a whole matrix, not the one row a single pose gives.
        m_scaleInMatrix = upright && m_roundingErrorPercent > maxRoundingErrorPercent;
        if (m_scaleInMatrix)
            m_divisor = 1;
    }

    // The device's z axis is where gravity points lying flat, its y axis where it points
    // upright (less what it shares with z), and x where it points on its side (less what it
    // shares with both), or what completes a right-handed frame. Each row is the measured
    // frame's coordinates of one of the device's axes.
    const Vector z = unit(flat);
    Vector rows[3] = { { 0, 0, 0 }, { 0, 0, 0 }, z };
    m_complete = upright.has_value();
    if (m_complete) {
        const Vector y = unit(squareTo(*upright, z));
        rows[1] = y;
        rows[0] = cross(y, z);
        if (side) {
            const Vector x = unit(squareTo(squareTo(*side, z), y));
            m_mirrored = dot(x, rows[0]) < 0;
            rows[0] = x;
        }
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
            && dot(axes[0], axes[2]) == 0
            && (dot(cross(axes[1], axes[2]), axes[0]) > 0) != m_mirrored;
    m_degreesFromRightAngles = worst;
    m_snapped = distinct && worst <= snapDegrees;
    const double factor = m_scaleInMatrix ? standardGravity / gravity : 1;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            m_rows[row][column] = (m_snapped ? axes[row][column] : rows[row][column]) * factor;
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

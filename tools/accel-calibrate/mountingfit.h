// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef MOUNTINGFIT_H
#define MOUNTINGFIT_H

#include "values/accelerationvalues.h"

#include <QString>

#include <array>
#include <optional>

using Vector = std::array<double, 3>;

// What the backend's divisor and mount matrix must be for a board, from the mean readings of the
// device at rest lying flat (screen up), standing upright (on its bottom edge, screen towards the
// user) and, to tell a mirrored axis, standing on its left edge (screen towards the user), as the
// backend publishes them with no matrix: with divisor 1 for a line file, in m/s² for an
// industrial-I/O device.
class MountingFit
{
public:
    enum class Units { Raw, MetresPerSecondSquared };

    // Rows within this of a right-angle mounting are taken for one.
    static constexpr double snapDegrees = 3;
    // A whole-number divisor that leaves more than this is given up for the exact scale in the
    // matrix, when the matrix is whole.
    static constexpr double maxRoundingErrorPercent = 0.5;

    MountingFit(const Vector &flat, const std::optional<Vector> &upright,
                const std::optional<Vector> &side = std::nullopt, Units units = Units::Raw);

    // The whole number nearest to gravity in raw units per 9.80665 m/s², and what that rounding
    // leaves, in percent. 1 when the scale went into the matrix instead.
    int divisor() const { return m_divisor; }
    double roundingErrorPercent() const { return m_roundingErrorPercent; }
    bool isScaleInMatrix() const { return m_scaleInMatrix; }
    // The gravity measured, in percent of 9.80665 m/s² (in m/s² units: a check of the scale).
    double gravityPercent() const { return m_gravityPercent; }

    // Without the upright pose only the third row (the device's z axis) is known.
    bool isComplete() const { return m_complete; }
    // Taking the measured axes to Qt's: a rotation, or with the side pose a rotation and a
    // mirror (determinant -1); times the scale when that is in the matrix.
    double at(int row, int column) const { return m_rows[row][column]; }
    bool isMirrored() const { return m_mirrored; }
    // How far the board is from the nearest right-angle mounting; the rows are snapped to it
    // when that is within snapDegrees.
    double degreesFromRightAngles() const { return m_degreesFromRightAngles; }
    bool isSnapped() const { return m_snapped; }

    // "r, r, r; r, r, r; r, r, r" as QT_ACCEL_MOUNT_MATRIX takes it; the third row alone when
    // incomplete.
    QString matrixText() const;

private:
    int m_divisor = 1;
    double m_roundingErrorPercent = 0;
    bool m_scaleInMatrix = false;
    double m_gravityPercent = 100;
    bool m_complete = false;
    bool m_mirrored = false;
    double m_rows[3][3] = {};
    double m_degreesFromRightAngles = 0;
    bool m_snapped = false;
};

// Why readings of these poses cannot be fitted, or nothing: a reading with no gravity in it, or
// poses not roughly at right angles to each other (the device not turned, or turned the wrong
// way, such as screen down).
std::optional<QString> problemWithPoses(const Vector &flat, const std::optional<Vector> &upright,
                                        const std::optional<Vector> &side);

// The angle between two readings, in degrees.
double degreesBetweenReadings(const Vector &a, const Vector &b);

#endif

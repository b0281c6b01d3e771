// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef MOUNTINGFIT_H
#define MOUNTINGFIT_H

#include <QString>

#include <array>
#include <optional>

using Vector = std::array<double, 3>;

// What the backend's divisor and mount matrix must be for a board, from the mean readings of the
// device at rest lying flat (screen up) and standing upright (on its bottom edge, screen towards
// the user), as the backend publishes them with divisor 1 and no matrix.
class MountingFit
{
public:
    // Rows within this of a right-angle mounting are taken for one.
    static constexpr double snapDegrees = 3;

    MountingFit(const Vector &flat, const std::optional<Vector> &upright);

    // The whole number nearest to gravity in raw units per 9.80665 m/s², and what that rounding
    // leaves, in percent.
    int divisor() const { return m_divisor; }
    double roundingErrorPercent() const { return m_roundingErrorPercent; }

    // Without the upright pose only the third row (the device's z axis) is known.
    bool isComplete() const { return m_complete; }
    // A rotation (determinant +1) taking the measured axes to Qt's.
    double at(int row, int column) const { return m_rows[row][column]; }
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
    bool m_complete = false;
    double m_rows[3][3] = {};
    double m_degreesFromRightAngles = 0;
    bool m_snapped = false;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef MOUNTMATRIX_H
#define MOUNTMATRIX_H

#include "values/accelerationvalues.h"

#include <QString>

#include <optional>

// How the chip sits on the board: the matrix that turns its axes into the device's, written as
// udev's hwdb ACCEL_MOUNT_MATRIX and the kernel's mount_matrix attributes write it, three rows of
// three numbers, "0, 1, 0; -1, 0, 0; 0, 0, 1".
// A value, used on any thread.
class MountMatrix
{
public:
    // Nothing unless the text is three rows of three finite numbers.
    static std::optional<MountMatrix> fromText(const QString &text);

    // Always finite: a product that is not counts as 0.
    AccelerationValues applied(const AccelerationValues &values) const;
    // The matrix that undoes this one; nothing when there is none (a singular matrix).
    std::optional<MountMatrix> inverted() const;
    qreal at(int row, int column) const { return m_rows[row][column]; }

private:
    qreal m_rows[3][3] = {};
};

#endif

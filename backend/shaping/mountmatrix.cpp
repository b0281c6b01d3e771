// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "shaping/mountmatrix.h"

#include <QStringList>

#include <cmath>

// Reads a 3×3 matrix from text, inverts it and multiplies vectors by it. Parsing and inversion
// work on a local matrix and return it only once complete, so a failure leaves nothing
// half-filled.
std::optional<MountMatrix> MountMatrix::fromText(const QString &text)
{
    const QStringList rows = text.split(QLatin1Char(';'));
    // Empty parts are kept by the split: a trailing semicolon makes four rows, which is refused.
    if (rows.size() != 3)
        return std::nullopt;
    MountMatrix matrix;
    for (int row = 0; row < 3; ++row) {
        const QStringList numbers = rows.at(row).split(QLatin1Char(','));
        if (numbers.size() != 3)
            return std::nullopt;
        for (int column = 0; column < 3; ++column) {
            bool ok = false;
            const double number = numbers.at(column).toDouble(&ok);
            if (!ok || !std::isfinite(number))
                return std::nullopt;
            matrix.m_rows[row][column] = number;
        }
    }
    return matrix;
}

std::optional<MountMatrix> MountMatrix::inverted() const
{
    const auto m = [this](int row, int column) { return m_rows[row % 3][column % 3]; };
    // The adjugate over the determinant; cofactors by cyclic indices.
    MountMatrix inverse;
    // The wrapped indices give each cofactor its sign: row 0, column 1 yields m12·m20 − m10·m22,
    // with no separate −1. Storing at [column][row] does the transposing.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            inverse.m_rows[column][row] = m(row + 1, column + 1) * m(row + 2, column + 2)
                - m(row + 1, column + 2) * m(row + 2, column + 1);
    }
    // Expanded along row 0, whose cofactors now stand in column 0 after the transposing.
    const qreal determinant = m_rows[0][0] * inverse.m_rows[0][0]
        + m_rows[0][1] * inverse.m_rows[1][0] + m_rows[0][2] * inverse.m_rows[2][0];
    if (determinant == 0 || !std::isfinite(determinant))
        return std::nullopt;
    for (auto &row : inverse.m_rows) {
        for (qreal &value : row)
            value /= determinant;
    }
    return inverse;
}

AccelerationValues MountMatrix::applied(const AccelerationValues &v) const
{
    // Huge entries can overflow; like a field that is no finite number, such a product counts
    // as 0.
    const auto row = [&](int r) {
        const qreal value = m_rows[r][0] * v.x + m_rows[r][1] * v.y + m_rows[r][2] * v.z;
        return std::isfinite(value) ? value : 0;
    };
    return { row(0), row(1), row(2) };
}

/*
 * Reads a 3x3 matrix from text, with semicolons between rows and commas between numbers, and
 * multiplies acceleration values by it. Anything but three rows of three finite numbers gives no
 * matrix.
 */
#include "mountmatrix.h"

#include <QStringList>

#include <cmath>

std::optional<MountMatrix> MountMatrix::fromText(const QString &text)
{
    const QStringList rows = text.split(QLatin1Char(';'));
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

AccelerationValues MountMatrix::applied(const AccelerationValues &v) const
{
    // With "0,1,0;-1,0,0;0,0,1", the values (1, 2, 3) become (2, -1, 3).
    const auto row
        = [&](int r) { return m_rows[r][0] * v.x + m_rows[r][1] * v.y + m_rows[r][2] * v.z; };
    return { row(0), row(1), row(2) };
}

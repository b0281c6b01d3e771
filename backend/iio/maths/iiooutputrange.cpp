// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iiooutputrange.h"

#include <algorithm>
#include <cmath>

std::optional<IioOutputRange> IioOutputRange::of(const IioScanType &type, double scale,
                                                 double offset, double matrixRowSum)
{
    if (type.bits <= 0 || type.bits > 24 || !(scale > 0) || !std::isfinite(offset)
        || !(matrixRowSum >= 0))
        return std::nullopt;
    const double lowest = type.isSigned ? -std::ldexp(1.0, type.bits - 1) : 0;
    const double highest
        = type.isSigned ? std::ldexp(1.0, type.bits - 1) - 1 : std::ldexp(1.0, type.bits) - 1;
    const double a = (lowest + offset) * scale;
    const double b = (highest + offset) * scale;
    if (matrixRowSum == 0)
        return IioOutputRange { a, b, scale };
    // The matrix mixes and turns the axes: as far as any of its rows can reach, either way.
    const double reach = std::max(std::abs(a), std::abs(b)) * matrixRowSum;
    return IioOutputRange { -reach, reach, scale };
}

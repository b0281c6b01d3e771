// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOVALUE_H
#define IIOVALUE_H

#include <cmath>
#include <optional>

// A number as the kernel writes an industrial-I/O attribute: an integer or a decimal such as
// "0.009576806", with blanks or a line feed around it. Read in the C locale, whatever the
// application's; nothing unless it is all one finite number.
std::optional<double> iioNumber(const char *text, int length);

// How one axis's raw value becomes m/s², as the kernel's IIO ABI has it: (raw + offset) × scale.
// An axis whose driver states no scale is divided by the divisor instead, as a line's values are.
// A value, used on any thread.
struct IioAxisScaling
{
    double offset = 0;
    std::optional<double> scale;

    // The largest count a channel holds: 32 bits.
    static constexpr double largestRaw = 2147483648.0;

    double applied(double raw, float divisor) const
    {
        return scale ? (raw + offset) * *scale : (raw + offset) / double(divisor);
    }
    // Whether every count gives a finite value: a scale such as 1e308 would publish infinities.
    bool keepsValuesFinite() const
    {
        return std::isfinite((largestRaw + std::fabs(offset)) * std::fabs(scale.value_or(1)));
    }
};

#endif

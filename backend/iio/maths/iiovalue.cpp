// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iiovalue.h"

#include "values/asciifloat.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Longest attribute text looked at: far more than any number the kernel writes.
constexpr int maxLength = 63;

} // namespace

std::optional<double> iioNumber(const char *text, int length)
{
    int begin = 0;
    while (begin < length && isAsciiSpace(text[begin]))
        ++begin;
    int end = length;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    if (end == begin || end - begin > maxLength)
        return std::nullopt;

    // Raw values are whole numbers as a rule: read directly, exact up to 15 digits.
    const bool negative = text[begin] == '-';
    int digit = begin + (negative || text[begin] == '+' ? 1 : 0);
    if (digit < end && end - digit <= 15) {
        long long whole = 0;
        int i = digit;
        while (i < end && isAsciiDigit(text[i]))
            whole = whole * 10 + (text[i++] - '0');
        if (i == end)
            return double(negative ? -whole : whole);
    }

    // Decimal notation only: no "inf", "nan" or hexadecimal.
    for (int i = begin; i < end; ++i) {
        if (!isAsciiDigit(text[i]) && !std::strchr("+-.eE", text[i]))
            return std::nullopt;
    }
    char copy[maxLength + 1];
    std::memcpy(copy, text + begin, size_t(end - begin));
    copy[end - begin] = '\0';
    char *parsedEnd = nullptr;
    const double value = strtod_l(copy, &parsedEnd, cNumericLocale());
    if (parsedEnd != copy + (end - begin) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

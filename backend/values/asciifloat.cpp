// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "values/asciifloat.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// [+-] digits [. digits] [(e|E) [+-] digits], with a digit before or after the point: the plain
// decimal numbers that a correctly rounding strtod and Qt read alike. Everything else (hexadecimal,
// "inf", "nan", stray characters) is left to Qt.
bool isPlainDecimal(const char *begin, const char *end)
{
    const char *p = begin;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    int digits = 0;
    while (p != end && isAsciiDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && isAsciiDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isAsciiDigit(*p))
            return false;
        while (p != end && isAsciiDigit(*p))
            ++p;
    }
    return p == end;
}

// [+-] and one to nine digits, nothing else, as drivers write their values: exact as a double,
// and so what Qt makes of it.
bool readWholeNumber(const char *begin, const char *end, double *value)
{
    const char *p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    if (p == end || end - p > 9)
        return false;
    int magnitude = 0;
    for (; p != end; ++p) {
        if (!isAsciiDigit(*p))
            return false;
        magnitude = magnitude * 10 + (*p - '0');
    }
    *value = negative ? -double(magnitude) : double(magnitude);
    return true;
}

// A plain decimal as a double, correctly rounded, when that takes one exact operation: a
// significand below 2^53 scaled by a power of ten that a double holds exactly (Clinger's fast
// path). False when the number needs the long way.
bool readQuickly(const char *begin, const char *end, double *value)
{
    static const double powersOfTen[]
        = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    const char *p = begin;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    quint64 significand = 0;
    int digits = 0;
    long exponent = 0;
    bool afterPoint = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (afterPoint)
            --exponent;
        if (significand == 0 && *p == '0')
            continue;
        if (++digits > 19)
            return false;
        significand = significand * 10 + quint64(*p - '0');
    }
    if (p != end) {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        long written = 0;
        for (; p != end; ++p)
            written = std::min(written * 10 + (*p - '0'), 100000L);
        exponent += negativeExponent ? -written : written;
    }
    if (significand == 0) {
        *value = negative ? -0.0 : 0.0;
        return true;
    }
    if (significand > (quint64(1) << 53) || exponent < -22 || exponent > 22)
        return false;
    const double magnitude = exponent >= 0 ? double(significand) * powersOfTen[exponent]
                                           : double(significand) / powersOfTen[-exponent];
    *value = negative ? -magnitude : magnitude;
    return true;
}

float qtToFloat(const char *text, int length, bool *ok)
{
    return QString::fromLatin1(text, length).toFloat(ok);
}

} // namespace

// Made once: the host application may have set a locale whose decimal point is not '.'.
locale_t cNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

float asciiToFloat(const char *text, int length, bool *ok)
{
    const char *begin = text;
    const char *end = text + length;
    while (begin != end && isAsciiSpace(*begin))
        ++begin;
    while (end != begin && isAsciiSpace(end[-1]))
        --end;

    double value;
    if (readWholeNumber(begin, end, &value)) {
        *ok = true;
        return float(value);
    }
    if (!isPlainDecimal(begin, end))
        return qtToFloat(text, length, ok);
    if (!readQuickly(begin, end, &value)) {
        char number[64];
        const locale_t locale = cNumericLocale();
        if (end - begin >= int(sizeof number) || !locale)
            return qtToFloat(text, length, ok);
        std::memcpy(number, begin, size_t(end - begin));
        number[end - begin] = '\0';
        errno = 0;
        value = strtod_l(number, nullptr, locale);
        if (errno == ERANGE)
            return qtToFloat(text, length, ok);
    }
    // Beyond the float range, or too small for it: Qt's own rules for these have changed between
    // its versions (the sign of a zero, a number that rounds to FLT_MAX), so Qt decides them.
    if (std::fabs(value) > double(FLT_MAX) || (value != 0 && float(value) == 0))
        return qtToFloat(text, length, ok);
    *ok = true;
    return float(value);
}

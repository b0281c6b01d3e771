// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ASCIIFLOAT_H
#define ASCIIFLOAT_H

#include <locale.h>

// What QChar::isSpace and QChar::isNumber say of an ASCII character.
inline bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What QString::toFloat makes of a text of ASCII characters, bit for bit, ok flag included, without
// building the QString. Qt 6 reads numbers through its locale machinery, several times slower.
float asciiToFloat(const char *text, int length, bool *ok);

// The C locale's numbers, for strtod_l: the host application may have set a locale whose
// decimal point is not '.'. Null if it cannot be made.
locale_t cNumericLocale();

#endif

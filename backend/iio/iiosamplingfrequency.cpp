// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/iiosamplingfrequency.h"

#include "iio/iiovalue.h"
#include "values/asciifloat.h"

// Walks the list once, token by token between blanks, and keeps two candidates as it goes, so the
// list needs no sorting; a single bad token discards the whole list, even after good ones.
std::optional<double> chosenSamplingFrequency(const char *available, int length, double pollRate)
{
    std::optional<double> atOrAbove;
    std::optional<double> largest;
    int i = 0;
    while (i < length) {
        if (isAsciiSpace(available[i])) {
            ++i;
            continue;
        }
        const int begin = i;
        while (i < length && !isAsciiSpace(available[i]))
            ++i;
        const std::optional<double> frequency = iioNumber(available + begin, i - begin);
        if (!frequency || *frequency <= 0)
            return std::nullopt;
        if (!largest || *frequency > *largest)
            largest = frequency;
        // With a poll rate of 60, "50 100 200" leaves 100 here and 200 in largest.
        if (*frequency >= pollRate && (!atOrAbove || *frequency < *atOrAbove))
            atOrAbove = frequency;
    }
    return atOrAbove ? atOrAbove : largest;
}

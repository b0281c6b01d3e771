// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOOUTPUTRANGE_H
#define IIOOUTPUTRANGE_H

#include "iio/maths/iioscantype.h"

#include <optional>

// What a device's values can span, in m/s², and one count of them: the values its channel type's
// bits can hold, (raw + offset) × scale; turned by a mount matrix, as far as the widest of them
// reaches times the matrix's largest absolute row sum, either way (`matrixRowSum` 0 without
// one). Nothing for a type of more than 24 bits, as HID sensor hubs report 32 whatever their
// sensor holds. Pure.
struct IioOutputRange
{
    double minimum = 0;
    double maximum = 0;
    double accuracy = 0;

    static std::optional<IioOutputRange> of(const IioScanType &type, double scale, double offset,
                                            double matrixRowSum = 0);
};

#endif

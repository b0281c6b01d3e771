// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iioscantype.h"

#include "values/asciifloat.h"

namespace {

// A small decimal number, at most three digits; moves `p` past it.
bool takeNumber(const char *&p, const char *end, int *number)
{
    int value = 0;
    int digits = 0;
    while (p < end && isAsciiDigit(*p) && digits < 3) {
        value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    // A fourth digit fails the number instead of being left for the next step, so a value is at
    // most 999.
    if (digits == 0 || (p < end && isAsciiDigit(*p)))
        return false;
    *number = value;
    return true;
}

// Moves `p` only on a full match, so that fromText() can try "le:" from the same place after "be:"
// failed.
bool take(const char *&p, const char *end, const char *literal)
{
    const char *q = p;
    for (; *literal; ++literal, ++q) {
        if (q == end || *q != *literal)
            return false;
    }
    p = q;
    return true;
}

} // namespace

std::optional<IioScanType> IioScanType::fromText(const char *text, int length)
{
    const char *p = text;
    const char *end = text + length;
    while (p < end && isAsciiSpace(*p))
        ++p;
    while (end > p && isAsciiSpace(end[-1]))
        --end;

    IioScanType type;
    if (take(p, end, "be:"))
        type.bigEndian = true;
    else if (!take(p, end, "le:"))
        return std::nullopt;
    if (take(p, end, "s"))
        type.isSigned = true;
    else if (!take(p, end, "u"))
        return std::nullopt;
    if (!takeNumber(p, end, &type.bits) || !take(p, end, "/")
        || !takeNumber(p, end, &type.storageBits))
        return std::nullopt;
    if (take(p, end, "X") && !takeNumber(p, end, &type.repeat))
        return std::nullopt;
    if (!take(p, end, ">>") || !takeNumber(p, end, &type.shift) || p != end)
        return std::nullopt;

    const int storage = type.storageBits;
    if (storage != 8 && storage != 16 && storage != 32 && storage != 64)
        return std::nullopt;
    // For "le:s12/16>>4", 4 + 12 just fits in 16. With at least one bit, this also keeps the shift
    // in valueAt() below 64.
    if (type.bits < 1 || type.shift + type.bits > storage || type.repeat < 1)
        return std::nullopt;
    return type;
}

qint64 IioScanType::valueAt(const uchar *storage) const
{
    const int bytes = storageBits / 8;
    quint64 word = 0;
    // Takes the most significant byte first, from whichever end it lies at, so the result does not
    // depend on the host's byte order.
    for (int i = 0; i < bytes; ++i)
        word = (word << 8) | storage[bigEndian ? i : bytes - 1 - i];
    word >>= shift;
    // Shifting a 64-bit 1 by 64 is undefined, so a full-width value returns before the mask is
    // built.
    if (bits == 64)
        return qint64(word);
    const quint64 mask = (quint64(1) << bits) - 1;
    word &= mask;
    // A set top bit fills all the bits above it: a signed 12-bit 0xFFE becomes -2, while an
    // unsigned one stays 4094.
    if (isSigned && (word >> (bits - 1)) != 0)
        word |= ~mask;
    return qint64(word);
}

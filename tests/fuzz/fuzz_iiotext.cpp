// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Arbitrary bytes as what an industrial-I/O device's attributes say: a number, a mount matrix,
// or the types of a buffer's channels and a scan. The first byte picks which (modulo 3).
// For channels: the second byte is their count (modulo 8, plus 1); each is one byte of index,
// then its type's text up to a ';'; the rest of the input is the scan, padded with zeros.
//
// Properties: a number read is finite; a matrix read turns any values into finite ones; a type
// read can be unpacked, and its values fit its bits; the channels of a layout lie within the
// scan, each aligned to its size, none over another.

#include "iio/maths/iioscanlayout.h"
#include "iio/maths/iioscantype.h"
#include "iio/maths/iiovalue.h"
#include "shaping/mountmatrix.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

void checkNumber(const char *text, int length)
{
    const std::optional<double> number = iioNumber(text, length);
    if (number)
        check(std::isfinite(*number), "a number read is finite");
}

void checkMatrix(const char *text, int length)
{
    const std::optional<MountMatrix> matrix
        = MountMatrix::fromText(QString::fromLatin1(text, length));
    if (!matrix)
        return;
    const AccelerationValues turned = matrix->applied({ 1e300, -1e300, 9.81 });
    check(std::isfinite(turned.x) && std::isfinite(turned.y) && std::isfinite(turned.z),
          "a matrix turns values into finite ones");
}

bool fits(const IioScanType &type, qint64 value)
{
    if (type.bits == 64)
        return true;
    if (type.isSigned)
        return value >= -(qint64(1) << (type.bits - 1)) && value < (qint64(1) << (type.bits - 1));
    return value >= 0 && quint64(value) < (quint64(1) << type.bits);
}

void checkScan(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    const int count = data[0] % 8 + 1;
    size_t at = 1;
    QVector<IioScanLayout::Channel> channels;
    for (int i = 0; i < count && at < size; ++i) {
        const int index = data[at++];
        const size_t begin = at;
        while (at < size && data[at] != ';')
            ++at;
        const auto *text = reinterpret_cast<const char *>(data + begin);
        const std::optional<IioScanType> type = IioScanType::fromText(text, int(at - begin));
        if (at < size)
            ++at;
        if (!type)
            continue;
        const int storage = type->storageBits;
        check(storage == 8 || storage == 16 || storage == 32 || storage == 64,
              "a type's storage is whole bytes that can be unpacked");
        check(type->bits >= 1 && type->shift >= 0 && type->shift + type->bits <= storage,
              "a type's bits lie within its storage");
        check(type->repeat >= 1, "a type repeats at least once");
        channels.append({ index, *type });
    }
    const std::optional<IioScanLayout> layout = IioScanLayout::of(channels);
    if (!layout)
        return;
    // Exactly one scan on the heap, so that a read beyond it is caught.
    std::vector<uchar> scan(size_t(layout->scanSize()), 0);
    std::memcpy(scan.data(), data + at, std::min(scan.size(), size - at));
    std::vector<std::pair<int, int>> taken;
    for (const IioScanLayout::Channel &channel : channels) {
        const int offset = layout->offsetOf(channel.index);
        const int length = channel.type.sizeInScan();
        check(offset >= 0 && offset % length == 0, "a channel is aligned to its size");
        check(offset + length <= layout->scanSize(), "a channel lies within the scan");
        for (const auto &other : taken)
            check(offset + length <= other.first || other.first + other.second <= offset,
                  "no channel lies over another");
        taken.emplace_back(offset, length);
        const std::optional<qint64> value = layout->valueOf(channel.index, scan.data());
        check(value && fits(channel.type, *value), "a value fits its bits");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const auto *text = reinterpret_cast<const char *>(data + 1);
    const int length = int(size - 1);
    switch (data[0] % 3) {
    case 0:
        checkNumber(text, length);
        break;
    case 1:
        checkMatrix(text, length);
        break;
    default:
        checkScan(data + 1, size - 1);
        break;
    }
    return 0;
}

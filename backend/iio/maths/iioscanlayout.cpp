// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iioscanlayout.h"

#include <algorithm>

namespace {

// Integer division drops the remainder: 6 bytes to a multiple of 4 give (6 + 3) / 4 * 4 = 8. The
// multiple must be above 0.
int roundedUp(int bytes, int multiple)
{
    return (bytes + multiple - 1) / multiple * multiple;
}

} // namespace

std::optional<IioScanLayout> IioScanLayout::of(QVector<Channel> channels)
{
    if (channels.isEmpty())
        return std::nullopt;
    // Both the running offset and the check for duplicates, which compares neighbours only, rely
    // on this order.
    std::sort(channels.begin(), channels.end(),
              [](const Channel &a, const Channel &b) { return a.index < b.index; });
    IioScanLayout layout;
    int largest = 1;
    int next = 0;
    for (int i = 0; i < channels.size(); ++i) {
        if (i > 0 && channels[i].index == channels[i - 1].index)
            return std::nullopt;
        const int size = channels[i].type.sizeInScan();
        // Three 2-byte channels lie at 0, 2 and 4; an 8-byte one after them goes to 8, not 6, and
        // the scan takes 16 bytes.
        const int offset = roundedUp(next, size);
        layout.m_indexes.append(channels[i].index);
        layout.m_placed.append({ channels[i].type, offset });
        next = offset + size;
        largest = std::max(largest, size);
    }
    layout.m_scanSize = roundedUp(next, largest);
    return layout;
}

std::optional<IioScanLayout::Placed> IioScanLayout::placed(int index) const
{
    // One position serves both lists, since of() appends to them together.
    const int i = m_indexes.indexOf(index);
    return i < 0 ? std::nullopt : std::optional<Placed>(m_placed.at(i));
}

int IioScanLayout::offsetOf(int index) const
{
    const std::optional<Placed> channel = placed(index);
    return channel ? channel->offset : -1;
}

// As the buffer's reader reads it.
std::optional<qint64> IioScanLayout::valueOf(int index, const uchar *scan) const
{
    const std::optional<Placed> channel = placed(index);
    return channel ? std::optional<qint64>(channel->valueIn(scan)) : std::nullopt;
}

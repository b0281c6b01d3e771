// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSCANLAYOUT_H
#define IIOSCANLAYOUT_H

#include "iio/maths/iioscantype.h"

#include <QVector>

#include <optional>

// Where each enabled channel of an industrial-I/O device's buffer lies in one scan, by the
// kernel's rules: the channels in the order of their scan_elements/<channel>_index, each aligned
// to the bytes it takes, and the scan padded to a multiple of the largest of them.
// A value, used on any thread.
class IioScanLayout
{
public:
    struct Channel
    {
        int index;
        IioScanType type;
    };

    // A channel where it lies in a scan.
    struct Placed
    {
        IioScanType type;
        int offset = 0;

        // Its value in a scan of scanSize() bytes.
        qint64 valueIn(const uchar *scan) const { return type.valueAt(scan + offset); }
    };

    // Of the enabled channels, in any order; nothing for none, or for two with one index.
    static std::optional<IioScanLayout> of(QVector<Channel> channels);

    int scanSize() const { return m_scanSize; }
    // The channel of that index, where it lies; nothing if it is not in the scan.
    std::optional<Placed> placed(int index) const;
    // Where the channel of that index begins in a scan; -1 if it is not in the scan.
    int offsetOf(int index) const;
    // The value of the channel of that index in a scan of scanSize() bytes; nothing if it is not
    // in the scan.
    std::optional<qint64> valueOf(int index, const uchar *scan) const;

private:
    QVector<int> m_indexes;
    QVector<Placed> m_placed;
    int m_scanSize = 0;
};

#endif

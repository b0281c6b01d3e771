// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSCANREADER_H
#define IIOSCANREADER_H

#include "iio/maths/iioscanlayout.h"

#include <QByteArray>

#include <optional>
#include <vector>

// Takes the scans of a buffer's node as they wait, without blocking: whole scans only, a scan
// that came in two reads put back together, the newest of them kept, and at most a bound of them
// read in one go. Owned by the thread that reads the node.
class IioScanReader
{
public:
    struct Scan
    {
        qint64 raw[3];
        // As the device stamped it; 0 without a timestamp channel.
        qint64 timestampNs;
    };

    // How many scans one read(2) asks for.
    static constexpr int maxScansPerRead = 64;

    IioScanReader() = default;
    // The axes' channels and the timestamp's by their index in the layout; nothing for no
    // timestamp.
    IioScanReader(const IioScanLayout &layout, const int axisIndex[3],
                  std::optional<int> timestampIndex);

    int scanSize() const { return m_scanSize; }

    // The newest `newest` of the scans waiting on `fd`, oldest first, in place of what *scans
    // held: 0, or the errno of a failed read; EINVAL without a layout that places the three axes.
    // It reads until the node runs dry, or `atMost` scans: a node that never does cannot hold the
    // reader, and what is left waits for the next call.
    int read(int fd, std::vector<Scan> *scans, int newest, int atMost);
    // The whole scans the last read() took off the node, of which it kept the newest.
    int lastReadCount() const { return m_lastReadCount; }

private:
    void take(const uchar *scan, std::vector<Scan> *scans, int newest) const;

    IioScanLayout::Placed m_axes[3];
    std::optional<IioScanLayout::Placed> m_timestamp;
    int m_scanSize = 0;
    // What one read takes in, and the head of a scan that came in two parts.
    QByteArray m_chunk;
    QByteArray m_partial;
    int m_partialSize = 0;
    int m_lastReadCount = 0;
};

#endif

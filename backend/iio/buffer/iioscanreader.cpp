// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/buffer/iioscanreader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// Drains a descriptor of fixed-size binary scans and decodes only the newest of them. The
// constructor fixes where the axes and the timestamp lie and sizes the byte buffers; read() then
// fills the chunk, cuts it into scans and hands them to take(), which holds the caller's vector to
// the asked length. The head of an unfinished scan stays in the object between calls, so a reader
// must stay with one stream.
constexpr int IioScanReader::maxScansPerRead;

IioScanReader::IioScanReader(const IioScanLayout &layout, const int axisIndex[3],
                             std::optional<int> timestampIndex)
    : m_scanSize(layout.scanSize())
{
    for (int axis = 0; axis < 3; ++axis) {
        const std::optional<IioScanLayout::Placed> placed = layout.placed(axisIndex[axis]);
        if (!placed) {
            // A size of 0 marks the reader unusable: read() tests it first, before anything is
            // divided by it.
            m_scanSize = 0;
            return;
        }
        m_axes[axis] = *placed;
    }
    if (timestampIndex)
        m_timestamp = layout.placed(*timestampIndex);
    m_chunk.resize(maxScansPerRead * m_scanSize);
    // Sized once: a partial scan is copied in, never appended.
    m_partial.resize(m_scanSize);
}

// Needs a newest of at least 1, which read() ensures. With newest 3 and scans 1, 2, 3 held, scan 4
// leaves 2, 3, 4.
void IioScanReader::take(const uchar *scan, std::vector<Scan> *scans, int newest) const
{
    Scan taken;
    for (int axis = 0; axis < 3; ++axis)
        taken.raw[axis] = m_axes[axis].valueIn(scan);
    taken.timestampNs = m_timestamp ? m_timestamp->valueIn(scan) : 0;
    if (int(scans->size()) < newest) {
        scans->push_back(taken);
        return;
    }
    // Only as many as asked for: the oldest goes.
    if (newest > 1)
        std::move(scans->begin() + 1, scans->end(), scans->begin());
    scans->back() = taken;
}

int IioScanReader::read(int fd, std::vector<Scan> *scans, int newest, int atMost)
{
    scans->clear();
    m_lastReadCount = 0;
    if (m_scanSize == 0)
        return EINVAL;
    newest = std::max(1, newest);
    uchar *const chunk = reinterpret_cast<uchar *>(m_chunk.data());
    uchar *const partial = reinterpret_cast<uchar *>(m_partial.data());
    for (int read = 0; read < atMost;) {
        const ssize_t length = ::read(fd, chunk, size_t(m_chunk.size()));
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return errno == EAGAIN ? 0 : errno;
        const uchar *data = chunk;
        const uchar *const end = data + length;
        // The kernel hands out whole scans; a line such as a test bed's may not.
        if (m_partialSize > 0) {
            // With 16-byte scans, a read of 40 bytes gives two scans and leaves 8 bytes; if the
            // next brings 24, its first 8 complete the third scan and the other 16 are the fourth.
            const int missing = std::min(int(end - data), m_scanSize - m_partialSize);
            std::memcpy(partial + m_partialSize, data, size_t(missing));
            m_partialSize += missing;
            data += missing;
            if (m_partialSize == m_scanSize) {
                take(partial, scans, newest);
                m_partialSize = 0;
                ++read;
                ++m_lastReadCount;
            }
        }
        const int whole = int(end - data) / m_scanSize;
        // Scans that would be pushed out again are not decoded: of 10 with newest 3, only those at
        // 7 to 9 are taken, yet all 10 are counted.
        for (int i = std::max(0, whole - newest); i < whole; ++i)
            take(data + i * m_scanSize, scans, newest);
        read += whole;
        m_lastReadCount += whole;
        data += whole * m_scanSize;
        if (data != end) {
            m_partialSize = int(end - data);
            std::memcpy(partial, data, size_t(m_partialSize));
        }
        // Less than asked for: nothing more waits, and another read would only say so.
        if (length < m_chunk.size())
            return 0;
    }
    return 0;
}

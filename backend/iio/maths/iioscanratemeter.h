// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSCANRATEMETER_H
#define IIOSCANRATEMETER_H

#include <QtGlobal>

#include <optional>

// How many scans a device really gives a second, counted over a second of reads at a time: a
// device may sample slower than its frequency says (a chip behind a hub that keeps a pace of its
// own), and a watermark taken from that frequency then wakes its reader too seldom. A second with
// a read that found the buffer full says nothing: the kernel dropped scans in it. In
// microseconds. A value, on the thread that reads.
class IioScanRateMeter
{
public:
    static constexpr quint64 windowUs = 1000000;

    void begin(quint64 nowUs)
    {
        m_sinceUs = nowUs;
        m_scans = 0;
    }
    // A read at `nowUs` that found `arrived` scans: the scans a second of the window it ends, or
    // nothing while it goes on.
    std::optional<double> count(int arrived, quint64 nowUs, bool bufferFull)
    {
        if (bufferFull || nowUs < m_sinceUs) {
            begin(nowUs);
            return std::nullopt;
        }
        m_scans += quint64(arrived > 0 ? arrived : 0);
        if (nowUs - m_sinceUs < windowUs)
            return std::nullopt;
        const double rate = double(m_scans) * 1e6 / double(nowUs - m_sinceUs);
        begin(nowUs);
        return rate;
    }

private:
    quint64 m_sinceUs = 0;
    quint64 m_scans = 0;
};

// Whether a device that gave `measured` scans a second gives clearly fewer than `expected`: by more
// than a quarter, beyond any jitter of a second's count.
constexpr bool iioSlowerThanExpected(double measured, double expected)
{
    return expected > 0 && measured < 0.75 * expected;
}

#endif

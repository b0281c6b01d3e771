// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/iiobufferreader.h"

#include "source/sampleclock.h"

#include <algorithm>

int IioBufferReader::start(const IioDevice &device, const QByteArray &node, double pollRate,
                           int burstSize, bool *opened)
{
    if (const int error = m_buffer.start(device, node, pollRate, burstSize, opened))
        return error;
    m_bursts = burstSize > 1;
    // Ten of the device's periods, or of the ticks', and never less than a second.
    const std::optional<double> frequency = m_buffer.samplingFrequency();
    const double rate = frequency ? *frequency : pollRate;
    m_noDataLimitUs = std::max<quint64>(1000000, quint64(10 * 1e6 / rate));
    m_lastScanUs = m_lastReadUs = sampleTimestampUs();
    return 0;
}

IioBufferReader::Outcome IioBufferReader::read(int *error)
{
    m_scans.clear();
    if ((*error = m_buffer.read(&m_scans, !m_bursts)))
        return Outcome::Failed;
    const quint64 nowUs = sampleTimestampUs();
    m_readBeforeUs = m_lastReadUs;
    m_lastReadUs = nowUs;
    if (m_scans.empty())
        return nowUs - m_lastScanUs > m_noDataLimitUs ? Outcome::Starved : Outcome::NoScans;
    m_lastScanUs = nowUs;
    return Outcome::Scans;
}

quint64 IioBufferReader::deviceTimestampUs(const IioBuffer::Scan &scan) const
{
    return m_buffer.hasDeviceTimestamps() && scan.timestampNs > 0 ? quint64(scan.timestampNs / 1000)
                                                                  : 0;
}

// Without the device's own times, spread evenly over the time since the read before, up to this
// read's: in order, and never one time for all of them.
IioBufferReader::TimedScan IioBufferReader::earlier(int i) const
{
    const IioBuffer::Scan &scan = m_scans[size_t(i)];
    if (const quint64 stampedUs = deviceTimestampUs(scan))
        return { scan, stampedUs };
    const quint64 count = m_scans.size();
    const quint64 spanUs = m_lastReadUs - m_readBeforeUs;
    return { scan, m_readBeforeUs + spanUs * quint64(i + 1) / count };
}

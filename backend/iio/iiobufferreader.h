// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOBUFFERREADER_H
#define IIOBUFFERREADER_H

#include "iio/iiobuffer.h"

#include <algorithm>
#include <optional>
#include <vector>

// A device's samples as a tick takes them from its buffer: the newest scan, or a burst of scans
// each with its moment, and whether the buffer went quiet for too long. Owned by its source, on
// the thread that reads it.
class IioBufferReader
{
public:
    // A scan and when the device sampled it, in microseconds of the raw monotonic clock.
    struct TimedScan
    {
        IioBuffer::Scan scan;
        quint64 timestampUs;
    };

    enum class Outcome {
        Scans,
        NoScans,
        // No scan for noDataLimitUs(): a trigger that never fires, or a device that sent only at
        // the start.
        Starved,
        Failed,
    };

    // Sets the buffer up for `burstSize` samples a tick of `pollRate` Hz (see IioBuffer::start).
    int start(const IioDevice &device, const QByteArray &node, double pollRate, int burstSize,
              bool *opened);
    void stop() { m_buffer.stop(); }
    bool isRunning() const { return m_buffer.isRunning(); }
    bool hasDeviceTimestamps() const { return m_buffer.hasDeviceTimestamps(); }
    std::optional<double> samplingFrequency() const { return m_buffer.samplingFrequency(); }
    quint64 noDataLimitUs() const { return m_noDataLimitUs; }

    // What waits; with an error on Failed.
    Outcome read(int *error);
    // After Scans: the newest, with the device's moment where it stamps its scans (else 0), and
    // those of a burst before it, oldest first, each with its moment.
    const IioBuffer::Scan &newest() const { return m_scans.back(); }
    quint64 newestTimestampUs() const { return deviceTimestampUs(m_scans.back()); }
    int earlierCount() const { return std::max(0, int(m_scans.size()) - 1); }
    TimedScan earlier(int i) const;

private:
    // The device's own moment of the scan, 0 without one.
    quint64 deviceTimestampUs(const IioBuffer::Scan &scan) const;

    IioBuffer m_buffer;
    bool m_bursts = false;
    std::vector<IioBuffer::Scan> m_scans;
    // Without a scan since then, the buffer is given up in time.
    quint64 m_lastScanUs = 0;
    // The last read, and the one before: the scans of the last came in between.
    quint64 m_lastReadUs = 0;
    quint64 m_readBeforeUs = 0;
    quint64 m_noDataLimitUs = 0;
};

#endif

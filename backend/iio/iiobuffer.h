// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOBUFFER_H
#define IIOBUFFER_H

#include "iio/iioattribute.h"
#include "iio/iiodevice.h"
#include "iio/iioscanreader.h"

#include <QByteArray>

#include <optional>
#include <vector>

// An industrial-I/O device's buffer, read through its node (IioDevice says whether it can be):
// set up at start, with the device's trigger, the three axes and its timestamp enabled and room
// for a few ticks; read each tick without blocking; and every attribute put back at the end.
// Owned by its source, on the thread that reads it.
class IioBuffer
{
public:
    // Its timestamp on the raw monotonic clock; 0 without the device's timestamps.
    using Scan = IioScanReader::Scan;

    IioBuffer() = default;
    ~IioBuffer();
    IioBuffer(const IioBuffer &) = delete;
    IioBuffer &operator=(const IioBuffer &) = delete;

    // Opens the node and sets the buffer up, for `samplesPerTick` samples at each tick of
    // `pollRate` Hz: 0, or the errno of the failure, with nothing left changed. A failure to open
    // the node has *opened false.
    int start(const IioDevice &device, const QByteArray &node, double pollRate,
              double samplesPerTick, bool *opened);
    // Disabled, every attribute put back, the node closed; a buffer left enabled by another
    // program stays disabled.
    void stop();
    bool isRunning() const { return m_fd >= 0; }

    // The scans waiting, oldest first, as many as the bound lets through, or only the newest of
    // them: 0, or the errno.
    int read(std::vector<Scan> *scans, bool newestOnly);

    bool hasDeviceTimestamps() const { return m_deviceTimestamps; }
    // The device's frequency once set up; nothing where it states none.
    std::optional<double> samplingFrequency() const { return m_samplingFrequency; }

private:
    int setUp(const IioDevice &device, double pollRate, double samplesPerTick);

    int m_fd = -1;
    IioAttributeChanges m_changes;
    IioScanReader m_reader;
    bool m_deviceTimestamps = false;
    std::optional<double> m_samplingFrequency;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOBUFFER_H
#define IIOBUFFER_H

#include "iio/buffer/iioscanreader.h"
#include "iio/device/iioattribute.h"
#include "iio/device/iiodevice.h"

#include <QByteArray>

#include <algorithm>
#include <optional>
#include <vector>

// An industrial-I/O device's buffer, read through its node (IioDevice says whether it can be):
// set up at start, with the device's trigger, the three axes and its timestamp enabled and room
// for what its readers ask; read without blocking; and every attribute put back at the end.
// Owned by the program's IioSharedDevice of the device, used under its lock.
class IioBuffer
{
public:
    // Its timestamp on the raw monotonic clock; 0 without the device's timestamps.
    using Scan = IioScanReader::Scan;

    // What the buffer is set up for: a sampling frequency of at least `samplingRate`, listed by
    // the device, room for the scans of `heldSeconds` at it, and its node woken `wakeRate` times
    // a second at least (0: as the device has it), where its scans come `scanRate` times a second
    // (0: as its frequency says; a reader that counted fewer says so).
    struct Demand
    {
        double samplingRate = 0;
        double heldSeconds = 0;
        double wakeRate = 0;
        double scanRate = 0;

        bool covers(const Demand &other) const
        {
            return samplingRate >= other.samplingRate && heldSeconds >= other.heldSeconds
                && wakeRate >= other.wakeRate
                && (other.scanRate <= 0 || (scanRate > 0 && scanRate <= other.scanRate));
        }
        // The slowest scans any reader counted.
        Demand with(const Demand &other) const
        {
            const double slowest = scanRate <= 0 ? other.scanRate
                : other.scanRate <= 0            ? scanRate
                                                 : std::min(scanRate, other.scanRate);
            return { std::max(samplingRate, other.samplingRate),
                     std::max(heldSeconds, other.heldSeconds), std::max(wakeRate, other.wakeRate),
                     slowest };
        }
    };

    IioBuffer() = default;
    ~IioBuffer();
    IioBuffer(const IioBuffer &) = delete;
    IioBuffer &operator=(const IioBuffer &) = delete;

    // Sets the buffer up to be read through `node`, the device's node opened without blocking,
    // which it then owns: 0, or the errno of the failure, with nothing left changed and the node
    // closed.
    int start(const IioDevice &device, int node, const Demand &demand);
    // Disabled, every attribute put back, the node closed; a buffer left enabled by another
    // program stays disabled.
    void stop();
    bool isRunning() const { return m_fd >= 0; }
    // The node, for a reader to wait on; -1 while stopped.
    int node() const { return m_fd; }

    // The newest `newest` of the scans waiting, oldest first: 0, or the errno.
    int read(std::vector<Scan> *scans, int newest);
    // Whether the last read found as many scans as the buffer keeps: the kernel drops those that
    // come while it is full, so its newest may be long past.
    bool lastReadFoundItFull() const
    {
        return m_length > 0 && m_reader.lastReadCount() >= m_length;
    }
    // The scans the last read took off the node, of which it kept the newest.
    int lastReadCount() const { return m_reader.lastReadCount(); }

    // The scans the device keeps for its reader, at least.
    int length() const { return m_length; }

    bool hasDeviceTimestamps() const { return m_deviceTimestamps; }
    // The device's frequency once set up; nothing where it states none.
    std::optional<double> samplingFrequency() const { return m_samplingFrequency; }

private:
    int setUp(const IioDevice &device, const Demand &demand);

    int m_fd = -1;
    IioAttributeChanges m_changes;
    IioScanReader m_reader;
    int m_length = 0;
    bool m_deviceTimestamps = false;
    std::optional<double> m_samplingFrequency;
};

#endif

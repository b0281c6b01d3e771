// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/buffer/iiobuffer.h"

#include "iio/device/iiosamplingfrequency.h"
#include "iio/maths/iiowatermark.h"
#include "source/tracecategory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace {

std::optional<int> numberIn(const QByteArray &path)
{
    QByteArray text;
    if (readIioAttribute(path, &text) != 0)
        return std::nullopt;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

IioBuffer::~IioBuffer()
{
    stop();
}

int IioBuffer::start(const IioDevice &device, int node, const Demand &demand)
{
    stop();
    m_fd = node;
    if (const int error = setUp(device, demand)) {
        stop();
        return error;
    }
    return 0;
}

// In the order the kernel takes them: all while the buffer is off, and the buffer on last.
int IioBuffer::setUp(const IioDevice &device, const Demand &demand)
{
    // Left on by a program that died: taken over, and left off at the end.
    const QByteArray enable = device.path(IioDevice::bufferEnable());
    if (device.text(IioDevice::bufferEnable()) != "0") {
        if (const int error = writeIioAttribute(enable, "0\n"))
            return error;
    }

    if (device.hasTriggerFolder()) {
        // The integrator's choice, if any, is kept.
        if (device.text(IioDevice::currentTrigger()).isEmpty()) {
            if (const int error
                = m_changes.write(device.path(IioDevice::currentTrigger()), device.ownTrigger()))
                return error;
        }
    }

    QVector<IioScanLayout::Channel> channels;
    int axisIndex[3] = { -1, -1, -1 };
    std::optional<int> timestampIndex;
    m_deviceTimestamps = false;
    const auto channelOf = [&](const QByteArray &channel) -> std::optional<IioScanLayout::Channel> {
        const std::optional<int> index
            = numberIn(device.path(IioDevice::scanElement(channel, "_index")));
        QByteArray type;
        if (!index
            || readIioAttribute(device.path(IioDevice::scanElement(channel, "_type")), &type) != 0)
            return std::nullopt;
        const std::optional<IioScanType> scanType
            = IioScanType::fromText(type.constData(), type.size());
        if (!scanType)
            return std::nullopt;
        return IioScanLayout::Channel { *index, *scanType };
    };
    QByteArrayList axisChannels;
    for (int axis = 0; axis < 3; ++axis) {
        const QByteArray channel = IioDevice::axisChannel(axis);
        axisChannels.append(channel);
        if (const int error
            = m_changes.write(device.path(IioDevice::scanElement(channel, "_en")), "1"))
            return error;
        const std::optional<IioScanLayout::Channel> placed = channelOf(channel);
        if (!placed)
            return EINVAL;
        axisIndex[axis] = placed->index;
        channels.append(*placed);
    }
    for (const QByteArray &channel : device.channels()) {
        if (axisChannels.contains(channel))
            continue;
        const QByteArray enableOf = device.path(IioDevice::scanElement(channel, "_en"));
        // The device's timestamp if it lets it be enabled; no other channel while the sensor
        // runs.
        if (channel == IioDevice::timestampChannel()) {
            if (m_changes.write(enableOf, "1") == 0) {
                if (const std::optional<IioScanLayout::Channel> placed = channelOf(channel)) {
                    timestampIndex = placed->index;
                    channels.append(*placed);
                    continue;
                }
            }
        }
        if (const int error = m_changes.write(enableOf, "0"))
            return error;
    }
    const std::optional<IioScanLayout> layout = IioScanLayout::of(channels);
    if (!layout)
        return EINVAL;

    // Its rate first, where the device lists the ones it has: the room depends on it.
    const IioSamplingFrequencyChoice frequency
        = IioSamplingFrequencyChoice::of(device, demand.samplingRate);
    const double expected = frequency.chosen ? *frequency.chosen
        : frequency.before                   ? *frequency.before
                                             : demand.samplingRate;

    const QByteArray length = device.path(IioDevice::bufferLength());
    const int needed = std::max(4, int(std::ceil(demand.heldSeconds * expected)));
    const std::optional<int> lengthNow = numberIn(length);
    m_length = std::max(needed, lengthNow.value_or(0));
    if (lengthNow && *lengthNow < needed) {
        if (const int error = m_changes.write(length, QByteArray::number(needed)))
            return error;
    }

    // A refused rate is no reason to give the buffer up.
    m_samplingFrequency = frequency.applied(&m_changes);

    // Within the length, written first. Without it the node wakes at every scan, as before
    // Linux 4.2: the reader then takes what it needs.
    if (demand.wakeRate > 0 && device.has(IioDevice::bufferWatermark())) {
        // From the scans as they really come, where they come slower than the device says.
        const double scansPerSecond = demand.scanRate > 0
            ? std::min(demand.scanRate, m_samplingFrequency.value_or(expected))
            : m_samplingFrequency.value_or(expected);
        const int wanted = iioWatermark(scansPerSecond, demand.wakeRate, 1, m_length);
        const QByteArray watermark = device.path(IioDevice::bufferWatermark());
        const bool asItWas = numberIn(watermark) == wanted;
        const bool refused
            = !asItWas && m_changes.write(watermark, QByteArray::number(wanted)) != 0;
        qCDebug(lcAccelerometer, "%s: watermark %d for %g wakes a second%s",
                device.folder().constData(), wanted, demand.wakeRate,
                asItWas       ? ", as it was"
                    : refused ? ", refused"
                              : "");
    }

    // The clock the backend stamps its readings with; without it, they are stamped when read.
    if (timestampIndex) {
        m_deviceTimestamps = device.has(IioDevice::timestampClock())
            && m_changes.write(device.path(IioDevice::timestampClock()), "monotonic_raw") == 0;
    }
    // Read on another clock, the device's stamps are not the readings' moments.
    m_reader
        = IioScanReader(*layout, axisIndex, m_deviceTimestamps ? timestampIndex : std::nullopt);

    const int error = m_changes.write(enable, "1");
    qCDebug(lcAccelerometer, "%s: buffer %s: length %d, sampling at %g Hz, %s",
            device.folder().constData(), error ? "refused" : "set up", m_length,
            m_samplingFrequency.value_or(0),
            m_deviceTimestamps ? "the device's timestamps" : "stamped when read");
    return error;
}

void IioBuffer::stop()
{
    // restore() puts buffer/enable back first: it was written last.
    m_changes.restore();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_reader = IioScanReader();
    m_length = 0;
    m_deviceTimestamps = false;
}

// Twice what it holds: a device that keeps its buffer full while it is read is still drained,
// and a node that never runs dry cannot hold the reader.
int IioBuffer::read(std::vector<Scan> *scans, int newest)
{
    return m_reader.read(m_fd, scans, newest, 2 * m_length + IioScanReader::maxScansPerRead);
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICESOURCE_H
#define IIODEVICESOURCE_H

#include "iio/device/iioattribute.h"
#include "iio/device/iioattributereader.h"
#include "iio/device/iiodevice.h"
#include "iio/maths/iiooutputrange.h"
#include "iio/maths/iiovalue.h"
#include "iio/sharing/iiobufferreader.h"
#include "iio/sharing/iioshareddevice.h"
#include "shaping/mountmatrix.h"
#include "source/accelerationsource.h"

#include <QString>

#include <optional>
#include <vector>

// An industrial-I/O accelerometer, named by its folder, such as /sys/bus/iio/devices/iio:device0,
// or by its device node, such as /dev/iio:device0 or a udev rule's link to it. Named by its node,
// a device that can buffer is read from its buffer: the newest scan waiting, without blocking, as
// soon as its node wakes (wake()). Otherwise one raw attribute per axis is read every tick. The
// scale, offset and mount matrix the driver states are read once before the first values, and the
// device set to the sampling frequency of its list that suits the poll rate; what was changed is
// put back at the end. Used by one thread at a time, as every source.
class IioDeviceSource : public AccelerationSource
{
public:
    // `divisor` serves axes without a scale. With `mountMatrixReplaced` the device's own matrix
    // is neither read nor applied. The poll interval is the data rate's; with `burstSize` above
    // 1, each tick reads that many samples, from the buffer, as a burst.
    IioDeviceSource(const QByteArray &path, float divisor, bool mountMatrixReplaced, int intervalMs,
                    int burstSize = 1);
    ~IioDeviceSource() override;

    int open() override;
    int prepare() override;
    QByteArray openFailure() const override { return m_openFailure; }
    // A buffer's reads never wait; the attributes' may.
    bool readsMayBlock() const override
    {
        return m_device.attributes.readsMayBlock() && !m_bufferReader.isRunning();
    }
    // Its buffer, as its node wakes; its attributes are read at ticks.
    Wake wake() const override;

protected:
    Acquisition::Outcome read(AccelerationValues *values, quint64 *sampledUs, int *error) override;
    AccelerationValues turned(const AccelerationValues &values) const override;
    AccelerationValues countSize() const override;
    QVector<AccelerationSample> earlierSamples() const override;
    void reopenIfReplaced() override;
    void changeInterval(int intervalMs) override;
    bool setUpDue() const override;
    void setUpWhatIsDue() override;
    QList<PathFollower::Entry> entriesBeneath() const override;

private:
    struct Device
    {
        IioAttributeReader attributes;
        IioAxisScaling axes[3];
        std::optional<MountMatrix> mountMatrix;
        IioDevice iio;
        // Which file the path named, a folder or a device node, and its device number.
        quint64 namedDevice = 0;
        quint64 namedInode = 0;
        quint64 namedNumber = 0;
    };

    int openFiles(Device *device, QByteArray *failure) const;
    int readSettings(Device *device, QByteArray *failure) const;
    void readSettingsAgain();
    void forgetNamedIfReplaced(Device *device) const;
    int startReading();
    void stopReading();
    void readAttributesInstead();
    void reopen();
    void followFailedBuffer(int error);
    void tellReadingMethod();
    AccelerationValues valuesOf(const IioBuffer::Scan &scan) const;
    Acquisition::Outcome readBuffer(AccelerationValues *values, quint64 *sampledUs, int *error);

    float m_divisor;
    bool m_mountMatrixReplaced;
    int m_intervalMs;
    int m_burstSize;
    Device m_device;
    QByteArray m_openFailure;
    IioBufferReader m_bufferReader;
    // Its part in the device while the attributes are read: the sampling frequency.
    IioSharedDevice::Member m_attributesMember;
    std::optional<double> m_samplingFrequency;
    // Found by a read where reads must not block, for the next one where they may.
    bool m_replacementDue = false;
    bool m_fallBackDue = false;
    bool m_settingsDue = false;
    // The errno of a read of the buffer that failed, for the device to be followed as a re-plug.
    int m_bufferFailure = 0;
    // Set up anew after such a failure, and no scan since: failing again, it is given up.
    bool m_bufferOnTrial = false;
};

#endif

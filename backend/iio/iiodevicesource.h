// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICESOURCE_H
#define IIODEVICESOURCE_H

#include "accelerationsource.h"
#include "iiovalue.h"
#include "mountmatrix.h"

#include <optional>

// An industrial-I/O accelerometer, named by its folder, such as /sys/bus/iio/devices/iio:device0,
// or by its device node, such as /dev/iio:device0 or a udev rule's link to it: one raw attribute
// per axis, read every tick, and the scale, offset and mount matrix the driver states, read once
// before the first values.
class IioDeviceSource : public AccelerationSource
{
public:
    // Whether the device's folder holds in_accel_x_raw, in_accel_y_raw and in_accel_z_raw; a
    // link that leads nowhere counts.
    static bool isDevice(const QByteArray &path);
    // The folder of the device's attributes: the path itself when it names a folder, the
    // kernel's folder of the device number when it names a character device; empty otherwise.
    static QByteArray attributeFolderOf(const QByteArray &path);

    // `divisor` serves axes without a scale. With `mountMatrixReplaced` the device's own matrix
    // is neither read nor applied.
    IioDeviceSource(const QByteArray &path, float divisor, bool mountMatrixReplaced);
    ~IioDeviceSource() override;

    int open() override;
    int prepare() override;
    QByteArray openFailure() const override { return m_openFailure; }
    bool readsMayBlock() const override { return m_device.readsMayBlock; }

protected:
    Acquisition::Outcome read(AccelerationValues *values, int *error) override;
    AccelerationValues turned(const AccelerationValues &values) const override;
    AccelerationValues countSize() const override;
    void reopenIfReplaced() override;
    QList<PathFollower::Entry> entriesBeneath() const override;

private:
    struct Device
    {
        int raw[3] = { -1, -1, -1 };
        // Which files they are, to notice one replaced by a new file.
        quint64 rawDevice[3] = {};
        quint64 rawInode[3] = {};
        IioAxisScaling axes[3];
        std::optional<MountMatrix> mountMatrix;
        QByteArray folder;
        // What the path named: a folder, or a device node and its device number.
        quint64 namedDevice = 0;
        quint64 namedInode = 0;
        quint64 namedNumber = 0;
        bool readsMayBlock = false;
    };

    int openFiles(Device *device, QByteArray *failure) const;
    int readSettings(Device *device, QByteArray *failure) const;
    static void close(Device &device);

    float m_divisor;
    bool m_mountMatrixReplaced;
    Device m_device;
    QByteArray m_openFailure;
};

#endif

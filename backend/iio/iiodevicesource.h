// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICESOURCE_H
#define IIODEVICESOURCE_H

#include "accelerationsource.h"
#include "iiovalue.h"
#include "mountmatrix.h"

#include <optional>

// An industrial-I/O accelerometer's folder, such as /sys/bus/iio/devices/iio:device0: one raw
// attribute per axis, read every tick, and the scale, offset and mount matrix the driver states,
// read once before the first values.
class IioDeviceSource : public AccelerationSource
{
public:
    // Whether the folder holds in_accel_x_raw, in_accel_y_raw and in_accel_z_raw; a link that
    // leads nowhere counts.
    static bool isDeviceFolder(const QByteArray &path);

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
        quint64 folderDevice = 0;
        quint64 folderInode = 0;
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

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICELIST_H
#define IIODEVICELIST_H

#include <QString>
#include <QVector>

// An industrial-I/O accelerometer as its folder describes it.
struct IioAccelerometer
{
    // The real path under /sys/devices, stable across boots, for QT_ACCEL_FILEPATH.
    QString path;
    QString name;
    // Where the device sits, on 2-in-1s "accel-display" or "accel-base"; often empty.
    QString label;
    QString scale;
    QString samplingFrequency;
    // Whether this user may read the three raw values.
    bool readable = false;

    // One line: the path, then what the device says of itself.
    QString description() const;
};

// The accelerometers among the devices of the folder, such as /sys/bus/iio/devices: those that
// have x, y and z raw values.
QVector<IioAccelerometer> iioAccelerometers(const QString &devicesFolder);

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICELIST_H
#define IIODEVICELIST_H

#include <QString>
#include <QVector>

#include <optional>

// An industrial-I/O accelerometer as its folder describes it.
struct IioAccelerometer
{
    // The real path under /sys/devices, for QT_ACCEL_FILEPATH.
    QString path;
    QString name;
    // Where the device sits, on 2-in-1s "accel-display" or "accel-base"; often empty.
    QString label;
    QString scale;
    QString samplingFrequency;
    // The first attribute the backend reads that this user may not; empty when there is none.
    QString unreadable;

    // One line: the path, then what the device says of itself.
    QString description() const;
};

// The accelerometers among the devices of the folder, such as /sys/bus/iio/devices: those that
// have x, y and z raw values, in the order of their numbers. Nothing when the folder cannot be
// read, and *error says why.
std::optional<QVector<IioAccelerometer>> iioAccelerometers(const QString &devicesFolder,
                                                           QString *error);

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICELIST_H
#define IIODEVICELIST_H

#include <QString>
#include <QStringList>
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
    // Its node under /dev, and the links there that lead to it; empty when it has none.
    QString node;
    QStringList links;
    // The programs that hold the node open, as far as this user can see.
    QStringList holders;
    // Whether this user can read it from its buffer, and if not, why not.
    bool bufferReadable = false;
    QString buffer;
    // The frequencies the device lists, as it lists them.
    QString samplingFrequencies;

    // One line: the path, then what the device says of itself.
    QString description() const;
    // Indented lines after it: the node, how the device can be read, the frequencies, and a udev
    // rule that names it.
    QStringList details() const;
    // A stable name for the device, by its label or else its name.
    QString udevRule() const;
};

// The accelerometers among the devices of the folder, such as /sys/bus/iio/devices: those that
// have x, y and z raw values, in the order of their numbers. Nothing when the folder cannot be
// read, and *error says why.
// Their nodes are looked for in `nodesFolder`.
std::optional<QVector<IioAccelerometer>>
iioAccelerometers(const QString &devicesFolder, QString *error,
                  const QString &nodesFolder = QStringLiteral("/dev"));

#endif

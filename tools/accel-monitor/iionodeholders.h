// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIONODEHOLDERS_H
#define IIONODEHOLDERS_H

#include <QByteArray>
#include <QList>

// The programs that hold a device node open, as far as this user can see: those of its own
// processes (and for root, of all) whose open files in /proc/PID/fd include the node's device
// number. The kernel lets one program have an industrial-I/O node; this says which one, for the
// tools' messages.
struct IioNodeHolder
{
    qint64 pid = 0;
    // As /proc/PID/comm gives it, such as "iio-sensor-proxy".
    QByteArray name;

    // "iio-sensor-proxy (pid 812)".
    QByteArray described() const { return name + " (pid " + QByteArray::number(pid) + ')'; }
};

QList<IioNodeHolder> iioNodeHolders(const QByteArray &node, const QByteArray &procFolder = "/proc");
// Where no open file shows one (another user's process, a test bed's node): the program that
// holds the device's settings record, which has the device changed; none where nobody does.
QList<IioNodeHolder> iioRecordHolders(const QByteArray &path,
                                      const QByteArray &procFolder = "/proc");

#endif

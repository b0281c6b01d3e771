// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef DEVICEATTRIBUTE_H
#define DEVICEATTRIBUTE_H

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

// An attribute of a device's sysfs folder: its name and its text, without the line feed.
struct DeviceAttribute
{
    QString name;
    QString text;
};

// The first of the attributes that the folder holds and lets this user read.
std::optional<DeviceAttribute> firstDeviceAttribute(const QString &folder,
                                                    const QStringList &names);
// The same for names as the backend spells them.
std::optional<DeviceAttribute> firstDeviceAttribute(const QString &folder,
                                                    const QByteArrayList &names);

#endif

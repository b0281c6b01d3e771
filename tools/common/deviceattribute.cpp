// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "deviceattribute.h"

#include <QFile>

// Tries the names in order and returns the first attribute that opens, with surrounding white
// space trimmed; the byte-array overload converts its names and calls this one.
std::optional<DeviceAttribute> firstDeviceAttribute(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        // An empty file counts as found, with empty text.
        if (file.open(QIODevice::ReadOnly))
            return DeviceAttribute { name, QString::fromUtf8(file.readAll().trimmed()) };
    }
    return std::nullopt;
}

std::optional<DeviceAttribute> firstDeviceAttribute(const QString &folder,
                                                    const QByteArrayList &names)
{
    QStringList texts;
    for (const QByteArray &name : names)
        texts.append(QString::fromLatin1(name));
    return firstDeviceAttribute(folder, texts);
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iiodevicelist.h"

#include "deviceattribute.h"
#include "iioattributenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

QString attribute(const QString &folder, const QStringList &names)
{
    const std::optional<DeviceAttribute> found = firstDeviceAttribute(folder, names);
    return found ? found->text : QString();
}

// The attributes the backend reads of a device, as it picks them: the raw values, and the first
// present of each axis's scale and offset and of the mount matrices.
QStringList attributesRead(const QString &folder)
{
    const auto firstPresent = [&folder](const QByteArrayList &names) {
        for (const QByteArray &name : names) {
            const QString text = QString::fromLatin1(name);
            if (QFileInfo::exists(folder + QLatin1Char('/') + text))
                return text;
        }
        return QString();
    };
    QStringList read;
    for (const char axis : { 'x', 'y', 'z' }) {
        read.append(QString::fromLatin1(IioAttributeNames::raw(axis)));
        read.append(firstPresent(IioAttributeNames::scale(axis)));
        read.append(firstPresent(IioAttributeNames::offset(axis)));
    }
    read.append(firstPresent(IioAttributeNames::mountMatrix()));
    read.removeAll(QString());
    read.removeDuplicates();
    return read;
}

// Opened, not asked with access(): sysfs decides at open, and for the file-system user.
QString firstUnreadable(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return name;
    }
    return QString();
}

} // namespace

QString IioAccelerometer::description() const
{
    QString line = path + QStringLiteral("  ") + (name.isEmpty() ? QStringLiteral("?") : name);
    if (!label.isEmpty())
        line += QStringLiteral(" (%1)").arg(label);
    line
        += scale.isEmpty() ? QStringLiteral("  no scale") : QStringLiteral("  scale %1").arg(scale);
    line += samplingFrequency.isEmpty() ? QStringLiteral("  sampling frequency unknown")
                                        : QStringLiteral("  %1 Hz").arg(samplingFrequency);
    line += unreadable.isEmpty() ? QStringLiteral("  readable")
                                 : QStringLiteral("  %1 not readable by this user").arg(unreadable);
    return line;
}

std::optional<QVector<IioAccelerometer>> iioAccelerometers(const QString &devicesFolder,
                                                           QString *error)
{
    const QFileInfo folderInfo(devicesFolder);
    if (!folderInfo.isDir()) {
        *error = QStringLiteral("%1 is no folder").arg(devicesFolder);
        return std::nullopt;
    }
    if (!folderInfo.isReadable()) {
        *error = QStringLiteral("%1 cannot be read by this user").arg(devicesFolder);
        return std::nullopt;
    }
    QVector<IioAccelerometer> found;
    const QDir devices(devicesFolder);
    QStringList entries = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // iio:device2 before iio:device10.
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString &entry : entries) {
        const QString folder = devices.filePath(entry);
        bool accelerometer = true;
        for (const char axis : { 'x', 'y', 'z' })
            accelerometer = accelerometer
                && QFileInfo::exists(folder + QLatin1Char('/')
                                     + QString::fromLatin1(IioAttributeNames::raw(axis)));
        if (!accelerometer)
            continue;
        IioAccelerometer device;
        // sysfs links each entry to its place under /sys/devices.
        device.path = QFileInfo(folder).canonicalFilePath();
        device.name = attribute(folder, { QStringLiteral("name") });
        device.label = attribute(folder, { QStringLiteral("label") });
        device.scale = attribute(folder,
                                 { QStringLiteral("in_accel_scale"),
                                   QStringLiteral("in_accel_x_scale"), QStringLiteral("scale") });
        device.samplingFrequency = attribute(folder,
                                             { QStringLiteral("in_accel_sampling_frequency"),
                                               QStringLiteral("sampling_frequency") });
        device.unreadable = firstUnreadable(folder, attributesRead(folder));
        found.append(device);
    }
    return found;
}

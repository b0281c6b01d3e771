// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iiodevicelist.h"

#include "deviceattribute.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString attribute(const QString &folder, const QStringList &names)
{
    const std::optional<DeviceAttribute> found = firstDeviceAttribute(folder, names);
    return found ? found->text : QString();
}

// The folder a device's entry leads to: sysfs links each one to its place under /sys/devices.
QString realPath(const QString &entry)
{
    const QFileInfo info(entry);
    if (!info.isSymLink())
        return QDir::cleanPath(entry);
    const QString target = info.symLinkTarget();
    return QDir::cleanPath(QDir::isAbsolutePath(target) ? target
                                                        : info.path() + QLatin1Char('/') + target);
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
    line += readable ? QStringLiteral("  readable")
                     : QStringLiteral("  raw values not readable by this user");
    return line;
}

QVector<IioAccelerometer> iioAccelerometers(const QString &devicesFolder)
{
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
        bool readable = true;
        for (const char axis : { 'x', 'y', 'z' }) {
            const QString raw = folder + QStringLiteral("/in_accel_%1_raw").arg(axis);
            accelerometer = accelerometer && QFileInfo::exists(raw);
            readable = readable && ::access(QFile::encodeName(raw).constData(), R_OK) == 0;
        }
        if (!accelerometer)
            continue;
        IioAccelerometer device;
        device.path = realPath(folder);
        device.name = attribute(folder, { QStringLiteral("name") });
        device.label = attribute(folder, { QStringLiteral("label") });
        device.scale = attribute(folder,
                                 { QStringLiteral("in_accel_scale"),
                                   QStringLiteral("in_accel_x_scale"), QStringLiteral("scale") });
        device.samplingFrequency = attribute(folder,
                                             { QStringLiteral("in_accel_sampling_frequency"),
                                               QStringLiteral("sampling_frequency") });
        device.readable = readable;
        found.append(device);
    }
    return found;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "fakeiiodevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FakeIioDevice::Attributes FakeIioDevice::raw(const QByteArray &x, const QByteArray &y,
                                             const QByteArray &z)
{
    return { { "in_accel_x_raw", x }, { "in_accel_y_raw", y }, { "in_accel_z_raw", z } };
}

// The folder goes when m_dir is destroyed; the other constructor leaves m_dir empty, so a named
// folder stays.
FakeIioDevice::FakeIioDevice(const Attributes &attributes)
    : m_dir(std::in_place)
    , m_folder(m_dir->path())
{
    m_valid = m_dir->isValid();
    // write stands before m_valid, so the remaining attributes are still written after one fails.
    for (const auto &attribute : attributes)
        m_valid = write(attribute.first, attribute.second) && m_valid;
}

FakeIioDevice::FakeIioDevice(const QString &folder, const Attributes &attributes)
    : m_folder(folder)
{
    m_valid = QDir().mkpath(folder);
    for (const auto &attribute : attributes)
        m_valid = write(attribute.first, attribute.second) && m_valid;
}

QString FakeIioDevice::attribute(const QByteArray &name) const
{
    return m_folder + QLatin1Char('/') + QString::fromLatin1(name);
}

bool FakeIioDevice::write(const QByteArray &name, const QByteArray &value) const
{
    // The name may hold a subfolder, such as buffer/enable, so the file's own folder is made
    // first. The size expected is one more than the value's, for the line feed.
    QFile file(attribute(name));
    return QDir().mkpath(QFileInfo(file).path())
        && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(value + '\n') == value.size() + 1;
}

bool FakeIioDevice::linkRawTo(const QString &driverAttribute) const
{
    for (const char axis : { 'x', 'y', 'z' }) {
        const QString raw = attribute(QByteArrayLiteral("in_accel_") + axis + "_raw");
        // QFile::link does not replace an existing file, so the old one has to go first.
        QFile::remove(raw);
        if (!QFile::link(driverAttribute, raw))
            return false;
    }
    return true;
}

bool FakeIioDevice::readableByAnybody() const
{
    // Files get 0644 and the folder 0755, as a folder needs the execute bits to be entered. Only
    // files directly in the folder are changed; those in subfolders keep their permissions.
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions searchable
        = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (!QFile::setPermissions(path(), readable | searchable))
        return false;
    for (const QString &name : QDir(path()).entryList(QDir::Files)) {
        if (!QFile::setPermissions(path() + QLatin1Char('/') + name, readable))
            return false;
    }
    return true;
}

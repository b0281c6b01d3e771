// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef FAKEIIODEVICE_H
#define FAKEIIODEVICE_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// An industrial-I/O device's folder as sysfs shows it, for the tests: each attribute's text ends
// in a line feed, as the kernel writes it. In a temporary folder of its own, or in a folder the
// test names.
class FakeIioDevice
{
public:
    using Attributes = QList<QPair<QByteArray, QByteArray>>;

    // The three raw values, as attributes.
    static Attributes raw(const QByteArray &x, const QByteArray &y, const QByteArray &z);

    explicit FakeIioDevice(const Attributes &attributes = {});
    // In `folder`, made if it is not there.
    FakeIioDevice(const QString &folder, const Attributes &attributes);

    // Whether the folder and every attribute given were made.
    bool isValid() const { return m_valid; }
    QString path() const { return m_folder; }
    QString attribute(const QByteArray &name) const;
    // Its text and a line feed, the file made anew.
    bool write(const QByteArray &name, const QByteArray &value) const;
    // The raw values lead to a driver's attribute, such as /sys/class/net/lo/mtu: as far as the
    // backend can tell, the device is on sysfs, and each read may wait for the chip.
    bool linkRawTo(const QString &driverAttribute) const;
    // The folder and its attributes, as in sysfs; a temporary folder is its owner's alone.
    bool readableByAnybody() const;

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_folder;
    bool m_valid = false;
};

#endif

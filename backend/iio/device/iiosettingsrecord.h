// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSETTINGSRECORD_H
#define IIOSETTINGSRECORD_H

#include "iio/device/iiodevice.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <sys/types.h>

// What a device's settings were before the program changed them, in a small file that outlives
// the program: a program killed while it reads the device leaves it changed, and the next start
// puts it back from the record. The program holds an exclusive lock on the record for as long as
// it has the device changed: the kernel lets the lock go with the program, whatever its pid names
// later, so a lock that can be taken is a record of a program that is gone, and one that cannot
// is another program's device. The record lives where only this user can write: in
// $XDG_RUNTIME_DIR/linuxsys-accelerometer, or for root in /run/linuxsys-accelerometer; other
// users without a runtime folder keep none. It is named by the device's number, and holds the
// device's folder, the owner's pid (for people) and each attribute the backend may write with
// its value; a record of another device, or a line with an attribute the backend does not write
// or a value the attribute cannot hold, is not acted on. Used by the program's IioSharedDevice,
// under its membership lock.
class IioSettingsRecord
{
public:
    enum class Claim {
        // This program's now: any record a program that is gone left waits to be put back.
        Held,
        // Another program's, which has the device changed: it is not to be written.
        HeldElsewhere,
        // None can be kept here; told once in the program.
        Unkept,
    };

    IioSettingsRecord() = default;
    ~IioSettingsRecord() { end(); }
    IioSettingsRecord(const IioSettingsRecord &) = delete;
    IioSettingsRecord &operator=(const IioSettingsRecord &) = delete;

    // The folder records live in for `user`, made if need be: in `runtime` where it is absolute,
    // `user`'s own and mode 0700, else for root in `rootFolder`. Empty where there is none, with
    // *error the errno of why a folder could not be used (0 where the user keeps none).
    static QByteArray folderFor(uid_t user, const QByteArray &runtime, const QByteArray &rootFolder,
                                int *error);
    // This program's, from $XDG_RUNTIME_DIR and /run.
    static QByteArray folder(int *error = nullptr);

    // Takes the record of the device before anything of it is written.
    Claim claim(const IioDevice &device);
    // Whether the record holds what a program that is gone changed, not yet put back.
    bool hasLeftOver() const { return !m_leftOver.isEmpty(); }
    // Once the program holds what keeps other programs off the device (its node, where it has
    // one): puts back what was left over, the buffer's enable last, then records the device as
    // it is now. Only after claim() gave Held; once.
    void begin(const IioDevice &device);
    // After the last write is undone, or where none was made: the record goes, unless it holds
    // what was left over and is not put back yet, and the claim with it.
    void end();

    // The program that has the device changed, by the lock on its record as /proc/locks shows
    // it: its pid, or 0 where no program of this user holds the record. Never takes the lock.
    static qint64 holderOf(const IioDevice &device, const QByteArray &locks = "/proc/locks");

    // A record's text for `folder` of the device `number`: each attribute of `written` and its
    // value, in order, as valid for the backend to write.
    static QList<QPair<QByteArray, QByteArray>> valuesOf(const QByteArray &text,
                                                         const QByteArray &folder,
                                                         const QByteArray &number,
                                                         const QByteArrayList &written);

private:
    // Where the record of the device `number` ("240:0") is, in `records`; empty without one.
    static QByteArray pathIn(const QByteArray &records, const QByteArray &number);

    QByteArray m_path;
    // The claimed device's, as read once: sysfs may ask the driver.
    QByteArray m_realFolder;
    QByteArray m_number;
    int m_fd = -1;
    bool m_begun = false;
    QList<QPair<QByteArray, QByteArray>> m_leftOver;
};

#endif

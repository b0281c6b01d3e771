// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSETTINGSRECORD_H
#define IIOSETTINGSRECORD_H

#include "iio/device/iiodevice.h"

#include <QByteArray>

// What a device's settings were before the program changed them, in a small file that outlives
// the program: a program killed while it reads the device leaves it changed, and the next start
// puts it back from the record. The record lives where only this user can write: in
// $XDG_RUNTIME_DIR/linuxsys-accelerometer, or for root in /run/linuxsys-accelerometer; without
// either there is none. It is named by the device's number, and holds the device's folder, the
// owner's pid and each attribute the backend may write with its value; a record that another
// user owns, in a folder others can write, of another device, or with an attribute the backend
// does not write or a value the attribute cannot hold, is not acted on. Used by the program's
// IioSharedDevice, under its lock.
class IioSettingsRecord
{
public:
    // The folder records live in, made if need be; empty where there is none this user alone can
    // write.
    static QByteArray folder();

    // Before the first write to the device: puts back what a record left by a program that is
    // gone holds, then records the device as it is now. 0, or EBUSY when the record's program
    // still runs. Without a folder for records, 0 and nothing recorded.
    int begin(const IioDevice &device);
    // After the last write is undone: the record goes.
    void end();

private:
    QByteArray m_path;
};

#endif

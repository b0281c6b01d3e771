// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOATTRIBUTENAMES_H
#define IIOATTRIBUTENAMES_H

#include <QByteArray>
#include <QByteArrayList>

// Where an industrial-I/O accelerometer's driver may state an axis's scale and offset and the
// device's mount matrix, first the one that counts: per channel, per type, for the whole device.
// The backend reads them so; the tools look at what it reads.
namespace IioAttributeNames {

inline QByteArray raw(char axis)
{
    return QByteArrayLiteral("in_accel_") + axis + "_raw";
}

inline QByteArrayList scale(char axis)
{
    return { QByteArrayLiteral("in_accel_") + axis + "_scale", QByteArrayLiteral("in_accel_scale"),
             QByteArrayLiteral("scale") };
}

inline QByteArrayList offset(char axis)
{
    return { QByteArrayLiteral("in_accel_") + axis + "_offset",
             QByteArrayLiteral("in_accel_offset"), QByteArrayLiteral("offset") };
}

inline QByteArrayList mountMatrix()
{
    return { QByteArrayLiteral("in_accel_mount_matrix"), QByteArrayLiteral("mount_matrix"),
             QByteArrayLiteral("in_mount_matrix") };
}

} // namespace IioAttributeNames

#endif

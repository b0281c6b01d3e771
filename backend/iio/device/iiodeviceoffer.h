// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODEVICEOFFER_H
#define IIODEVICEOFFER_H

#include "iio/device/iiodevice.h"
#include "iio/maths/iiooutputrange.h"
#include "shaping/mountmatrix.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What an industrial-I/O accelerometer offers a sensor before it starts, read once when its
// backend is made: the path looked up once, and each attribute read once (some drivers ask the
// chip for them).
// A value, made on the thread that makes the backend.
struct IioDeviceOffer
{
    // What the path names, for the sensor's description: "bmc150_accel (iio:device0)".
    QString description;
    // Whether it can deliver bursts of samples, each with the device's timestamp: it is named by
    // its node and can buffer, with a timestamp channel.
    bool canDeliverBursts = false;
    // What its values can span, where its channel type says (IioOutputRange), with `divisor` for
    // axes without a scale and `replacement` for the device's own matrix.
    std::optional<IioOutputRange> outputRange;

    // Nothing where the path names no accelerometer.
    static std::optional<IioDeviceOffer> of(const QByteArray &path, float divisor,
                                            const std::optional<MountMatrix> &replacement);
    // The description of a device.
    static QString describe(const IioDevice &device);
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef BACKENDCONFIGURATION_H
#define BACKENDCONFIGURATION_H

#include "iio/device/iiodeviceoffer.h"
#include "iio/maths/iiooutputrange.h"
#include "linefile/samplelineparser.h"
#include "shaping/mountmatrix.h"
#include "source/accelerationsource.h"

#include <QByteArray>

#include <memory>
#include <optional>

// What the environment says of a sensor's input, and what the device it names offers, read once,
// when its backend is made: later changes of the environment do not reach it.
// A value, made on the thread that makes the backend and kept by it.
struct BackendConfiguration
{
    // The path as the environment spells it: the bytes name the file, whatever their encoding.
    QByteArray filePath;
    // The delimiter and the divisor.
    SampleLineParser lineParser;
    // QT_ACCEL_MOUNT_MATRIX, if set; set but unusable, the sensor cannot start.
    std::optional<MountMatrix> mountMatrix;
    bool mountMatrixInvalid = false;
    // Where the path named an industrial-I/O accelerometer then.
    std::optional<IioDeviceOffer> device;

    // Warns of a divisor that is no whole number.
    static BackendConfiguration fromEnvironment();

    // Whether the source can deliver bursts of samples: a device named by its node, whose buffer
    // can be read, with timestamps.
    bool canDeliverBursts() const;
    // What the source's values can span, where it says; nothing where it does not.
    std::optional<IioOutputRange> outputRange() const;
    // What is read, in a few words: "bmc150_accel (iio:device0)", "sample file /path".
    QString description() const;
    // The source the path calls for, read every `intervalMs`, `burstSize` samples a tick; none
    // without a path. A path that named no device then is looked at again: the device may have
    // come since.
    std::shared_ptr<AccelerationSource> source(int intervalMs, int burstSize) const;
};

#endif

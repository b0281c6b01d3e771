// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iiodeviceoffer.h"

#include "iio/device/iioattribute.h"
#include "iio/device/iiodevice.h"
#include "iio/maths/iioscantype.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The span of its values from its channels' types, scales and offsets, each attribute read once:
// axes often share one scale.
std::optional<IioOutputRange> outputRangeOf(const IioDevice &device, float divisor,
                                            const std::optional<MountMatrix> &replacement)
{
    // A replacement wins outright: the device's own matrix is then not even looked for.
    std::optional<MountMatrix> matrix = replacement;
    if (!matrix && !device.mountMatrix().isEmpty())
        matrix = MountMatrix::fromText(QString::fromLatin1(device.text(device.mountMatrix())));
    // The largest sum of absolute values in a row bounds how much turning can enlarge a reading:
    // the row 0.6, 0.8, 0 gives 1.4. It stays 0 without a matrix.
    double rowSum = 0;
    if (matrix) {
        for (int row = 0; row < 3; ++row)
            rowSum = std::max(rowSum,
                              std::abs(matrix->at(row, 0)) + std::abs(matrix->at(row, 1))
                                  + std::abs(matrix->at(row, 2)));
    }
    QHash<QByteArray, std::optional<double>> numbers;
    const auto number = [&](const QByteArray &name, double absent) -> std::optional<double> {
        if (name.isEmpty())
            return absent;
        const auto known = numbers.constFind(name);
        if (known != numbers.constEnd())
            return *known;
        // A failed read is kept too, so an unreadable attribute is not asked for again by the next
        // axis.
        return *numbers.insert(name, readIioNumber(device.path(name)));
    };
    std::optional<IioOutputRange> range;
    for (int axis = 0; axis < 3; ++axis) {
        const QByteArray typeText
            = device.text(IioDevice::scanElement(IioDevice::axisChannel(axis), "_type"));
        const std::optional<IioScanType> type
            = IioScanType::fromText(typeText.constData(), typeText.size());
        // One axis without a usable type leaves the whole device without a range, since a span of
        // the other axes could be too narrow.
        if (!type)
            return std::nullopt;
        // An absent scale falls back to 1 / divisor, so 256 gives 0.00390625 for each count. One
        // that is present but unreadable gives no range at all.
        const std::optional<double> scale = number(device.scale(axis), 1 / double(divisor));
        const std::optional<double> offset = number(device.offset(axis), 0);
        if (!scale || !offset)
            return std::nullopt;
        const std::optional<IioOutputRange> ofAxis
            = IioOutputRange::of(*type, std::abs(*scale), *offset, rowSum);
        if (!ofAxis)
            return std::nullopt;
        // Widens the span to cover each axis: -20 to 20 joined with -40 to 39 gives -40 to 39,
        // with the larger accuracy figure of the two.
        range = range ? IioOutputRange { std::min(range->minimum, ofAxis->minimum),
                                         std::max(range->maximum, ofAxis->maximum),
                                         std::max(range->accuracy, ofAxis->accuracy) }
                      : ofAxis;
    }
    return range;
}

} // namespace

QString IioDeviceOffer::describe(const IioDevice &device)
{
    // Through a node, folder() would end in a number such as 240:0; the real folder ends in the
    // device's name.
    const QByteArray folder = device.realFolder();
    return QString::fromLocal8Bit(device.name() + " (" + folder.mid(folder.lastIndexOf('/') + 1)
                                  + ')');
}

std::optional<IioDeviceOffer> IioDeviceOffer::of(const QByteArray &path, float divisor,
                                                 const std::optional<MountMatrix> &replacement)
{
    const IioDevice device = IioDevice::named(path);
    if (!device.isAccelerometer())
        return std::nullopt;
    IioDeviceOffer offer;
    offer.description = describe(device);
    // The buffer is examined only for a device named by its node. A missing output range, below,
    // does not withdraw the offer.
    offer.canDeliverBursts = device.isNamedByNode()
        && device.bufferObstacle() == IioDevice::BufferObstacle::None && device.hasTimestamp();
    offer.outputRange = outputRangeOf(device, divisor, replacement);
    return offer;
}

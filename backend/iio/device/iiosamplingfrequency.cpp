// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iiosamplingfrequency.h"

#include "iio/device/iioattribute.h"
#include "iio/device/iiodevice.h"
#include "iio/maths/iiovalue.h"
#include "values/asciifloat.h"

#include <algorithm>

// Picks a rate from a driver's list and applies it in two steps: of() only reads the attribute,
// its present value and the list, and applied() does the writing later. Both stop early when the
// device has no such attribute. The list is walked once with three running picks, so its order
// does not matter: "100 12.5 50" gives 50 for a poll rate of 30, and 100 for 200.
std::optional<double> chosenSamplingFrequency(const char *available, int length, double pollRate,
                                              bool aRange)
{
    std::optional<double> atOrAbove;
    std::optional<double> largest;
    std::optional<double> smallest;
    int i = 0;
    while (i < length) {
        if (isAsciiSpace(available[i])) {
            ++i;
            continue;
        }
        const int begin = i;
        while (i < length && !isAsciiSpace(available[i]))
            ++i;
        const std::optional<double> frequency = iioNumber(available + begin, i - begin);
        if (!frequency || *frequency < 0)
            return std::nullopt;
        // Listed by drivers such as cros-ec's: it stops the sensor.
        if (*frequency == 0)
            continue;
        if (!largest || *frequency > *largest)
            largest = frequency;
        if (!smallest || *frequency < *smallest)
            smallest = frequency;
        if (*frequency >= pollRate && (!atOrAbove || *frequency < *atOrAbove))
            atOrAbove = frequency;
    }
    // With "0 12.5 400", a poll rate of 30 stays 30, 5 becomes 12.5 and 1000 becomes 400. largest
    // is set whenever smallest is.
    if (aRange && smallest)
        return std::min(std::max(pollRate, *smallest), *largest);
    return atOrAbove ? atOrAbove : largest;
}

IioSamplingFrequencyChoice IioSamplingFrequencyChoice::of(const IioDevice &device, double pollRate)
{
    IioSamplingFrequencyChoice choice;
    const QByteArray attribute = device.samplingFrequency();
    if (attribute.isEmpty())
        return choice;
    choice.attribute = device.path(attribute);
    choice.before = readIioNumber(choice.attribute);
    const QByteArray list = device.samplingFrequencies();
    QByteArray available;
    if (!list.isEmpty() && readIioAttribute(device.path(list), &available) == 0)
        choice.chosen = chosenSamplingFrequency(available.constData(), available.size(), pollRate,
                                                device.takesAnyListedRange());
    return choice;
}

std::optional<double> IioSamplingFrequencyChoice::applied(IioAttributeChanges *changes) const
{
    if (attribute.isEmpty())
        return std::nullopt;
    if (chosen)
        changes->write(attribute, QByteArray::number(*chosen, 'g', 15));
    // Read back rather than assumed, so the result is right even if the write was refused or the
    // driver settled on another rate.
    return readIioNumber(attribute);
}

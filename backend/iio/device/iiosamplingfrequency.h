// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSAMPLINGFREQUENCY_H
#define IIOSAMPLINGFREQUENCY_H

#include <QByteArray>

#include <optional>

class IioAttributeChanges;
class IioDevice;

// The sampling frequency to set a device to, in Hz, from its sampling_frequency_available list
// ("12.5 25 50 100 200", in any order): the smallest at or above the poll rate, so that each tick
// finds a fresh sample, or the largest when none is that high; never 0, which some drivers list
// for a stopped sensor. Nothing when the list holds no positive number or is not a list of
// numbers, as a range in brackets is not.
// With `aRange`, the list's bounds are what the device takes, and any rate between them: the poll
// rate itself, within the lowest and the highest listed (never 0).
std::optional<double> chosenSamplingFrequency(const char *available, int length, double pollRate,
                                              bool aRange = false);

// A device's sampling frequency, and the one of its list to set it to for a poll rate.
// A value, made and applied on the thread that reads the device.
struct IioSamplingFrequencyChoice
{
    // Its attribute's path, per type or for the whole device; empty when it has none.
    QByteArray attribute;
    std::optional<double> before;
    // Nothing without a list to choose from.
    std::optional<double> chosen;

    static IioSamplingFrequencyChoice of(const IioDevice &device, double pollRate);
    // Sets the chosen frequency where there is one, and says what the device samples at then. A
    // refused write changes nothing.
    std::optional<double> applied(IioAttributeChanges *changes) const;
};

#endif

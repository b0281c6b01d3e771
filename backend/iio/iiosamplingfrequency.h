// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSAMPLINGFREQUENCY_H
#define IIOSAMPLINGFREQUENCY_H

#include <optional>

// The sampling frequency to set a device to, in Hz, from its sampling_frequency_available list
// ("12.5 25 50 100 200", in any order): the smallest at or above the poll rate, so that each tick
// finds a fresh sample, or the largest when none is that high. Nothing when the list is empty or
// not a list of positive numbers, as a range in brackets is not.
std::optional<double> chosenSamplingFrequency(const char *available, int length, double pollRate);

#endif

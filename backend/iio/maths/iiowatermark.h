// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOWATERMARK_H
#define IIOWATERMARK_H

// The scans a device's buffer gathers before its node wakes the reader (its buffer/watermark),
// for readings `rate` times a second in bursts of `burstSize` from a device that samples at
// `samplingFrequency`: one wake a burst, and a device that samples faster than asked still wakes
// about once an interval. Never fewer than 1, never more than `length`, the scans the buffer
// keeps; 1 where a figure is unknown (0 or less).
int iioWatermark(double samplingFrequency, double rate, int burstSize, int length);

#endif

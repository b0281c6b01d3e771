// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef SAMPLECLOCK_H
#define SAMPLECLOCK_H

#include <QtGlobal>

// Microseconds of the raw monotonic clock: immune to NTP slewing, like the device's own clock.
quint64 sampleTimestampUs();

#endif

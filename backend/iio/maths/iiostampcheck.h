// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSTAMPCHECK_H
#define IIOSTAMPCHECK_H

#include <QtGlobal>

// Whether a scan's stamp can be the chip's moment on the clock the read was timed with: not after
// the read, not longer before it than the buffer holds scans (`spanUs`), and not before the
// newest stamp of the read before. A device that stamps with a clock of its own, as the sensor
// hub behind hid-sensor-accel-3d does whatever current_timestamp_clock says, fails it. In
// microseconds.
constexpr bool iioStampOnOurClock(quint64 stampUs, quint64 readUs, quint64 spanUs,
                                  quint64 stampBeforeUs)
{
    return stampUs <= readUs && readUs - stampUs <= spanUs && stampUs >= stampBeforeUs;
}

#endif

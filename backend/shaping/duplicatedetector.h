// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef DUPLICATEDETECTOR_H
#define DUPLICATEDETECTOR_H

#include "values/accelerationvalues.h"

#include <QAccelerometer>

// Tells a reading that would only repeat the last published one: the device gave the same counts,
// and nothing that shapes the reading has changed since.
// Owned by the reading pipeline, on the sensor's thread.
class DuplicateDetector
{
public:
    struct Reading
    {
        // As the source read them, before any mount matrix, and the size of one count of each.
        AccelerationValues asRead;
        AccelerationValues countSize;
        QAccelerometer::AccelerationMode mode;
        int degrees;
        // What is published, before the axes are turned.
        AccelerationValues shaped;
    };

    bool isDuplicate(const Reading &reading) const;
    void published(const Reading &reading)
    {
        m_last = reading;
        m_hasLast = true;
    }
    void reset() { m_hasLast = false; }

private:
    Reading m_last {};
    bool m_hasLast = false;
};

#endif

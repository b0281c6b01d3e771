// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIODATARATEPACE_H
#define IIODATARATEPACE_H

#include <QtGlobal>

#include <algorithm>

// Which of a device's scans, by their moments, become readings (or bursts) at the data rate when
// the device wakes its reader more often than that: at every scan without a watermark, or at the
// pace of a faster device. A scan is due once its moment reaches the next step of a grid of the
// rate's intervals, less `toleranceUs` for the device's jitter; it must stay under half the
// device's period, or a faster device is thinned to the wrong rate. Never within half a step after
// the scan taken before: a scan late to its step and the next one early to its own would else
// come almost together. The grid follows the scans taken: after a pause, it begins again from the
// scan taken then. Pure; the moments are in microseconds.
class IioDataRatePace
{
public:
    IioDataRatePace() = default;
    IioDataRatePace(quint64 stepUs, quint64 toleranceUs)
        : m_stepUs(std::max<quint64>(1, stepUs))
        , m_halfStepUs(std::max<quint64>(1, stepUs / 2))
        , m_toleranceUs(std::min(toleranceUs, m_halfStepUs - 1))
    { }

    // The first scan is due at once, or from `firstDueUs` on.
    void begin(quint64 firstDueUs = 0)
    {
        m_dueUs = firstDueUs;
        m_takenAny = false;
    }
    bool isDue(quint64 momentUs) const
    {
        return momentUs + m_toleranceUs >= m_dueUs
            && (!m_takenAny || momentUs >= m_takenUs + m_halfStepUs);
    }
    // The scan of `momentUs` taken: the next is due a step later on the grid; a step after it
    // where it came a whole step late, or first.
    void taken(quint64 momentUs)
    {
        m_dueUs = momentUs >= m_dueUs + m_stepUs ? momentUs + m_stepUs : m_dueUs + m_stepUs;
        m_takenUs = momentUs;
        m_takenAny = true;
    }

private:
    quint64 m_stepUs = 1;
    quint64 m_halfStepUs = 1;
    quint64 m_toleranceUs = 0;
    quint64 m_dueUs = 0;
    quint64 m_takenUs = 0;
    bool m_takenAny = false;
};

#endif

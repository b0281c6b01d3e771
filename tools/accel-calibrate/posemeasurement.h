// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef POSEMEASUREMENT_H
#define POSEMEASUREMENT_H

#include "mountingfit.h"
#include "posesummary.h"

#include <QtGlobal>

#include <deque>
#include <optional>
#include <utility>

// Measures one pose from timed readings. Once a whole window shows the device still, the next
// whole window is the pose: the end of a turn may still be in the first. A measurement that a
// movement interrupts begins again once the device rests within maxTurnDegrees of where it
// began, so that a device turned on to the next pose is never measured as this one.
class PoseMeasurement
{
public:
    // What a reading changed, for the user to hear.
    enum class Event {
        None,
        // A whole window moved before the device settled, or after the measurement was
        // interrupted; said once each time.
        Moving,
        // The device settled: the pose is measured from the next reading on.
        Measuring,
        // The device came to rest turned by turnedDegrees() from where the measurement began.
        TurnedAway,
        // pose() holds the measured pose.
        Measured
    };

    static constexpr double maxTurnDegrees = 30;

    explicit PoseMeasurement(quint64 windowUs);

    Event take(quint64 timestampUs, const Vector &sample);

    bool isDone() const;
    // The measured pose; before it is done, the last whole window's readings, however they
    // spread.
    PoseSummary pose() const;
    double turnedDegrees() const;

private:
    enum class Phase { Settling, Measuring, Resting, Returning };

    PoseSummary window() const;
    void beginMeasuring();

    const quint64 m_windowUs;
    Phase m_phase = Phase::Settling;
    bool m_phaseBegun = false;
    quint64 m_phaseBeganUs = 0;
    bool m_saidMoving = false;
    std::deque<std::pair<quint64, Vector>> m_readings;
    Vector m_began { 0, 0, 0 };
    double m_turnedDegrees = 0;
    // Once measured.
    std::optional<PoseSummary> m_pose;
};

#endif

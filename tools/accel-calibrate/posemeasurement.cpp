// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "posemeasurement.h"

#include <cmath>
#include <vector>

PoseMeasurement::PoseMeasurement(quint64 windowUs)
    : m_windowUs(windowUs)
{ }

PoseMeasurement::Event PoseMeasurement::take(quint64 timestampUs, const Vector &sample)
{
    if (m_pose)
        return Event::None;
    if (!m_phaseBegun) {
        m_phaseBegun = true;
        m_phaseBeganUs = timestampUs;
    }
    m_readings.emplace_back(timestampUs, sample);
    // A measurement is one window from its start; waiting for rest looks at the last window.
    if (m_phase != Phase::Measuring) {
        while (timestampUs - m_readings.front().first > m_windowUs)
            m_readings.pop_front();
    }
    if (timestampUs - m_phaseBeganUs < m_windowUs)
        return Event::None;

    const PoseSummary last = window();
    if (!last.isStill()) {
        if (m_phase == Phase::Measuring) {
            m_phase = Phase::Resting;
            m_saidMoving = false;
        }
        if (m_phase == Phase::Returning || m_saidMoving)
            return Event::None;
        m_saidMoving = true;
        return Event::Moving;
    }
    if (m_phase == Phase::Settling) {
        m_began = last.mean;
        beginMeasuring();
        return Event::Measuring;
    }
    // Still: measured, or measured again, where the measurement began. A measurement still
    // elsewhere was turned between the settling and itself, too fast for a reading to show it.
    // A device that reads no gravity has no direction to turn from.
    const double degrees = degreesBetweenReadings(m_began, last.mean);
    m_turnedDegrees = std::isnan(degrees) ? 0 : degrees;
    if (m_turnedDegrees <= maxTurnDegrees) {
        if (m_phase != Phase::Measuring) {
            beginMeasuring();
            return Event::Measuring;
        }
        m_pose = last;
        return Event::Measured;
    }
    if (m_phase == Phase::Returning)
        return Event::None;
    m_phase = Phase::Returning;
    return Event::TurnedAway;
}

bool PoseMeasurement::isDone() const
{
    return m_pose.has_value();
}

PoseSummary PoseMeasurement::pose() const
{
    return m_pose ? *m_pose : window();
}

double PoseMeasurement::turnedDegrees() const
{
    return m_turnedDegrees;
}

PoseSummary PoseMeasurement::window() const
{
    std::vector<Vector> samples;
    for (const auto &timed : m_readings)
        samples.push_back(timed.second);
    return PoseSummary(samples);
}

// The reading that ends a wait belongs to it: the measurement begins with the next one.
void PoseMeasurement::beginMeasuring()
{
    m_phase = Phase::Measuring;
    m_phaseBegun = false;
    m_readings.clear();
}

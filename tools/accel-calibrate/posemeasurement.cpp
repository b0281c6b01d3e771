// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "posemeasurement.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

PoseMeasurement::PoseMeasurement(quint64 windowUs)
    : m_windowUs(windowUs)
{ }

PoseMeasurement::Event PoseMeasurement::take(quint64 timestampUs, const Vector &sample)
{
    if (m_phase == Phase::Done)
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
    switch (m_phase) {
    case Phase::Settling:
        m_began = last.mean;
        beginMeasuring();
        return Event::Measuring;
    case Phase::Measuring:
        // Turned between the settling and the measurement, too fast for a reading to show it.
        m_turnedDegrees = degreesBetween(m_began, last.mean);
        if (m_turnedDegrees > maxTurnDegrees) {
            m_phase = Phase::Returning;
            return Event::TurnedAway;
        }
        m_pose = last;
        m_phase = Phase::Done;
        return Event::Measured;
    case Phase::Resting:
    case Phase::Returning:
        m_turnedDegrees = degreesBetween(m_began, last.mean);
        if (m_turnedDegrees <= maxTurnDegrees) {
            beginMeasuring();
            return Event::Measuring;
        }
        if (m_phase == Phase::Returning)
            return Event::None;
        m_phase = Phase::Returning;
        return Event::TurnedAway;
    case Phase::Done:
        break;
    }
    return Event::None;
}

bool PoseMeasurement::isDone() const
{
    return m_phase == Phase::Done;
}

PoseSummary PoseMeasurement::pose() const
{
    return m_pose ? *m_pose : window();
}

double PoseMeasurement::turnedDegrees() const
{
    return m_turnedDegrees;
}

double PoseMeasurement::degreesBetween(const Vector &a, const Vector &b)
{
    double dot = 0, aa = 0, bb = 0;
    for (size_t axis = 0; axis < 3; ++axis) {
        dot += a[axis] * b[axis];
        aa += a[axis] * a[axis];
        bb += b[axis] * b[axis];
    }
    if (aa == 0 || bb == 0)
        return 0;
    return qRadiansToDegrees(std::acos(std::clamp(dot / std::sqrt(aa * bb), -1.0, 1.0)));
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

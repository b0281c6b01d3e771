// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "motionpattern.h"

#include <QIODevice>
#include <QtMath>

#include <algorithm>

namespace {

// Computes what a simulated accelerometer reads at a given moment, from formulas or from recorded
// rows. The factories fix the kind of motion, and replay() also loads the rows; at() then depends
// only on that and on the time passed in, so calls may come in any order and one time gives one
// answer. This helper turns pitch and roll into gravity along the three axes, and the result has
// the length of standardGravity at any angle.
AccelerationValues gravityAt(double pitchDegrees, double rollDegrees)
{
    const double pitch = qDegreesToRadians(pitchDegrees);
    const double roll = qDegreesToRadians(rollDegrees);
    const double g = standardGravity;
    return { -g * std::sin(pitch), g * std::cos(pitch) * std::sin(roll),
             g * std::cos(pitch) * std::cos(roll) };
}

} // namespace

MotionPattern MotionPattern::still()
{
    return MotionPattern(Kind::Still);
}

MotionPattern MotionPattern::upright()
{
    return MotionPattern(Kind::Upright);
}

MotionPattern MotionPattern::side()
{
    return MotionPattern(Kind::Side);
}

MotionPattern MotionPattern::tilt()
{
    return MotionPattern(Kind::Tilt);
}

MotionPattern MotionPattern::shake()
{
    return MotionPattern(Kind::Shake);
}

// Gives a whole pattern or none: one bad row discards the rows before it. *error is written only
// on failure, so it must point to a string.
std::optional<MotionPattern> MotionPattern::replay(QIODevice &csv, bool loop, QString *error)
{
    MotionPattern pattern(Kind::Replay);
    pattern.m_loop = loop;
    int lineNumber = 0;
    while (!csv.atEnd()) {
        const QString line = QString::fromUtf8(csv.readLine()).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        // Starts as the check on the field count and then carries the result of each conversion,
        // so the loop ends at the first field that is not a number and never indexes past a short
        // row.
        bool ok = fields.size() == 4;
        double values[4] = {};
        for (int i = 0; ok && i < 4; ++i)
            values[i] = fields.at(i).trimmed().toDouble(&ok);
        if (!ok) {
            if (lineNumber == 1)
                continue;
            *error = QStringLiteral("line %1: expected t_seconds,x,y,z").arg(lineNumber);
            return std::nullopt;
        }
        // replayAt() searches the rows by time and needs them in order. Equal times are allowed,
        // and the later row then wins.
        if (!pattern.m_rows.isEmpty() && values[0] < pattern.m_rows.last().seconds) {
            *error = QStringLiteral("line %1: time goes backwards").arg(lineNumber);
            return std::nullopt;
        }
        pattern.m_rows.append(Row { values[0], { values[1], values[2], values[3] } });
    }
    // replayAt() takes the first and last row without asking, so a replay must have at least one.
    if (pattern.m_rows.isEmpty()) {
        *error = QStringLiteral("no rows");
        return std::nullopt;
    }
    return pattern;
}

std::optional<AccelerationValues> MotionPattern::at(double seconds) const
{
    switch (m_kind) {
    case Kind::Still:
        return AccelerationValues { 0, 0, standardGravity };
    case Kind::Upright:
        return AccelerationValues { 0, standardGravity, 0 };
    case Kind::Side:
        return AccelerationValues { standardGravity, 0, 0 };
    // Pitch swings between -40 and 40 degrees every 8 s, roll every 11 s. At 2 s pitch is at its
    // 40 degrees and x reads about -6.3.
    case Kind::Tilt:
        // Two periods that never line up, so every attitude comes round in time.
        return gravityAt(40 * std::sin(2 * M_PI * seconds / 8),
                         40 * std::sin(2 * M_PI * seconds / 11));
    case Kind::Shake: {
        // Four strokes a second, well past 2 g each way.
        const double stroke = std::sin(2 * M_PI * 4 * seconds) >= 0 ? 1 : -1;
        return AccelerationValues { stroke * 22, 0, standardGravity };
    }
    case Kind::Replay:
        return replayAt(seconds);
    }
    return std::nullopt;
}

std::optional<AccelerationValues> MotionPattern::replayAt(double seconds) const
{
    // The last row is held as long as the rows are apart on average, like the others.
    const double first = m_rows.first().seconds;
    // Rows at 10, 11 and 12 s give a span of 2, a step of 1 and a period of 3: the last row holds
    // from 2 s up to 3 s after the start.
    const double span = m_rows.last().seconds - first;
    const double step = m_rows.size() > 1 ? span / (m_rows.size() - 1) : 1;
    // Rows that all share one time give a sum of 0; a period of 1 keeps std::fmod from dividing by
    // zero.
    const double period = span + step > 0 ? span + step : 1;
    if (seconds >= period) {
        if (!m_loop)
            return std::nullopt;
        seconds = std::fmod(seconds, period);
    }
    // Finds the first row later than the moment asked for, so the row before it is the one in
    // force. Values are held, not interpolated.
    const auto after
        = std::upper_bound(m_rows.cbegin(), m_rows.cend(), first + seconds,
                           [](double value, const Row &row) { return value < row.seconds; });
    // No row lies before the moment when seconds is negative; the first row stands in.
    return after == m_rows.cbegin() ? m_rows.first().acceleration : (after - 1)->acceleration;
}

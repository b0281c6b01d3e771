// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef MOTIONPATTERN_H
#define MOTIONPATTERN_H

#include "values/accelerationvalues.h"

#include <QString>
#include <QVector>

#include <optional>

class QIODevice;

// What a simulated device feels over time, in m/s² along the reading's axes.
class MotionPattern
{
public:
    // Lying flat on its back: gravity on z only.
    static MotionPattern still();
    // Standing on its bottom edge, screen towards the user: gravity on y only.
    static MotionPattern upright();
    // Standing on its left edge, screen towards the user: x reads +g.
    static MotionPattern side();
    // A slow rotation through pitch and roll.
    static MotionPattern tilt();
    // Hard, fast strokes along x, as a hand shaking the device.
    static MotionPattern shake();
    // Rows of "t_seconds,x,y,z"; a first line that is not numeric is taken for a header.
    static std::optional<MotionPattern> replay(QIODevice &csv, bool loop, QString *error);

    // Nothing once a replay without looping has passed its last row.
    std::optional<AccelerationValues> at(double seconds) const;

private:
    enum class Kind { Still, Upright, Side, Tilt, Shake, Replay };
    struct Row
    {
        double seconds;
        AccelerationValues acceleration;
    };

    explicit MotionPattern(Kind kind)
        : m_kind(kind)
    { }
    std::optional<AccelerationValues> replayAt(double seconds) const;

    Kind m_kind;
    QVector<Row> m_rows;
    bool m_loop = false;
};

#endif

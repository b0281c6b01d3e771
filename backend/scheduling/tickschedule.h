// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef TICKSCHEDULE_H
#define TICKSCHEDULE_H

#include <QtGlobal>

// The moments a thread that keeps its own time ticks at: a fixed grid, one interval apart from
// the first tick, so that the rate does not drift with the time each tick takes. A tick that
// ends after later slots have passed drops them: the next one is the first slot still to come,
// not a burst that makes up for the missed ones. Times in nanoseconds of one monotonic clock.
// A value, owned by the reading thread.
class TickSchedule
{
public:
    TickSchedule(qint64 firstNs, qint64 intervalNs)
        : m_nextNs(firstNs)
        , m_intervalNs(intervalNs)
    { }

    qint64 nextNs() const { return m_nextNs; }
    // After the tick due at nextNs(), which ended at `nowNs`.
    void advance(qint64 nowNs);

private:
    qint64 m_nextNs;
    qint64 m_intervalNs;
};

#endif

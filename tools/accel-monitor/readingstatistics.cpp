// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "readingstatistics.h"

#include <algorithm>

namespace {
// Keeps the count and the first and last timestamps of the whole run, plus a list of those at most
// a second older than the newest. add() maintains both; the rates are worked out from them on
// request.
constexpr quint64 recentWindowUs = 1000000;
}

void ReadingStatistics::add(quint64 timestamp)
{
    if (m_count == 0)
        m_first = timestamp;
    m_last = timestamp;
    ++m_count;

    m_recent.append(timestamp);
    // The new entry differs from itself by 0, so at least that one stays.
    const auto stale = std::find_if(m_recent.begin(), m_recent.end(), [timestamp](quint64 t) {
        return timestamp - t <= recentWindowUs;
    });
    m_recent.erase(m_recent.begin(), stale);
}

double ReadingStatistics::meanRate() const
{
    if (m_count < 2 || m_last <= m_first)
        return 0;
    // Intervals are counted, not readings: 101 readings over 1000000 us give 100 Hz.
    return (m_count - 1) * 1e6 / double(m_last - m_first);
}

double ReadingStatistics::recentRate() const
{
    if (m_recent.size() < 2 || m_recent.last() <= m_recent.first())
        return 0;
    return (m_recent.size() - 1) * 1e6 / double(m_recent.last() - m_recent.first());
}

QString ReadingStatistics::summary() const
{
    if (m_count == 0)
        return QStringLiteral("readings: 0 (none arrived)\n");
    return QStringLiteral(
               "readings: %1\nmean rate: %2 Hz\nfirst timestamp: %3 us\nlast timestamp: %4 us\n")
        .arg(m_count)
        .arg(meanRate(), 0, 'f', 2)
        .arg(m_first)
        .arg(m_last);
}

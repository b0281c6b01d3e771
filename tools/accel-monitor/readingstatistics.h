// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef READINGSTATISTICS_H
#define READINGSTATISTICS_H

#include <QString>
#include <QVector>
#include <QtGlobal>

// Counts readings by their timestamps: how many, over what span, and how fast lately.
class ReadingStatistics
{
public:
    void add(quint64 timestamp);

    int count() const { return m_count; }
    quint64 firstTimestamp() const { return m_first; }
    quint64 lastTimestamp() const { return m_last; }
    // Readings per second between the first and the last; 0 before there are two.
    double meanRate() const;
    // Readings per second over the last second or so.
    double recentRate() const;

    QString summary() const;

private:
    int m_count = 0;
    quint64 m_first = 0;
    quint64 m_last = 0;
    QVector<quint64> m_recent;
};

#endif

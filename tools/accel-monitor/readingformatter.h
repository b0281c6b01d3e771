// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef READINGFORMATTER_H
#define READINGFORMATTER_H

#include <QString>
#include <QtGlobal>

// One reading per line: timestamp in microseconds, x, y and z in m/s².
class ReadingFormatter
{
public:
    enum class Format { Text, Csv, Json };

    explicit ReadingFormatter(Format format)
        : m_format(format)
    { }

    // The line before the first reading; empty when the format has none.
    QString header() const;
    QString line(quint64 timestamp, qreal x, qreal y, qreal z) const;

private:
    Format m_format;
};

#endif

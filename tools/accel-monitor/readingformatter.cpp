// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "readingformatter.h"

#include <QtNumeric>

namespace {

// Enough digits to give back the single-precision value the backend computed; what is no number
// has no digits (CSV: an empty field).
QString exact(qreal value)
{
    return qIsFinite(value) ? QString::number(value, 'g', 9) : QString();
}

// JSON has no infinities and no NaN.
QString jsonNumber(qreal value)
{
    return qIsFinite(value) ? exact(value) : QStringLiteral("null");
}

} // namespace

QString ReadingFormatter::header() const
{
    return m_format == Format::Csv ? QStringLiteral("timestamp_us,x,y,z") : QString();
}

QString ReadingFormatter::line(quint64 timestamp, qreal x, qreal y, qreal z) const
{
    switch (m_format) {
    case Format::Text:
        return QString::asprintf("%14llu us  x %9.4f  y %9.4f  z %9.4f m/s²",
                                 static_cast<unsigned long long>(timestamp), x, y, z);
    case Format::Csv:
        return QStringLiteral("%1,%2,%3,%4").arg(timestamp).arg(exact(x), exact(y), exact(z));
    case Format::Json:
        return QStringLiteral("{\"timestamp_us\":%1,\"x\":%2,\"y\":%3,\"z\":%4}")
            .arg(timestamp)
            .arg(jsonNumber(x), jsonNumber(y), jsonNumber(z));
    }
    return QString();
}

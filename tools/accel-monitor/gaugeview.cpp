// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "gaugeview.h"

#include <QStringList>
#include <QtMath>

#include <cmath>

namespace {

// Builds the text of a terminal view that redraws itself in place; the caller prints it. The first
// frame() hides the cursor and later ones move it up over the previous frame, so nothing else may
// be printed in between, and finish() has to follow the last one to show the cursor again.
constexpr int halfWidth = 20;
const QLatin1String clearLine("\x1b[2K");

QString bar(qreal value)
{
    // Half of fullScale fills 10 of the 20 cells on its side; anything beyond fullScale stops at
    // 20.
    const int filled
        = qBound(-halfWidth, qRound(value / GaugeView::fullScale * halfWidth), halfWidth);
    QString text;
    for (int position = -halfWidth; position <= halfWidth; ++position) {
        const bool inside = (filled < 0 && position >= filled && position < 0)
            || (filled > 0 && position <= filled && position > 0);
        text += position == 0 ? QChar(0x2502) : inside ? QChar(0x2588) : QChar(0x00b7);
    }
    return text;
}

QString axis(char name, qreal value)
{
    return QString::asprintf(" %c %8.3f m/s² ", name, value) + bar(value);
}

} // namespace

GaugeView::GaugeView(const QString &title)
    : m_title(title)
{ }

QString GaugeView::frame(qreal x, qreal y, qreal z, double rate)
{
    // The root is never negative, so pitch stays within 90 degrees either way, while roll covers
    // the full circle.
    const double pitch = qRadiansToDegrees(std::atan2(-x, std::sqrt(y * y + z * z)));
    const double roll = qRadiansToDegrees(std::atan2(y, z));
    const QStringList lines {
        QStringLiteral(" %1   %2 Hz   Ctrl-C stops").arg(m_title).arg(rate, 6, 'f', 1),
        axis('x', x),
        axis('y', y),
        axis('z', z),
        QString::asprintf(" pitch %7.1f°   roll %7.1f°", pitch, roll),
    };

    QString text;
    if (m_drawn)
        text += QStringLiteral("\x1b[%1A").arg(lines.size());
    else
        text += QLatin1String("\x1b[?25l"); // no cursor flickering over the bars
    // Each line is cleared first, or a shorter one would leave the end of the old one standing.
    for (const QString &line : lines)
        text += clearLine + line + QLatin1Char('\n');
    m_drawn = true;
    return text;
}

QString GaugeView::finish() const
{
    return QStringLiteral("\x1b[?25h");
}

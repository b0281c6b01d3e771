// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "samplelineformatter.h"

#include <cmath>

SampleLineFormatter::SampleLineFormatter(Wrapping wrapping, const QString &delimiter,
                                         int unitsPerMs2)
    : m_delimiter(delimiter.toUtf8())
    , m_unitsPerMs2(unitsPerMs2)
{
    switch (wrapping) {
    case Wrapping::Parentheses:
        m_opening = "(";
        m_closing = ")";
        break;
    case Wrapping::Brackets:
        m_opening = "[";
        m_closing = "]";
        break;
    case Wrapping::None:
        break;
    }
}

QByteArray SampleLineFormatter::format(double x, double y, double z) const
{
    // Halves away from zero, as std::llround does: Qt 5's qRound64 rounds them up instead, Qt 6's
    // away from zero, and both majors must write the same line.
    const auto raw = [this](double value) {
        return QByteArray::number(qint64(std::llround(-value * m_unitsPerMs2)));
    };
    return m_opening + raw(x) + m_delimiter + raw(y) + m_delimiter + raw(z) + m_closing + '\n';
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef SAMPLELINEFORMATTER_H
#define SAMPLELINEFORMATTER_H

#include <QByteArray>
#include <QString>

// Writes acceleration in m/s² as a sample line in the shape a driver would: whole raw units,
// negated as the backend negates them, so that the backend reads back the intended values.
class SampleLineFormatter
{
public:
    enum class Wrapping { Parentheses, Brackets, None };

    SampleLineFormatter(Wrapping wrapping, const QString &delimiter, int unitsPerMs2);

    QByteArray format(double x, double y, double z) const;

private:
    QByteArray m_opening;
    QByteArray m_closing;
    QByteArray m_delimiter;
    int m_unitsPerMs2;
};

#endif

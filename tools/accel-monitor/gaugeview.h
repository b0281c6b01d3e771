// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef GAUGEVIEW_H
#define GAUGEVIEW_H

#include "values/accelerationvalues.h"

#include <QString>
#include <QtGlobal>

// A live view for a terminal: one bar per axis on the sensor's full scale, the attitude and the
// rate. Each frame moves the cursor back over the previous one and draws over it.
class GaugeView
{
public:
    static constexpr double fullScale = advertisedRange;

    explicit GaugeView(const QString &title);

    QString frame(qreal x, qreal y, qreal z, double rate);
    // Puts the cursor back as it was.
    QString finish() const;

private:
    QString m_title;
    bool m_drawn = false;
};

#endif

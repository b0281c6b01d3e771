// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef TRACECATEGORY_H
#define TRACECATEGORY_H

#include <QLoggingCategory>

// The backend's trace for a maintainer: how a sensor is read and what it does to a device (its
// modes, set-ups and put-backs, fall-backs, watermark and pace). Off by default; on with
// QT_LOGGING_RULES="linuxsys.accelerometer.debug=true". Warnings stay in the default category.
Q_DECLARE_LOGGING_CATEGORY(lcAccelerometer)

#endif

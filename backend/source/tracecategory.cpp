// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "source/tracecategory.h"

Q_LOGGING_CATEGORY(lcAccelerometer, "linuxsys.accelerometer", QtWarningMsg)

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The QML tests as their own program, for a cross build, where the build machine's
// qmltestrunner cannot load the target's plugin.
#include <QtQuickTest>

QUICK_TEST_MAIN(accelerometer)

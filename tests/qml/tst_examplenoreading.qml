// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

import QtQuick 2.0
import QtTest 1.1

// The QML example on a file whose line gives no reading: the window says to look at the console,
// where the backend's warning says why.
TestCase {
    name: "ExampleNoReading"

    function test_noReadingIsShown() {
        var window = Qt.createComponent(Qt.resolvedUrl("../../examples/qml/accelerometer.qml"))
                .createObject(null)
        verify(window !== null)
        verify(window.accelerometer.active)
        tryCompare(window, "readingText", "no reading yet: see the console for why", 10000)
        compare(window.accelerometer.error, 0)
        window.destroy()
    }
}

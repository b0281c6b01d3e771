// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

import QtQuick 2.0
import QtTest 1.1
import QtSensors 5.0

// The QML example, as qmlscene or qml would show it, reads the sample file.
TestCase {
    name: "Examples"

    function test_spiritLevel() {
        var component = Qt.createComponent(Qt.resolvedUrl("../../examples/qml/accelerometer.qml"))
        compare(component.status, Component.Ready, component.errorString())
        var window = component.createObject(null)
        verify(window !== null)
        verify(window.accelerometer.connectedToBackend)
        compare(window.accelerometer.dataRate, 20)
        compare(window.accelerometer.accelerationMode, Accelerometer.Gravity)
        verify(window.accelerometer.active)
        // The file holds "(1.5,-2,9.75)"; published values are negated. Still, gravity is all
        // there is.
        tryCompare(window, "readingText", "x -1.50  y 2.00  z -9.75 m/s²", 10000)
        compare(window.accelerometer.error, 0)
        window.destroy()
    }
}

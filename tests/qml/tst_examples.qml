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
        // x < 0: the left edge is up; y > 0: the top edge. The bubble rises there.
        var vial = window.bubble.parent
        var middle = (vial.width - window.bubble.width) / 2
        verify(window.bubble.x < middle, "bubble at x " + window.bubble.x)
        verify(window.bubble.y < middle, "bubble at y " + window.bubble.y)
        window.destroy()
    }

    // Each edge up in turn, a g of tilt: the bubble at that edge of the vial.
    function test_bubbleRises_data() {
        return [
            { tag: "top edge up", x: 0, y: 9.80665, dx: 0, dy: -1 },
            { tag: "bottom edge up", x: 0, y: -9.80665, dx: 0, dy: 1 },
            { tag: "right edge up", x: 9.80665, y: 0, dx: 1, dy: 0 },
            { tag: "left edge up", x: -9.80665, y: 0, dx: -1, dy: 0 },
            { tag: "flat", x: 0, y: 0, dx: 0, dy: 0 },
        ]
    }

    function test_bubbleRises(data) {
        var window = Qt.createComponent(Qt.resolvedUrl("../../examples/qml/accelerometer.qml"))
                .createObject(null)
        window.accelerometer.active = false
        window.placeBubble(data.x, data.y)
        var vial = window.bubble.parent
        var middle = (vial.width - window.bubble.width) / 2
        compare(window.bubble.x, middle * (1 + data.dx))
        compare(window.bubble.y, middle * (1 + data.dy))
        window.destroy()
    }
}

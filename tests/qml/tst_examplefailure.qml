// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

import QtQuick 2.0
import QtTest 1.1

// The QML example on a file that is not there: the window says that the sensor failed.
TestCase {
    name: "ExampleFailure"

    function test_errorIsShown() {
        var component = Qt.createComponent(Qt.resolvedUrl("../../examples/qml/accelerometer.qml"))
        compare(component.status, Component.Ready, component.errorString())
        var window = component.createObject(null)
        verify(window !== null)
        tryVerify(function() { return window.accelerometer.error !== 0 }, 10000)
        compare(window.readingText,
                "the accelerometer failed (error " + window.accelerometer.error + "): see the console")
        window.destroy()
    }
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

import QtQuick 2.0
import QtTest 1.1
import QtSensors 5.0

// A QML application's Accelerometer, bound to the backend by the framework, reads the sample file.
TestCase {
    name: "Accelerometer"

    // Named, so that no other backend on the machine can take its place.
    Accelerometer {
        id: accelerometer
        identifier: "linuxsys.accelerometer"
        active: true
    }

    function test_readsTheSampleFile() {
        verify(accelerometer.connectedToBackend)
        compare(accelerometer.identifier, "linuxsys.accelerometer")
        // The file holds "(1.5,-2,9.75)"; published values are negated. Before the first reading
        // the element's values mean nothing, so wait for the expected one.
        tryVerify(function() { return accelerometer.reading !== null && accelerometer.reading.x === -1.5 }, 10000)
        compare(accelerometer.reading.y, 2)
        compare(accelerometer.reading.z, -9.75)
        verify(accelerometer.reading.timestamp > 0)
    }
}

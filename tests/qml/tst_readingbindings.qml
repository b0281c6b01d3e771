// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

import QtQuick 2.0
import QtTest 1.1
import QtSensors 5.1

// The properties as a Qt 5 application binds them; Qt 6.4 refuses these bindings (see
// tst_readingproperties.qml). The file holds "(1.5,-2,9.75)": read as (-1.5, 2, -9.75).
TestCase {
    name: "ReadingBindings"

    Accelerometer {
        id: level
        identifier: "linuxsys.accelerometer"
        accelerationMode: Accelerometer.Gravity
        skipDuplicates: true
        axesOrientationMode: Sensor.UserOrientation
        userOrientation: 90
        active: true
    }

    function test_gravityTurnedOnce() {
        // x' = -y, y' = x; no stale value matches the first reading.
        tryVerify(function() { return level.reading !== null && level.reading.x === -2 }, 10000)
        compare(level.reading.y, -1.5)
        compare(level.reading.z, -9.75)
        compare(level.currentOrientation, 90)
        var timestamp = level.reading.timestamp
        // The unchanged file publishes no more.
        wait(200)
        compare(level.reading.timestamp, timestamp)
    }
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

import QtQuick 2.0
import QtTest 1.1
import QtSensors 5.2

// A QML application's properties of its Accelerometer reach the backend. The file holds
// "(1.5,-2,9.75)" and does not change: read as (-1.5, 2, -9.75), all of it gravity.
//
// The properties are set from script, through the element's id: Qt 6.4 gives them a revision
// that no import version reaches, so that it refuses them as bindings ("not available in
// QtSensors") and does not find them by their bare names, but they are there.
TestCase {
    name: "ReadingProperties"

    Accelerometer {
        id: gravity
        identifier: "linuxsys.accelerometer"
        Component.onCompleted: {
            gravity.accelerationMode = Accelerometer.Gravity
            gravity.active = true
        }
    }

    Accelerometer {
        id: user
        identifier: "linuxsys.accelerometer"
        Component.onCompleted: {
            user.accelerationMode = Accelerometer.User
            user.active = true
        }
    }

    Accelerometer {
        id: turned
        identifier: "linuxsys.accelerometer"
        Component.onCompleted: {
            turned.axesOrientationMode = Sensor.UserOrientation
            turned.userOrientation = 90
            turned.active = true
        }
    }

    Accelerometer {
        id: skipping
        identifier: "linuxsys.accelerometer"
        Component.onCompleted: {
            skipping.skipDuplicates = true
            skipping.active = true
        }
    }

    // Before the first reading the element's values mean nothing: a reading is known to have
    // come once its timestamp has changed twice.
    function readingOf(sensor, x) {
        tryVerify(function() { return sensor.reading !== null }, 10000)
        for (var i = 0; i < 2; ++i) {
            var before = sensor.reading.timestamp
            tryVerify(function() { return sensor.reading.timestamp !== before }, 10000)
        }
        compare(sensor.reading.x, x)
        return sensor.reading
    }

    function test_gravity() {
        var reading = readingOf(gravity, -1.5)
        compare(reading.y, 2)
        compare(reading.z, -9.75)
    }

    function test_user() {
        var reading = readingOf(user, 0)
        compare(reading.y, 0)
        compare(reading.z, 0)
    }

    function test_userOrientation() {
        // x' = -y, y' = x.
        var reading = readingOf(turned, -2)
        compare(reading.y, -1.5)
        compare(reading.z, -9.75)
        compare(turned.currentOrientation, 90)
    }

    function test_skipDuplicates() {
        // The first reading, which no stale value can match.
        tryVerify(function() { return skipping.reading !== null && skipping.reading.x === -1.5 }, 10000)
        var timestamp = skipping.reading.timestamp
        // At 100 Hz, a fifth of a second is twenty ticks: the unchanged file publishes no more.
        wait(200)
        compare(skipping.reading.timestamp, timestamp)
    }
}

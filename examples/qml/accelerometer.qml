// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A spirit level: a bubble that rises to the device's highest side, and the readings below it.
//
//     QT_ACCEL_FILEPATH=/sys/bus/iio/devices/iio:device0 qmlscene accelerometer.qml       (Qt 5)
//     QT_ACCEL_FILEPATH=/sys/bus/iio/devices/iio:device0 /usr/lib/qt6/bin/qml accelerometer.qml

import QtQuick 2.12
import QtQuick.Window 2.12
import QtSensors 5.12

Window {
    id: window
    width: 320
    height: 360
    visible: true
    title: "Spirit level"

    property alias accelerometer: accelerometer
    property alias readingText: readingText.text
    property alias bubble: bubble

    // The bubble rises: to the right with the right edge up (x > 0), to the top with the top edge
    // up (y > 0; a window's y grows downwards). Each g of tilt moves it to the vial's edge.
    function placeBubble(x, y) {
        bubble.dx = Math.max(-1, Math.min(1, x / 9.80665))
        bubble.dy = Math.max(-1, Math.min(1, -y / 9.80665))
    }

    Accelerometer {
        id: accelerometer
        dataRate: 20
        // Qt 6.4 refuses the newer properties as bindings: set them from script, in both majors.
        Component.onCompleted: {
            accelerometer.accelerationMode = Accelerometer.Gravity
            accelerometer.active = true
        }
        // Qt 5's QML has no onSensorError: the last error comes as a property. The backend's
        // warning on the console says more.
        onErrorChanged: {
            console.warn("accelerometer error", error)
            readingText.text = "the accelerometer failed (error " + error + "): see the console"
        }
        onReadingChanged: {
            var r = accelerometer.reading
            window.placeBubble(r.x, r.y)
            readingText.text = "x " + r.x.toFixed(2) + "  y " + r.y.toFixed(2) + "  z "
                    + r.z.toFixed(2) + " m/s²"
            waiting.stop()
        }
    }

    // A file whose lines give no reading says so only on the console.
    Timer {
        id: waiting
        interval: 3000
        running: accelerometer.active
        onTriggered: {
            if (accelerometer.error === 0)
                readingText.text = "no reading yet: see the console for why"
        }
    }

    Rectangle {
        id: vial
        width: 300
        height: 300
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        radius: width / 2
        color: "#d8e8c8"
        border.color: "#506040"

        Rectangle {
            id: bubble
            property real dx: 0
            property real dy: 0
            width: 40
            height: 40
            radius: 20
            color: "white"
            x: (vial.width - width) / 2 * (1 + dx)
            y: (vial.height - height) / 2 * (1 + dy)
        }
    }

    Text {
        id: readingText
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        text: accelerometer.connectedToBackend ? "waiting for a reading" : "no accelerometer"
    }
}

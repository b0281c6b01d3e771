#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Prints the accelerometer's readings, one line each: the timestamp in microseconds and x, y, z
# in m/s². An argument stops it after that many readings; otherwise it runs until Ctrl-C.
# Needs Debian's python3-pyqt5.qtsensors. QT_ACCEL_FILEPATH must be set before the program
# starts: Qt Sensors reads it once, when the first sensor is made.
#
#     QT_ACCEL_FILEPATH=/sys/bus/iio/devices/iio:device0 python3 accelerometer.py 10

import os
import signal
import sys

from PyQt5.QtCore import QCoreApplication
from PyQt5.QtSensors import QAccelerometer

app = QCoreApplication(sys.argv)
count = int(sys.argv[1]) if len(sys.argv) > 1 else 0

sensor = QAccelerometer()
sensor.setDataRate(10)
# Gravity and the device's own motion together, as the chip feels them.
sensor.setAccelerationMode(QAccelerometer.Combined)

path = os.environ.get("QT_ACCEL_FILEPATH", "")
printed = 0
error = 0
started = False


def shown(value):
    # Rounded first: a value just below 0 prints as 0.000, not -0.000.
    return f"{round(value, 3) + 0.0:.3f}"


def show():
    global printed
    reading = sensor.reading()
    print(f"{reading.timestamp()} {shown(reading.x())} {shown(reading.y())} {shown(reading.z())}",
          flush=True)
    printed += 1
    if printed == count:
        app.quit()


def failed(sensor_error):
    # A failure at the start, or after it, such as a device unplugged; the backend's warning
    # above says more.
    global error
    error = sensor_error
    if started:
        print(f"the accelerometer on {path} failed: {os.strerror(error)}", file=sys.stderr)
        app.exit(1)


sensor.readingChanged.connect(show)
sensor.sensorError.connect(failed)
if not sensor.start():
    if not path:
        sys.exit("the accelerometer did not start: QT_ACCEL_FILEPATH is not set")
    reason = os.strerror(error) if error else "no reason given"
    sys.exit(f"the accelerometer did not start on {path}: {reason}")
started = True
# Ctrl-C ends the program, even while Qt's event loop runs.
signal.signal(signal.SIGINT, signal.SIG_DFL)
sys.exit(app.exec_())

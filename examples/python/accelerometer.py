#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Prints the accelerometer's readings, one line each: the timestamp in microseconds and x, y, z
# in m/s². An argument stops it after that many readings; otherwise it runs until Ctrl-C.
# Needs Debian's python3-pyqt5.qtsensors. QT_ACCEL_FILEPATH must be set before the program
# starts: Qt Sensors reads it once, when the first sensor is made.
#
#     QT_ACCEL_FILEPATH=/sys/bus/iio/devices/iio:device0 python3 accelerometer.py 10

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

printed = 0


def show():
    global printed
    reading = sensor.reading()
    print(f"{reading.timestamp()} {reading.x():.3f} {reading.y():.3f} {reading.z():.3f}",
          flush=True)
    printed += 1
    if printed == count:
        app.quit()


def failed(error):
    # A failure after the start, such as a device unplugged: the backend says why on stderr.
    print(f"accelerometer error {error}", file=sys.stderr)
    app.exit(1)


sensor.readingChanged.connect(show)
sensor.sensorError.connect(failed)
if not sensor.start():
    sys.exit("the accelerometer did not start: is QT_ACCEL_FILEPATH set?")
# Ctrl-C ends the program, even while Qt's event loop runs.
signal.signal(signal.SIGINT, signal.SIG_DFL)
sys.exit(app.exec_())

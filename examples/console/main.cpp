// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Prints the accelerometer's readings, one line each: the timestamp in microseconds and x, y, z
// in m/s². An argument stops it after that many readings; otherwise it runs until Ctrl-C.
//
//     QT_ACCEL_FILEPATH=/sys/bus/iio/devices/iio:device0 ./accelerometer-console 10

#include <QAccelerometer>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 0;

    QAccelerometer sensor;
    sensor.setDataRate(10);
    // Gravity and the device's own motion together, as the chip feels them.
    sensor.setAccelerationMode(QAccelerometer::Combined);

    int printed = 0;
    QObject::connect(&sensor, &QAccelerometer::readingChanged, [&] {
        const QAccelerometerReading *reading = sensor.reading();
        std::printf("%llu %.3f %.3f %.3f\n", static_cast<unsigned long long>(reading->timestamp()),
                    reading->x(), reading->y(), reading->z());
        std::fflush(stdout);
        if (++printed == count)
            app.quit();
    });
    // A failure after the start, such as a device unplugged: the backend says why on stderr.
    QObject::connect(&sensor, &QSensor::sensorError, [&](int error) {
        std::fprintf(stderr, "accelerometer error %d\n", error);
        app.exit(1);
    });

    if (!sensor.start()) {
        std::fprintf(stderr, "the accelerometer did not start: is QT_ACCEL_FILEPATH set?\n");
        return 1;
    }
    return app.exec();
}

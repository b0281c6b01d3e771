// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Prints the accelerometer's readings, one line each: the timestamp in microseconds and x, y, z
// in m/s². An argument stops it after that many readings; otherwise it runs until Ctrl-C.
//
//     QT_ACCEL_FILEPATH=/sys/bus/iio/devices/iio:device0 ./accelerometer-console 10

#include <QAccelerometer>
#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 0;

    QAccelerometer sensor;
    sensor.setDataRate(10);
    // Gravity and the device's own motion together, as the chip feels them.
    sensor.setAccelerationMode(QAccelerometer::Combined);

    // Rounded first: a value just below 0 prints as 0.000, not -0.000.
    const auto shown = [](qreal value) { return std::round(value * 1000) / 1000 + 0.0; };
    int printed = 0;
    QObject::connect(&sensor, &QAccelerometer::readingChanged, [&] {
        const QAccelerometerReading *reading = sensor.reading();
        std::printf("%llu %.3f %.3f %.3f\n", static_cast<unsigned long long>(reading->timestamp()),
                    shown(reading->x()), shown(reading->y()), shown(reading->z()));
        std::fflush(stdout);
        if (++printed == count)
            app.quit();
    });

    const QByteArray path = qgetenv("QT_ACCEL_FILEPATH");
    int error = 0;
    bool started = false;
    // A failure at the start, or after it, such as a device unplugged; the backend's warning
    // above says more.
    QObject::connect(&sensor, &QSensor::sensorError, [&](int sensorError) {
        error = sensorError;
        if (started) {
            std::fprintf(stderr, "the accelerometer on %s failed: %s\n", path.constData(),
                         std::strerror(error));
            app.exit(1);
        }
    });

    if (!sensor.start()) {
        if (path.isEmpty())
            std::fprintf(stderr, "the accelerometer did not start: QT_ACCEL_FILEPATH is not set\n");
        else
            std::fprintf(stderr, "the accelerometer did not start on %s: %s\n", path.constData(),
                         error != 0 ? std::strerror(error) : "no reason given");
        return 1;
    }
    started = true;
    return app.exec();
}

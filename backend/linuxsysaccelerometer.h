// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef LINUXSYSACCELEROMETER_H
#define LINUXSYSACCELEROMETER_H

#include "backendconfiguration.h"
#include "scheduling/readwarningthrottle.h"
#include "shaping/readingpipeline.h"
#include "source/accelerationsource.h"

#include <QAccelerometer>
#include <QAccelerometerReading>
#include <QByteArray>
#include <QPointer>
#include <QSensorBackend>

class ReadScheduler;
class ScreenOrientationWatcher;

// The accelerometer backend: it adapts the units that read, schedule and shape a sensor's
// readings to QSensorBackend (start, stop, features), and publishes what they give. Lives on its
// sensor's thread, a child of the sensor, and moves along with it.
class LinuxSysAccelerometer : public QSensorBackend
{
public:
    static const char *const backendIdentifier;

    // The most readings of a burst, and the number that suits a device's buffer best.
    static constexpr int maxBurstSize = 100;
    static constexpr int efficientBurstSize = 10;
    // At most one read-error warning per sensor in this time.
    static constexpr int readWarningIntervalSeconds = 10;

    explicit LinuxSysAccelerometer(QSensor *sensor);
    ~LinuxSysAccelerometer() override;

    void start() override;
    void stop() override;
    bool isFeatureSupported(QSensor::Feature feature) const override;

private:
    int pollInterval() const;
    void refuseStart(const char *what, int error);
    void use(const Acquisition &acquisition);
    void publish(const AccelerationSample &sample);
    void takeBurstsAway(bool deliversBursts);
    void takeDataRate();
    void takeSettings();
    void followScreen();
    void setAxesDegrees(int degrees);
    void reportReadError(int error);
    void reportUnreadableLine(const QByteArray &line);

    QAccelerometerReading m_accelReading;
    const BackendConfiguration m_configuration;
    // Devices that keep their samples in a buffer, with timestamps, deliver them in bursts.
    bool m_burstsPossible = false;
    // The readings of a burst in this run.
    int m_burstSize = 1;
    ReadingPipeline m_pipeline;
    // Null for a sensor that is not a QAccelerometer: its acceleration mode is Combined.
    QAccelerometer *const m_accelerometer;
    ReadingPipeline::Settings m_settings;
    bool m_axesFollowScreen = false;
    // Looked up while the axes follow the screen, until there is one.
    QPointer<ScreenOrientationWatcher> m_screen;
    // A child: it moves along with the backend.
    ReadScheduler *const m_scheduler;
    ReadWarningThrottle m_readWarnings { qint64(readWarningIntervalSeconds) * 1000 };
    // Lines that give no sample, told as read errors are.
    ReadWarningThrottle m_lineWarnings { qint64(readWarningIntervalSeconds) * 1000 };
};

#endif

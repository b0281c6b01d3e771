// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef RECORDINGBACKENDFACTORY_H
#define RECORDINGBACKENDFACTORY_H

#include "linuxsensorplugin.h"

#include <QAccelerometer>
#include <QSensorBackendFactory>

// Registers the plugin's backend in process and remembers the last backend it handed out (the
// framework owns it), so that tests can look at its timers.
class RecordingBackendFactory : public QSensorBackendFactory
{
public:
    RecordingBackendFactory();
    ~RecordingBackendFactory();

    QSensorBackend *createBackend(QSensor *sensor) override;

    // Binds the sensor to the backend; the backend, or null when binding failed.
    QSensorBackend *bind(QAccelerometer &sensor);

private:
    LinuxSensorPlugin m_plugin;
    QSensorBackend *m_last = nullptr;
};

// The object that holds a backend's poll timer, and reads when it is sent a timer event: its read
// scheduler.
QObject *pollTimerOwner(QSensorBackend *backend);

#endif

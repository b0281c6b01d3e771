// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "recordingbackendfactory.h"

#include "linuxsysaccelerometer.h"
#include "qtcompat.h"
#include "scheduling/readscheduler.h"

#include <QSensorManager>

// Stands in the sensor framework's registry as the factory for the plugin's backend, passing each
// creation on to a plugin object and noting the result. bind() has the framework call
// createBackend() and then returns what was noted.
RecordingBackendFactory::RecordingBackendFactory()
{
    QSensorManager::registerBackend(accelerometerType(), LinuxSysAccelerometer::backendIdentifier,
                                    this);
}

RecordingBackendFactory::~RecordingBackendFactory()
{
    QSensorManager::unregisterBackend(accelerometerType(),
                                      LinuxSysAccelerometer::backendIdentifier);
}

QSensorBackend *RecordingBackendFactory::createBackend(QSensor *sensor)
{
    m_last = m_plugin.createBackend(sensor);
    return m_last;
}

QSensorBackend *RecordingBackendFactory::bind(QAccelerometer &sensor)
{
    // Cleared first, so that a backend noted for an earlier sensor is not taken for this one's.
    m_last = nullptr;
    sensor.setIdentifier(LinuxSysAccelerometer::backendIdentifier);
    return sensor.connectToBackend() ? m_last : nullptr;
}

QObject *pollTimerOwner(QSensorBackend *backend)
{
    return backend->findChild<ReadScheduler *>();
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linuxsensorplugin.h"

#include "linuxsysaccelerometer.h"
#include "qtcompat.h"

#include <QSensorManager>

LinuxSensorPlugin::~LinuxSensorPlugin() = default;

void LinuxSensorPlugin::registerSensors()
{
    // Without a sample file there is nothing to offer; whether the file is usable shows at start.
    if (QString::fromLatin1(qgetenv("QT_ACCEL_FILEPATH")).isEmpty())
        return;

    const QByteArray type(accelerometerType());
    const QByteArray identifier(LinuxSysAccelerometer::backendIdentifier);
    if (!QSensorManager::isBackendRegistered(type, identifier))
        QSensorManager::registerBackend(type, identifier, this);
}

QSensorBackend *LinuxSensorPlugin::createBackend(QSensor *sensor)
{
    if (sensor->identifier() == QByteArray(LinuxSysAccelerometer::backendIdentifier))
        return new LinuxSysAccelerometer(sensor);
    return nullptr;
}

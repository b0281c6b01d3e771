// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef LINUXSENSORPLUGIN_H
#define LINUXSENSORPLUGIN_H

#include "sensorplugininterfaceiid.h"

#include <QObject>
#include <QSensorBackendFactory>
#include <QSensorPluginInterface>

// Offers the Linux accelerometer backend to Qt Sensors: registerSensors() registers this object as
// the factory when a sample path is configured, and createBackend() builds the backend for its own
// identifier or returns null.
class LinuxSensorPlugin : public QObject,
                          public QSensorPluginInterface,
                          public QSensorBackendFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SENSOR_PLUGIN_INTERFACE_IID FILE "linuxsensorplugin.json")
    Q_INTERFACES(QSensorPluginInterface)

public:
    ~LinuxSensorPlugin() override;

    void registerSensors() override;
    QSensorBackend *createBackend(QSensor *sensor) override;
};

#endif

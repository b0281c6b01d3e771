// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ORDINARYUSER_H
#define ORDINARYUSER_H

#include <QSensor>
#include <QString>

#include <sys/fsuid.h>
#include <unistd.h>

// Starts the sensor with the file access of an ordinary user, for this thread alone: root reads
// any file.
inline bool startAsOrdinaryUser(QSensor &sensor)
{
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        setfsuid(65534);
    const bool started = sensor.start();
    if (asRoot)
        setfsuid(0);
    return started;
}

// The command before another that runs it with the file access of an ordinary user: root's
// ignores a file's permissions. Empty where this program is not root.
inline QString asOrdinaryUserCommand()
{
    return geteuid() == 0
        ? QStringLiteral("setpriv --inh-caps=-dac_override --bounding-set=-dac_override --")
        : QString();
}

#endif

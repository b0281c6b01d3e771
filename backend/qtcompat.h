// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef QTCOMPAT_H
#define QTCOMPAT_H

// What differs between the Qt majors this code builds against, in one place.

#include <QAccelerometer>
#include <QString>
#include <QtGlobal>

// The framework's type key for accelerometers, renamed in Qt 6.
inline const char *accelerometerType()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QAccelerometer::sensorType;
#else
    return QAccelerometer::type;
#endif
}

// Part of a string, without a copy. Qt 6 has no QStringRef, and Qt 5's QStringView converts
// numbers only from 5.15 on.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using SubString = QStringView;
inline SubString subString(const QString &text, qsizetype start, qsizetype length = -1)
{
    return QStringView(text).mid(start, length);
}
#else
using SubString = QStringRef;
inline SubString subString(const QString &text, int start, int length = -1)
{
    return text.midRef(start, length);
}
#endif

#endif

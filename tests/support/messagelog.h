// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef MESSAGELOG_H
#define MESSAGELOG_H

#include <QStringList>
#include <QtGlobal>

// Collects every message logged while it lives, so that a test can assert the exact set.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    QStringList messages() const { return m_messages; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList m_messages;
    QtMessageHandler m_previous;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "messagelog.h"

namespace {
MessageLog *current = nullptr;
}

MessageLog::MessageLog()
{
    // record() dereferences current unchecked, so it is set before the handler goes in and cleared
    // only after the previous handler is back.
    current = this;
    m_previous = qInstallMessageHandler(&MessageLog::record);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

void MessageLog::record(QtMsgType, const QMessageLogContext &, const QString &message)
{
    current->m_messages.append(message);
}

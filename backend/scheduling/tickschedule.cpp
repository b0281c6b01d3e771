// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/tickschedule.h"

void TickSchedule::advance(qint64 nowNs)
{
    m_nextNs += m_intervalNs;
    if (m_nextNs <= nowNs)
        m_nextNs += ((nowNs - m_nextNs) / m_intervalNs + 1) * m_intervalNs;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/readwarningthrottle.h"

// Counts each failure it does not warn of, so that the next warning can report the total and start
// again from zero.
ReadWarningThrottle::Decision ReadWarningThrottle::failed(qint64 nowMs)
{
    Decision decision;
    if (m_inRun) {
        ++m_untold;
        return decision;
    }
    m_inRun = true;
    decision.tellApplication = true;
    // The limit starts at the lowest value, so the very first failure warns.
    if (nowMs >= m_nextWarningMs) {
        decision.warn = true;
        decision.untold = m_untold;
        m_untold = 0;
        m_nextWarningMs = nowMs + m_intervalMs;
    } else {
        ++m_untold;
    }
    return decision;
}

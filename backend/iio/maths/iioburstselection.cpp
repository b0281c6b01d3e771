// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/maths/iioburstselection.h"

#include <algorithm>

std::vector<int> iioBurstSelection(const std::vector<quint64> &momentsUs, quint64 intervalUs,
                                   int burstSize, quint64 previousUs)
{
    std::vector<int> chosen;
    if (momentsUs.empty() || burstSize <= 0)
        return chosen;
    intervalUs = std::max<quint64>(1, intervalUs);
    const quint64 newestUs = momentsUs.back();
    // Each interval begins a quarter early: a scan a little early or late against the newest
    // stays in its own.
    const quint64 earlyUs = intervalUs / 4;
    quint64 lastInterval = 0;
    for (int i = int(momentsUs.size()) - 1; i >= 0 && int(chosen.size()) < burstSize; --i) {
        const quint64 momentUs = momentsUs[size_t(i)];
        if (previousUs != 0 && momentUs <= previousUs + intervalUs / 2)
            break;
        const quint64 ageUs = newestUs > momentUs ? newestUs - momentUs : 0;
        const quint64 interval = (ageUs + earlyUs) / intervalUs;
        if (!chosen.empty() && interval == lastInterval)
            continue;
        chosen.push_back(i);
        lastInterval = interval;
    }
    std::reverse(chosen.begin(), chosen.end());
    return chosen;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/iiobufferreader.h"

#include "iio/iioburstselection.h"
#include "iio/iiostampcheck.h"
#include "source/sampleclock.h"

#include <algorithm>

// Room for four ticks' samples: a tick a little late loses none.
int IioBufferReader::start(const IioDevice &device, const QByteArray &node, double rate,
                           int burstSize, bool *opened)
{
    m_burstSize = std::max(1, burstSize);
    const IioBuffer::Demand demand { rate, 4 * m_burstSize / rate };
    if (const int error = m_member.joinBuffer(device, node, demand, opened))
        return error;
    takeRate(rate);
    m_lastScanUs = m_lastReadUs = sampleTimestampUs();
    m_lastBurstUs = 0;
    m_lastStampUs = 0;
    m_stampsDistrusted = false;
    return 0;
}

int IioBufferReader::changeRate(double rate)
{
    if (const int error = m_member.changeDemand({ rate, 4 * m_burstSize / rate }))
        return error;
    takeRate(rate);
    // The set-up may have started anew: no scan yet is no silence yet.
    m_lastScanUs = sampleTimestampUs();
    return 0;
}

// Ten of the device's periods, or of the ticks', and never less than a second.
void IioBufferReader::takeRate(double rate)
{
    m_intervalUs = quint64(1e6 / rate);
    const std::optional<double> frequency = m_member.samplingFrequency();
    m_frequency = frequency;
    m_noDataLimitUs
        = std::max<quint64>(1000000, quint64(10 * 1e6 / (frequency ? *frequency : rate)));
}

bool IioBufferReader::stampsOnOurClock(quint64 newestUs, quint64 nowUs,
                                       const IioSharedDevice::Member::BufferState &state) const
{
    const std::optional<double> &frequency = state.samplingFrequency;
    const double rate = frequency && *frequency > 0 ? *frequency : 1e6 / double(m_intervalUs);
    const quint64 spanUs = quint64(1e6 * std::max(1, state.length) / rate);
    return iioStampOnOurClock(newestUs, nowUs, spanUs, m_lastStampUs);
}

IioBufferReader::Outcome IioBufferReader::read(int *error)
{
    m_burst.clear();
    IioSharedDevice::Member::BufferState state;
    if ((*error = m_member.read(&m_scans, m_burstSize, &state)))
        return Outcome::Failed;
    m_frequencyJustChanged = state.samplingFrequency != m_frequency;
    m_frequency = state.samplingFrequency;
    const quint64 nowUs = sampleTimestampUs();
    const quint64 readBeforeUs = m_lastReadUs;
    m_lastReadUs = nowUs;
    if (m_scans.empty())
        return nowUs - m_lastScanUs > m_noDataLimitUs ? Outcome::Starved : Outcome::NoScans;
    m_lastScanUs = nowUs;

    m_stampsJustDistrusted = false;
    bool stamped = !m_stampsDistrusted && state.deviceTimestamps && m_scans.back().timestampNs > 0;
    if (stamped) {
        const quint64 newestUs = quint64(m_scans.back().timestampNs / 1000);
        if (stampsOnOurClock(newestUs, nowUs, state)) {
            m_lastStampUs = newestUs;
        } else {
            qWarning("Could not use the device's timestamps: not on the system's clock, "
                     "stamping readings when read");
            m_stampsDistrusted = m_stampsJustDistrusted = true;
            stamped = false;
        }
    }
    // Without the device's own times, spread evenly over the time since the read before, up to
    // this read's: in order, and never one time for all of them.
    const quint64 count = m_scans.size();
    m_momentsUs.resize(m_scans.size());
    for (quint64 i = 0; i < count; ++i) {
        const qint64 stampNs = m_scans[i].timestampNs;
        m_momentsUs[i] = stamped && stampNs > 0
            ? quint64(stampNs / 1000)
            : readBeforeUs + (nowUs - readBeforeUs) * (i + 1) / count;
    }
    m_newestStampedUs = stamped && m_scans.back().timestampNs > 0 ? m_momentsUs.back() : 0;
    if (m_burstSize == 1) {
        m_burst.push_back({ m_scans.back(), m_momentsUs.back() });
        return Outcome::Scans;
    }
    for (const int i : iioBurstSelection(m_momentsUs, m_intervalUs, m_burstSize, m_lastBurstUs))
        m_burst.push_back({ m_scans[size_t(i)], m_momentsUs[size_t(i)] });
    if (m_burst.empty())
        return Outcome::NoScans;
    m_lastBurstUs = m_burst.back().timestampUs;
    return Outcome::Scans;
}

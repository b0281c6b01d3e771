// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/sharing/iiobufferreader.h"

#include "iio/maths/iioburstselection.h"
#include "iio/maths/iiostampcheck.h"
#include "source/sampleclock.h"
#include "source/tracecategory.h"

#include <algorithm>
#include <utility>

// Room for four reads' samples, and a second at least: the kernel keeps the oldest scans when its
// buffer is full, so a read late by an application's stall (a page load, a long paint) would
// find only scans of the stall's start. Woken once a burst.
IioBuffer::Demand IioBufferReader::demandOf(double rate) const
{
    return { rate, std::max(heldSeconds, 4 * m_burstSize / rate), rate / m_burstSize, m_scanRate };
}

int IioBufferReader::start(const IioDevice &device, const QByteArray &node, double rate,
                           int burstSize, bool *opened)
{
    m_burstSize = std::max(1, burstSize);
    m_scanRate = m_slowerScanRate = 0;
    if (const int error = m_member.joinBuffer(device, node, demandOf(rate), opened))
        return error;
    takeRate(rate);
    m_lastScanUs = m_lastReadUs = sampleTimestampUs();
    m_lastBurstUs = 0;
    m_stampJudge = IioStampJudge();
    m_stampsDistrusted = false;
    m_gaveNothing = false;
    return 0;
}

// Woken at a watermark of the scans as they come: readings at the data rate the device gives.
int IioBufferReader::adoptScanRate()
{
    const double counted = std::exchange(m_slowerScanRate, 0);
    if (counted <= 0)
        return 0;
    const double before = m_scanRate;
    m_scanRate = counted;
    qCDebug(lcAccelerometer, "scans come %g times a second, slower than %g: set up for them",
            counted, before > 0 ? before : m_frequency.value_or(0));
    const int error = changeRate(m_rate);
    if (error != 0)
        m_scanRate = before;
    return error;
}

int IioBufferReader::changeRate(double rate)
{
    if (const int error = m_member.changeDemand(demandOf(rate)))
        return error;
    takeRate(rate);
    // The set-up may have started anew: no scan yet is no silence yet.
    m_lastScanUs = sampleTimestampUs();
    return 0;
}

// Ten of the device's periods, or of the reads', and never less than a second. The pace's
// tolerance stays under half the device's period, where it thins the scans to the rate; a burst
// may come a quarter early, as a tick may, and the first is due once it could be whole.
void IioBufferReader::takeRate(double rate)
{
    m_rate = rate;
    m_intervalUs = quint64(1e6 / rate);
    m_rateMeter.begin(sampleTimestampUs());
    const std::optional<double> frequency = m_member.samplingFrequency();
    m_frequency = frequency;
    const double periodUs = 1e6 / (frequency && *frequency > 0 ? *frequency : rate);
    m_noDataLimitUs = std::max<quint64>(1000000, quint64(10 * periodUs));
    const quint64 stepUs = m_intervalUs * quint64(m_burstSize);
    const quint64 toleranceUs = m_burstSize > 1 ? stepUs / 4 : quint64(0.45 * periodUs);
    qCDebug(lcAccelerometer,
            "pace: a reading or burst every %llu us, %llu us early at most; no data "
            "for %llu us is silence",
            stepUs, toleranceUs, m_noDataLimitUs);
    m_pace = IioDataRatePace(stepUs, toleranceUs);
    m_pace.begin(m_burstSize > 1 ? sampleTimestampUs() + stepUs : 0);
    m_pendingScans.clear();
    m_pendingMomentsUs.clear();
}

// Against what the buffer is set up for: a device of a known frequency that gives clearly fewer
// scans, or fewer than were counted before.
void IioBufferReader::countScans(const IioSharedDevice::Member::BufferState &state, quint64 nowUs)
{
    const std::optional<double> counted = m_rateMeter.count(state.arrived, nowUs, state.foundFull);
    const double expected = m_scanRate > 0 ? m_scanRate : state.samplingFrequency.value_or(0);
    if (counted && *counted > 0 && iioSlowerThanExpected(*counted, expected))
        m_slowerScanRate = *counted;
}

IioStampJudge::Verdict
IioBufferReader::judgeStamps(quint64 newestUs, quint64 nowUs,
                             const IioSharedDevice::Member::BufferState &state)
{
    const std::optional<double> &frequency = state.samplingFrequency;
    const double rate = frequency && *frequency > 0 ? *frequency : 1e6 / double(m_intervalUs);
    const quint64 spanUs = quint64(1e6 * std::max(1, state.length) / rate);
    return m_stampJudge.judge(newestUs, nowUs, spanUs, state.foundFull);
}

IioBufferReader::Outcome IioBufferReader::read(int *error)
{
    m_burst.clear();
    m_stampsJustDistrusted = false;
    IioSharedDevice::Member::BufferState state;
    m_gaveNothing = false;
    if ((*error = m_member.read(&m_scans, m_burstSize, &state)))
        return Outcome::Failed;
    // Another sensor of the program has the device set up anew: its quiet is not the device's.
    if (state.settingUp) {
        m_lastScanUs = sampleTimestampUs();
        return Outcome::NoScans;
    }
    m_gaveNothing = m_scans.empty();
    m_frequencyJustChanged = state.samplingFrequency != m_frequency;
    m_frequency = state.samplingFrequency;
    const quint64 nowUs = sampleTimestampUs();
    const quint64 readBeforeUs = m_lastReadUs;
    m_lastReadUs = nowUs;
    countScans(state, nowUs);
    if (m_scans.empty())
        return nowUs - m_lastScanUs > m_noDataLimitUs ? Outcome::Starved : Outcome::NoScans;
    m_lastScanUs = nowUs;

    bool stamped = !m_stampsDistrusted && state.deviceTimestamps && m_scans.back().timestampNs > 0;
    if (stamped) {
        const quint64 newestUs = quint64(m_scans.back().timestampNs / 1000);
        switch (judgeStamps(newestUs, nowUs, state)) {
        case IioStampJudge::Verdict::Trusted:
            break;
        case IioStampJudge::Verdict::Doubted:
            stamped = false;
            break;
        case IioStampJudge::Verdict::GivenUp:
            qWarning("Could not use the device's timestamps: not on the system's clock, "
                     "stamping readings when read");
            m_stampsDistrusted = m_stampsJustDistrusted = true;
            stamped = false;
            break;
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
    if (m_burstSize > 1)
        return takeBurst(state);
    // Woken more often than the rate asks, or read at a tick: the newest scan, when it is due.
    if (!m_pace.isDue(m_momentsUs.back()))
        return Outcome::NoScans;
    m_pace.taken(m_momentsUs.back());
    m_burst.push_back({ m_scans.back(), m_momentsUs.back() });
    return Outcome::Scans;
}

// Woken more often than once a burst (a node without a watermark, or that wakes at each scan it
// is given), the scans wait for the burst to be due.
IioBufferReader::Outcome
IioBufferReader::takeBurst(const IioSharedDevice::Member::BufferState &state)
{
    m_pendingScans.insert(m_pendingScans.end(), m_scans.begin(), m_scans.end());
    m_pendingMomentsUs.insert(m_pendingMomentsUs.end(), m_momentsUs.begin(), m_momentsUs.end());
    const size_t kept = size_t(2 * std::max(m_burstSize, state.length));
    if (m_pendingScans.size() > kept) {
        const std::ptrdiff_t dropped = std::ptrdiff_t(m_pendingScans.size() - kept);
        m_pendingScans.erase(m_pendingScans.begin(), m_pendingScans.begin() + dropped);
        m_pendingMomentsUs.erase(m_pendingMomentsUs.begin(), m_pendingMomentsUs.begin() + dropped);
    }
    const quint64 newestUs = m_pendingMomentsUs.back();
    if (!m_pace.isDue(newestUs))
        return Outcome::NoScans;
    m_pace.taken(newestUs);
    for (const int i :
         iioBurstSelection(m_pendingMomentsUs, m_intervalUs, m_burstSize, m_lastBurstUs))
        m_burst.push_back({ m_pendingScans[size_t(i)], m_pendingMomentsUs[size_t(i)] });
    m_pendingScans.clear();
    m_pendingMomentsUs.clear();
    if (m_burst.empty())
        return Outcome::NoScans;
    m_lastBurstUs = m_burst.back().timestampUs;
    return Outcome::Scans;
}

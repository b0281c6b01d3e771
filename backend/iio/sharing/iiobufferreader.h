// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOBUFFERREADER_H
#define IIOBUFFERREADER_H

#include "iio/maths/iiodataratepace.h"
#include "iio/maths/iioscanratemeter.h"
#include "iio/maths/iiostampcheck.h"
#include "iio/sharing/iioshareddevice.h"

#include <optional>
#include <vector>

// A device's samples as one sensor's read takes them from the device's buffer, shared: the newest
// scan, or a burst of scans at the data rate each with its moment, and whether the buffer went
// quiet for too long. Read when its node wakes it (wakeDescriptor()), as the device's watermark
// has it: once a burst, or about once an interval; woken more often (a device without a
// watermark, or shared with a faster sensor), it keeps to the data rate, and a burst's scans
// until the burst is due. Owned by its source, on the thread that reads it.
class IioBufferReader
{
public:
    // The scans a buffer keeps at least, in seconds of them: room for an application's stall.
    static constexpr double heldSeconds = 1;

    // A scan and when the device sampled it, in microseconds of the raw monotonic clock.
    struct TimedScan
    {
        IioBuffer::Scan scan;
        quint64 timestampUs;
    };

    enum class Outcome {
        Scans,
        NoScans,
        // No scan for noDataLimitUs(): a trigger that never fires, or a device that sent only at
        // the start.
        Starved,
        Failed,
    };

    // Joins the device's buffer for a tick every 1 / `rate` s, or with `burstSize` above 1 for
    // bursts of that many samples at that rate, a burst a tick: 0, or the errno of the failure. A
    // failure to open the node has *opened false.
    int start(const IioDevice &device, const QByteArray &node, double rate, int burstSize,
              bool *opened);
    // From now on a tick every 1 / `rate` s: 0, or the errno of a failure, the buffer then as it
    // was.
    int changeRate(double rate);
    void stop() { m_member.leave(); }
    bool isRunning() const { return m_member.isJoined(); }
    // The device's stamps, unless they turned out not to be on the raw monotonic clock.
    bool hasDeviceTimestamps() const
    {
        return !m_stampsDistrusted && m_member.hasDeviceTimestamps();
    }
    // Whether the scans, counted over the last second, came clearly slower than the device's
    // frequency says (or than they were counted before): adoptScanRate() then sets the buffer up
    // for them, where reads may block.
    bool scansSlowerThanExpected() const { return m_slowerScanRate > 0; }
    // 0, or the errno of a failure, the buffer then as it was.
    int adoptScanRate();
    // Whether the last read took nothing off the node: a node that stays readable without scans
    // must not be read again at once.
    bool lastReadGaveNothing() const { return m_gaveNothing; }
    // Whether the last read found the device's stamps on another clock, for the first time.
    bool stampsJustDistrusted() const { return m_stampsJustDistrusted; }
    std::optional<double> samplingFrequency() const { return m_member.samplingFrequency(); }
    // Readable when scans wait; -1 while stopped.
    int wakeDescriptor() const { return m_member.wakeDescriptor(); }
    // Whether the last read found the device at another frequency than the read before, as
    // another sensor of the program set it.
    bool frequencyJustChanged() const { return m_frequencyJustChanged; }
    quint64 noDataLimitUs() const { return m_noDataLimitUs; }
    // How long its node may stay quiet before a read looks whether the device went silent: the
    // no-data limit, and the time a wake's scans take to gather.
    quint64 quietLimitUs() const { return m_noDataLimitUs + m_intervalUs * quint64(m_burstSize); }

    // What waits; with an error on Failed.
    Outcome read(int *error);
    // After Scans: the newest, with the device's moment where it stamps its scans (else 0), and
    // those of a burst before it, oldest first, each with its moment.
    const IioBuffer::Scan &newest() const { return m_burst.back().scan; }
    quint64 newestTimestampUs() const { return m_newestStampedUs; }
    int earlierCount() const { return int(m_burst.size()) - 1; }
    const TimedScan &earlier(int i) const { return m_burst[size_t(i)]; }

private:
    IioBuffer::Demand demandOf(double rate) const;
    void takeRate(double rate);
    Outcome takeBurst(const IioSharedDevice::Member::BufferState &state);
    void countScans(const IioSharedDevice::Member::BufferState &state, quint64 nowUs);
    IioStampJudge::Verdict judgeStamps(quint64 newestUs, quint64 nowUs,
                                       const IioSharedDevice::Member::BufferState &state);

    IioSharedDevice::Member m_member;
    int m_burstSize = 1;
    quint64 m_intervalUs = 0;
    std::vector<IioBuffer::Scan> m_scans;
    std::vector<quint64> m_momentsUs;
    std::vector<TimedScan> m_burst;
    // A burst's scans, kept until it is due; with the moment each was sampled.
    std::vector<IioBuffer::Scan> m_pendingScans;
    std::vector<quint64> m_pendingMomentsUs;
    IioDataRatePace m_pace;
    quint64 m_newestStampedUs = 0;
    // The moment of the newest scan of the burst before.
    quint64 m_lastBurstUs = 0;
    // Without a scan since then, the buffer is given up in time.
    quint64 m_lastScanUs = 0;
    // The last read: the scans of this one came since.
    quint64 m_lastReadUs = 0;
    quint64 m_noDataLimitUs = 0;
    IioStampJudge m_stampJudge;
    IioScanRateMeter m_rateMeter;
    // What the buffer is set up for; the scans counted, where they came slower than that.
    double m_rate = 0;
    double m_scanRate = 0;
    double m_slowerScanRate = 0;
    bool m_gaveNothing = false;
    bool m_stampsDistrusted = false;
    bool m_stampsJustDistrusted = false;
    std::optional<double> m_frequency;
    bool m_frequencyJustChanged = false;
};

#endif

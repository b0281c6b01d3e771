// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSTAMPCHECK_H
#define IIOSTAMPCHECK_H

#include <QtGlobal>

// Whether a scan's stamp can be the chip's moment on the clock the read was timed with: not after
// the read, not longer before it than the buffer holds scans (`spanUs`), and not before the
// newest stamp of the read before. A device that stamps with a clock of its own, as the sensor
// hub behind hid-sensor-accel-3d does whatever current_timestamp_clock says, fails it. In
// microseconds.
constexpr bool iioStampOnOurClock(quint64 stampUs, quint64 readUs, quint64 spanUs,
                                  quint64 stampBeforeUs)
{
    return stampUs <= readUs && readUs - stampUs <= spanUs && stampUs >= stampBeforeUs;
}

// The device's stamps judged read by read, each read's newest stamp against iioStampOnOurClock():
// they are given up only after `readsToGiveUp` reads in a row found them off the clock, each with a
// newest scan of its own (a read that brought none new says nothing new). A read that found the
// buffer full is not judged against its span: the kernel drops the scans that come while it is
// full, so its newest may be as old as the stall that filled it. A value, on the thread that reads.
class IioStampJudge
{
public:
    enum class Verdict {
        // This read's stamps are the scans' moments.
        Trusted,
        // Not now: this read's scans are stamped when read.
        Doubted,
        // Off the clock for good, told once: from now on every read is Doubted.
        GivenUp,
    };

    static constexpr int readsToGiveUp = 3;

    Verdict judge(quint64 stampUs, quint64 readUs, quint64 spanUs, bool bufferFull)
    {
        if (m_givenUp)
            return Verdict::Doubted;
        const bool fresh = stampUs != m_judgedUs;
        m_judgedUs = stampUs;
        const quint64 allowedUs = bufferFull ? readUs : spanUs;
        if (iioStampOnOurClock(stampUs, readUs, allowedUs, m_trustedUs)) {
            m_trustedUs = stampUs;
            m_failures = 0;
            return Verdict::Trusted;
        }
        if (fresh && ++m_failures >= readsToGiveUp) {
            m_givenUp = true;
            return Verdict::GivenUp;
        }
        return Verdict::Doubted;
    }
    bool hasGivenUp() const { return m_givenUp; }

private:
    // The newest stamp trusted, and the newest judged.
    quint64 m_trustedUs = 0;
    quint64 m_judgedUs = 0;
    int m_failures = 0;
    bool m_givenUp = false;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ACCELERATIONSOURCE_H
#define ACCELERATIONSOURCE_H

#include "values/accelerationsample.h"
#include "watching/pathfollower.h"

#include <QByteArray>
#include <QMutex>
#include <QVector>

#include <atomic>
#include <cerrno>

// What one tick got from a source: how it went, and with Values the samples it read.
// A value, made on the thread that read and handed to the sensor's.
struct Acquisition
{
    enum class Outcome {
        Values,
        // Nothing new, or nothing usable: the reading stays as it was.
        Nothing,
        // The read failed with `error`.
        Failed,
        // What the source reads once before its first values failed with `error`; its
        // openFailure() says what.
        PreparingFailed,
        // The read going on has not returned for a long while: told once, with ETIMEDOUT, for
        // a source read on a thread of its own.
        NoAnswer,
    };

    Outcome outcome = Outcome::Nothing;
    int error = 0;
    // With Values, the newest sample.
    AccelerationSample sample;
    // When the read completed, on the clock samples are stamped with.
    quint64 completedUs = 0;
    // With Values from a source that delivers bursts, the samples before the newest, oldest
    // first.
    QVector<AccelerationSample> earlier;
    // Set with the first acquisition after the source came to read its input another way: its
    // readingMethod() says how, and `deliversBursts` whether its reads give bursts from then on.
    bool readingMethodChanged = false;
    bool deliversBursts = false;
    // The start of a line that gave no sample, or a field that was no number, as
    // SampleLineParser::quotedStart() gives it; empty when the read had none.
    QByteArray unreadableLine;
    // Set when the path was looked up before the read.
    bool lookedUp = false;
    // Set by a reading thread that ended because the source's reads no longer block: after
    // preparing it, or after a read that changed how it reads (a device that got its buffer
    // back). The source is the sensor's thread's again.
    bool handedBack = false;
    PathFollower::Route route;
};

// A device without data for now, or a read interrupted: not a failure.
inline bool isNoDataYet(int error)
{
    return error == EAGAIN || error == EINTR;
}

// The sensor's dynamic property that tells how its source reads its input, for tools that show it.
constexpr char readingMethodProperty[] = "readingMethod";

// Where a sensor's acceleration comes from: one kind of input behind the path the environment
// names. Not thread-safe: used by one thread at a time, the sensor's or its reading thread.
class AccelerationSource
{
public:
    explicit AccelerationSource(const QByteArray &path)
        : m_path(path)
    { }
    virtual ~AccelerationSource() = default;
    AccelerationSource(const AccelerationSource &) = delete;
    AccelerationSource &operator=(const AccelerationSource &) = delete;

    const QByteArray &path() const { return m_path; }

    // 0, or the errno of the failure; openFailure() is then the warning's text.
    virtual int open() = 0;
    // What the source reads once, after open() and before its first values; it may take as long
    // as a read. 0, or the errno of the failure, as open().
    virtual int prepare() { return 0; }
    virtual QByteArray openFailure() const { return QByteArrayLiteral("Could not open file"); }
    // Whether a read may take long: a device's, or a file that is not on a local disk or in
    // memory. Known once open.
    virtual bool readsMayBlock() const = 0;

    // What tells of a change: the path's route, and the files beneath it that the source keeps
    // open. Asked on the thread that reads the source: it reads what the source has open, which
    // a look-up there may replace. A reading thread hands it back with its result.
    PathFollower::Route route() const;
    // Where a read happens: where it may block (a reading thread), or where it must not (the
    // sensor's thread). There, work that may block is left for a read where it may: setUpDue().
    enum class Place {
        MayBlock,
        MustNotBlock,
    };
    // One tick: looks the path up first when asked to, and opens what it names now if that is
    // another file than the one open; then reads.
    Acquisition acquire(bool lookUp, Place place);
    // Whether a read where reads must not block found work it left for one where they may: a
    // device to set up anew for a new rate or a replacement, settings to read again, a buffer to
    // give up. Asked on the thread that reads.
    virtual bool setUpDue() const { return false; }
    // Tells of a change of the way it reads with this acquisition, once.
    void noteReadingMethod(Acquisition *acquisition)
    {
        if (!m_readingMethodChanged)
            return;
        acquisition->readingMethodChanged = true;
        acquisition->deliversBursts = m_deliversBursts;
        m_readingMethodChanged = false;
    }
    // How the source reads its input, in a few words; empty where there is only one way. Safe on
    // any thread.
    QByteArray readingMethod() const;
    // What it reads now, in a few words, where that changed since it started ("bmc150_accel
    // (iio:device1)" after a re-plug); empty otherwise. Safe on any thread.
    QString described() const;
    // From the next read on, reads every `intervalMs`: what the source sets up for its rate (a
    // device's sampling frequency) follows. Safe on any thread; taken up on the one that reads.
    void requestInterval(int intervalMs) { m_requestedIntervalMs.store(intervalMs); }
    // Whether its reads give bursts of samples now; a source may stop giving them, as a device
    // that reads its attributes instead of its buffer. Asked before its reads start; afterwards
    // an acquisition tells, as it may change on the thread that reads.
    bool deliversBursts() const { return m_deliversBursts; }

    // For a source read as soon as it has values: a descriptor that becomes readable then, and
    // after how long without a wake it must be read, to find it gone quiet. A source read at
    // ticks has none (-1). It may change with any read: asked after each, on the thread that
    // reads.
    struct Wake
    {
        int descriptor = -1;
        int watchMs = 0;
        // Set after a read that found nothing: a descriptor that stays readable without anything
        // to read would wake the thread without end. The source is read at ticks until a read
        // finds something; its reads still never wait.
        bool atTicksForNow = false;

        bool wakes() const { return descriptor >= 0 && !atTicksForNow; }
    };
    virtual Wake wake() const { return {}; }

protected:
    // *sampledUs is left 0 unless the device says when it sampled the values.
    virtual Acquisition::Outcome read(AccelerationValues *values, quint64 *sampledUs, int *error)
        = 0;
    // The values turned by the device's own mount matrix; as they are without one.
    virtual AccelerationValues turned(const AccelerationValues &values) const { return values; }
    virtual AccelerationValues countSize() const = 0;
    // After a read with Values, those the device kept before them, for a burst: their values as
    // read and their timestamps. Asked only of a source that delivers bursts.
    virtual QVector<AccelerationSample> earlierSamples() const
    {
        return QVector<AccelerationSample>();
    }
    void setDeliversBursts(bool bursts) { m_deliversBursts = bursts; }
    // On the thread that reads, before the read after requestInterval(); where reads must not
    // block, only while no set-up is due.
    virtual void changeInterval(int intervalMs) { Q_UNUSED(intervalMs); }
    bool intervalRequested() const { return m_requestedIntervalMs.load() != 0; }
    // Whether the read under way may block: set up what it needs, or only note it.
    bool mayBlock() const { return m_place == Place::MayBlock; }
    // Before a read where reads may block: what a read where they must not left for it.
    virtual void setUpWhatIsDue() { }
    // For the acquisition of this read.
    void setUnreadableLine(const QByteArray &line) { m_unreadableLine = line; }
    // What a read that returned -1 means, its errno kept in *error.
    static Acquisition::Outcome failedRead(int *error);
    virtual void reopenIfReplaced() = 0;
    // For a source that has several ways to read its input.
    void setReadingMethod(const QByteArray &method);
    void setDescribed(const QString &described);
    // The entries of the files the source keeps open beneath a path that names a folder.
    virtual QList<PathFollower::Entry> entriesBeneath() const { return {}; }

private:
    const QByteArray m_path;
    // Set on the thread that reads, read on the sensor's.
    mutable QMutex m_readingMethodMutex;
    QByteArray m_readingMethod;
    QString m_described;
    bool m_readingMethodChanged = false;
    bool m_deliversBursts = false;
    QByteArray m_unreadableLine;
    std::atomic<int> m_requestedIntervalMs { 0 };
    Place m_place = Place::MayBlock;
};

#endif

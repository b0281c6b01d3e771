// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "source/accelerationsource.h"

#include "source/sampleclock.h"

#include <utility>

// Runs one tick of a source: acquire() does the set-up and rate change that may happen now, looks
// the path up if asked, then reads and fills in the sample. Subclasses supply the device work
// through virtual hooks. The mutex guards only the two descriptive texts, which other threads may
// ask for.
Acquisition::Outcome AccelerationSource::failedRead(int *error)
{
    *error = errno;
    return isNoDataYet(*error) ? Acquisition::Outcome::Nothing : Acquisition::Outcome::Failed;
}

PathFollower::Route AccelerationSource::route() const
{
    PathFollower::Route route = PathFollower::routeOf(m_path);
    if (route.namesSomething)
        route.entries += entriesBeneath();
    return route;
}

Acquisition AccelerationSource::acquire(bool lookUp, Place place)
{
    m_place = place;
    if (mayBlock())
        setUpWhatIsDue();
    // Where reads must not block, a requested interval stays pending while set-up is due. The
    // exchange takes it in one step, so a request stored meanwhile waits for the next tick; 0
    // means none.
    if (mayBlock() || !setUpDue()) {
        if (const int intervalMs = m_requestedIntervalMs.exchange(0))
            changeInterval(intervalMs);
    }
    Acquisition acquisition;
    if (lookUp) {
        acquisition.lookedUp = true;
        // Taken before reopening, so its entries are those of the files open until now.
        acquisition.route = route();
        if (acquisition.route.namesSomething)
            reopenIfReplaced();
    }
    quint64 sampledUs = 0;
    AccelerationSample &sample = acquisition.sample;
    acquisition.outcome = read(&sample.asRead, &sampledUs, &acquisition.error);
    acquisition.unreadableLine = std::move(m_unreadableLine);
    m_unreadableLine.clear();
    acquisition.completedUs = sampleTimestampUs();
    // With no device time (0), the completion time stands in: sampledUs 0 and completedUs 5000
    // give 5000.
    sample.timestampUs = sampledUs != 0 ? sampledUs : acquisition.completedUs;
    if (acquisition.outcome == Acquisition::Outcome::Values) {
        sample.values = turned(sample.asRead);
        sample.countSize = countSize();
        if (m_deliversBursts) {
            acquisition.earlier = earlierSamples();
            // Earlier samples keep their own timestamps and share the newest one's count size.
            for (AccelerationSample &earlier : acquisition.earlier) {
                earlier.values = turned(earlier.asRead);
                earlier.countSize = sample.countSize;
            }
        }
    }
    noteReadingMethod(&acquisition);
    return acquisition;
}

void AccelerationSource::setReadingMethod(const QByteArray &method)
{
    const QMutexLocker locker(&m_readingMethodMutex);
    m_readingMethod = method;
    // Set even when the text is the same; noteReadingMethod() clears it.
    m_readingMethodChanged = true;
}

QByteArray AccelerationSource::readingMethod() const
{
    const QMutexLocker locker(&m_readingMethodMutex);
    return m_readingMethod;
}

void AccelerationSource::setDescribed(const QString &described)
{
    const QMutexLocker locker(&m_readingMethodMutex);
    m_described = described;
}

QString AccelerationSource::described() const
{
    const QMutexLocker locker(&m_readingMethodMutex);
    return m_described;
}

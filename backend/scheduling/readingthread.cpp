// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/readingthread.h"

#include "scheduling/tickschedule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <utility>

struct ReadingThread::Shared
{
    QMutex mutex;
    // Woken only to end: the ticks are its timeouts.
    QWaitCondition wake;
    std::shared_ptr<AccelerationSource> source;
    QObject *receiver = nullptr;
    bool lookUp = false;
    bool busy = false;
    bool hasResult = false;
    bool quit = false;
    // A new interval, for the schedule from now on; 0 for none.
    qint64 newIntervalNs = 0;
    QElapsedTimer busySince;
    Acquisition result;
};

namespace {

qint64 nowNs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

void post(const std::shared_ptr<ReadingThread::Shared> &shared, const Acquisition &acquisition)
{
    shared->result = acquisition;
    shared->hasResult = true;
    // Under the lock: the receiver is only ever cleared under it, before it goes.
    QCoreApplication::postEvent(shared->receiver, new QEvent(ReadingThread::finishedEventType()));
}

// Until the tick, or until told to quit or of a new interval; false for quitting.
bool sleepUntil(const std::shared_ptr<ReadingThread::Shared> &shared, qint64 tickNs)
{
    QDeadlineTimer deadline(Qt::PreciseTimer);
    deadline.setPreciseDeadline(0, tickNs, Qt::PreciseTimer);
    while (!shared->quit && shared->newIntervalNs == 0 && !deadline.hasExpired())
        shared->wake.wait(&shared->mutex, deadline);
    return !shared->quit;
}

void readAtEachTick(const std::shared_ptr<ReadingThread::Shared> &shared, TickSchedule schedule,
                    ReadingThread::Task task)
{
    QMutexLocker locker(&shared->mutex);
    if (task == ReadingThread::Task::Prepare) {
        locker.unlock();
        Acquisition prepared;
        prepared.error = shared->source->prepare();
        locker.relock();
        shared->busy = false;
        if (shared->quit)
            return;
        if (prepared.error != 0) {
            prepared.outcome = Acquisition::Outcome::PreparingFailed;
            post(shared, prepared);
            return;
        }
        // A device's buffer, say, once set up: read where a local file is.
        if (!shared->source->readsMayBlock()) {
            prepared.handedBack = true;
            shared->source->noteReadingMethod(&prepared);
            post(shared, prepared);
            return;
        }
        // Reading another way than it began, as a device that fell back to its attributes: told
        // before the first tick, which the sensor may then move (a burst's time is no tick's).
        shared->source->noteReadingMethod(&prepared);
        if (prepared.readingMethodChanged)
            post(shared, prepared);
        // However long preparing took, the reads keep to the ticks' slots.
        if (schedule.nextNs() <= nowNs())
            schedule.advance(nowNs());
    }
    while (sleepUntil(shared, schedule.nextNs())) {
        if (const qint64 intervalNs = std::exchange(shared->newIntervalNs, 0)) {
            schedule = TickSchedule(nowNs() + intervalNs, intervalNs);
            continue;
        }
        // Until the sensor's thread has taken the last result, as while a read is going: a
        // later one must not overwrite it, nor pile up behind it.
        if (shared->hasResult) {
            schedule.advance(nowNs());
            continue;
        }
        const bool lookUp = std::exchange(shared->lookUp, false);
        shared->busy = true;
        shared->busySince.start();
        locker.unlock();
        Acquisition acquisition
            = shared->source->acquire(lookUp, AccelerationSource::Place::MayBlock);
        locker.relock();
        shared->busy = false;
        if (shared->quit)
            return;
        // Set up as a read on the sensor's thread asked, or reading another way now that never
        // blocks, as a device that got its buffer back after a re-plug: the sensor's thread's
        // again, as after preparing.
        acquisition.handedBack
            = (task == ReadingThread::Task::SetUp || acquisition.readingMethodChanged)
            && !shared->source->readsMayBlock() && !shared->source->setUpDue();
        post(shared, acquisition);
        if (acquisition.handedBack)
            return;
        schedule.advance(nowNs());
    }
}

} // namespace

ReadingThread::ReadingThread(std::shared_ptr<AccelerationSource> source, QObject *receiver,
                             int intervalMs, Task task)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->source = std::move(source);
    m_shared->receiver = receiver;
    // Preparing is a read like any other: one that hangs is told of.
    if (task == Task::Prepare) {
        m_shared->busy = true;
        m_shared->busySince.start();
    }
    const qint64 intervalNs = qint64(intervalMs) * 1000 * 1000;
    const TickSchedule schedule(nowNs() + (task == Task::SetUp ? 0 : intervalNs), intervalNs);
    const std::shared_ptr<Shared> shared = m_shared;
    m_thread
        = QThread::create([shared, schedule, task] { readAtEachTick(shared, schedule, task); });
    m_thread->setObjectName(QStringLiteral("accelerometer reader"));
    m_thread->start();
}

ReadingThread::~ReadingThread()
{
    // A read that hangs leaves the thread running; it ends, and goes, whenever the read returns.
    // Until then it holds the source, and so its file.
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    bool busy;
    {
        const QMutexLocker locker(&m_shared->mutex);
        m_shared->quit = true;
        m_shared->receiver = nullptr;
        busy = m_shared->busy;
        m_shared->wake.wakeAll();
    }
    if (!busy && m_thread->wait(1000))
        delete m_thread;
}

QEvent::Type ReadingThread::finishedEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ReadingThread::requestLookUp()
{
    const QMutexLocker locker(&m_shared->mutex);
    m_shared->lookUp = true;
}

void ReadingThread::setInterval(int intervalMs)
{
    const QMutexLocker locker(&m_shared->mutex);
    m_shared->newIntervalNs = qint64(std::max(1, intervalMs)) * 1000 * 1000;
    m_shared->wake.wakeAll();
}

bool ReadingThread::takeResult(Acquisition *acquisition)
{
    const QMutexLocker locker(&m_shared->mutex);
    if (!m_shared->hasResult)
        return false;
    m_shared->hasResult = false;
    *acquisition = m_shared->result;
    return true;
}

qint64 ReadingThread::busyMs() const
{
    const QMutexLocker locker(&m_shared->mutex);
    return m_shared->busy ? m_shared->busySince.elapsed() : 0;
}

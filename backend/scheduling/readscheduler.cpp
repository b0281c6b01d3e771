// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/readscheduler.h"

#include "scheduling/polltimergroup.h"
#include "scheduling/readingthread.h"
#include "source/sampleclock.h"
#include "source/tracecategory.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace {

const char *describe(ReadScheduler::Mode mode)
{
    switch (mode) {
    case ReadScheduler::Mode::Stopped:
        return "stopped";
    case ReadScheduler::Mode::Inline:
        return "read at ticks";
    case ReadScheduler::Mode::Woken:
        return "read as its descriptor wakes";
    case ReadScheduler::Mode::Threaded:
        return "read on a reading thread";
    }
    return "";
}

} // namespace

ReadScheduler::ReadScheduler(QObject *parent, std::function<void(const Acquisition &)> resultTaken)
    : QObject(parent)
    , m_resultTaken(std::move(resultTaken))
{
    // A reading thread keeps its own time: it is told of a change at once.
    m_pathFollower.setWhenChanged([this] { requestThreadedLookUpIfDue(); });
}

ReadScheduler::~ReadScheduler()
{
    stop();
}

void ReadScheduler::followRoute(const PathFollower::Route &route)
{
    m_pathFollower.follow(route, true);
}

// Called stopped; the route followed before the source opened stays watched.
bool ReadScheduler::start(std::shared_ptr<AccelerationSource> source, int intervalMs)
{
    // A timer Qt would refuse is refused here, so that the caller's warning is the only one.
    if (intervalMs <= 0) {
        m_pathFollower.unwatch();
        return false;
    }
    // Inline, the sensor's timer ticks the reads; on a reading thread, it checks that they answer.
    const bool threaded = source && source->readsMayBlock();
    if (threaded)
        m_hungReadCheck.start(hungReadSeconds * 1000, Qt::CoarseTimer, this);
    else
        m_pollTimerId = startTimer(intervalMs, Qt::CoarseTimer);
    // A source woken by its descriptor gives this timer up for its watch (readInline()).
    if (!m_hungReadCheck.isActive() && m_pollTimerId == 0) {
        m_pathFollower.unwatch();
        return false;
    }
    m_source = std::move(source);
    m_intervalMs = intervalMs;
    m_readFailing = false;
    m_hungReadTold = false;
    if (threaded)
        readOnThread(ReadingThread::Task::Prepare);
    else
        readInline();
    return true;
}

void ReadScheduler::stop()
{
    // Before the source goes: its descriptor closes with it.
    stopWake();
    stopPollTimer();
    m_hungReadCheck.stop();
    m_readingThread.reset();
    setMode(Mode::Stopped);
    m_source.reset();
    m_pathFollower.unwatch();
}

bool ReadScheduler::setInterval(int intervalMs)
{
    if (intervalMs <= 0)
        return false;
    if (!isRunning() || intervalMs == m_intervalMs)
        return true;
    if (m_mode == Mode::Threaded) {
        m_intervalMs = intervalMs;
        m_readingThread->setInterval(intervalMs);
        return true;
    }
    // The source takes the rate up at its next read, and its watch with it.
    if (m_mode == Mode::Woken) {
        m_intervalMs = intervalMs;
        return true;
    }
    const int restarted = startTimer(intervalMs, Qt::CoarseTimer);
    if (restarted == 0)
        return false;
    stopPollTimer();
    m_pollTimerId = restarted;
    m_intervalMs = intervalMs;
    PollTimerGroup::join(this, m_intervalMs);
    return true;
}

void ReadScheduler::readOnThread(ReadingThread::Task task)
{
    stopWake();
    setMode(Mode::Threaded);
    m_readingThread = std::make_unique<ReadingThread>(m_source, this, m_intervalMs, task);
    m_watchAnewAfterLookUp = false;
    requestThreadedLookUpIfDue();
}

// The sensor's own timer keeps the time, with the others of its thread; unless the source wakes
// the thread itself.
void ReadScheduler::readInline()
{
    m_readingThread.reset();
    m_hungReadCheck.stop();
    const AccelerationSource::Wake wake = m_source ? m_source->wake() : AccelerationSource::Wake();
    if (wake.descriptor >= 0)
        readWhenWoken(wake);
    else
        readAtTicks();
}

void ReadScheduler::readAtTicks()
{
    stopWake();
    setMode(Mode::Inline);
    if (m_pollTimerId == 0)
        m_pollTimerId = startTimer(m_intervalMs, Qt::CoarseTimer);
    PollTimerGroup::join(this, m_intervalMs);
}

// Qt lets one notifier a thread watch a descriptor: the source gives each sensor its own.
void ReadScheduler::readWhenWoken(const AccelerationSource::Wake &wake)
{
    setMode(Mode::Woken);
    stopPollTimer();
    if (!m_wakeNotifier || m_wakeNotifier->socket() != wake.descriptor) {
        // A child, so that it moves with the scheduler to another thread.
        m_wakeNotifier
            = std::make_unique<QSocketNotifier>(wake.descriptor, QSocketNotifier::Read, this);
        connect(m_wakeNotifier.get(), &QSocketNotifier::activated, this, [this] {
            m_lastWakeUs = sampleTimestampUs();
            readNow();
        });
    }
    const int watchMs = std::max(1, wake.watchMs);
    if (!m_quietWatch.isActive() || watchMs != m_quietWatchMs) {
        m_lastWakeUs = sampleTimestampUs();
        m_quietWatch.start(watchMs, Qt::CoarseTimer, this);
        m_quietWatchMs = watchMs;
    }
}

void ReadScheduler::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    qCDebug(lcAccelerometer, "%s: %s, was %s", m_source ? m_source->path().constData() : "",
            describe(mode), describe(m_mode));
    m_mode = mode;
}

void ReadScheduler::stopWake()
{
    m_wakeNotifier.reset();
    m_quietWatch.stop();
}

// Its timer is not started anew at each wake, which would cost each reading: it looks at the
// last wake when it fires, and waits for the rest. A coarse timer may fire a twentieth early.
void ReadScheduler::watchQuiet()
{
    const quint64 watchUs = quint64(m_quietWatchMs) * 1000;
    const quint64 quietUs = sampleTimestampUs() - m_lastWakeUs;
    if (quietUs + watchUs / 20 < watchUs) {
        m_quietWatch.start(int((watchUs - quietUs) / 1000) + 1, Qt::CoarseTimer, this);
        return;
    }
    m_lastWakeUs = sampleTimestampUs();
    m_quietWatch.start(m_quietWatchMs, Qt::CoarseTimer, this);
    readNow();
}

// After each read on the sensor's thread: a source may come to be read another way, as a device
// that gave up its buffer. While its reads fail, it is read at ticks: a descriptor that fails
// stays readable, and would wake the thread without end.
void ReadScheduler::followWake(bool failed)
{
    if (m_mode != Mode::Inline && m_mode != Mode::Woken)
        return;
    const AccelerationSource::Wake wake = m_source->wake();
    if (wake.descriptor >= 0 && !failed) {
        readWhenWoken(wake);
    } else if (m_mode == Mode::Woken) {
        readAtTicks();
    }
}

void ReadScheduler::stopPollTimer()
{
    if (m_pollTimerId == 0)
        return;
    PollTimerGroup::leave(this);
    killTimer(m_pollTimerId);
    m_pollTimerId = 0;
}

// The new one first: the timer never stops in between.
void ReadScheduler::restartPollTimer()
{
    const int restarted = startTimer(m_intervalMs, Qt::CoarseTimer);
    if (restarted == 0)
        return;
    killTimer(m_pollTimerId);
    m_pollTimerId = restarted;
}

bool ReadScheduler::event(QEvent *event)
{
    if (event->type() == ReadingThread::finishedEventType()) {
        takeThreadedResult();
        return true;
    }
    if (event->type() == QEvent::ThreadChange)
        leaveThread();
    return QObject::event(event);
}

void ReadScheduler::timerEvent(QTimerEvent *event)
{
    if (m_hungReadCheck.isActive() && event->timerId() == m_hungReadCheck.timerId()) {
        checkForHungRead();
    } else if (m_quietWatch.isActive() && event->timerId() == m_quietWatch.timerId()) {
        watchQuiet();
    } else if (m_mode == Mode::Inline) {
        readNow();
    }
}

// While the path names nothing or reads fail, every tick looks again: sysfs and procfs accept
// watches but never send a word.
bool ReadScheduler::lookUpDue() const
{
    return m_readFailing || m_pathFollower.lookUpDue();
}

// Work that may block, which a read here left or was asked for since (a device's new rate), is
// done on a reading thread, which hands the source back once it is.
void ReadScheduler::setUpOnThread()
{
    stopPollTimer();
    m_hungReadCheck.start(hungReadSeconds * 1000, Qt::CoarseTimer, this);
    readOnThread(ReadingThread::Task::SetUp);
}

void ReadScheduler::readNow()
{
    if (!m_source)
        return;
    if (m_source->setUpDue()) {
        setUpOnThread();
        return;
    }
    const bool lookUp = lookUpDue();
    const bool watchAnew = lookUp && m_pathFollower.beginLookUp();
    const quint64 began = sampleTimestampUs();
    const Acquisition acquisition
        = m_source->acquire(lookUp, AccelerationSource::Place::MustNotBlock);
    if (acquisition.lookedUp)
        m_pathFollower.follow(acquisition.route, watchAnew);
    // Slow, or a source that reads another way now whose reads may block, as a device that gave
    // up its buffer. A source read when its descriptor wakes never waits for data: a slow read
    // there is the machine's stall, and a reading thread's ticks would only make it late.
    const bool slow
        = m_mode != Mode::Woken && acquisition.completedUs - began > quint64(slowReadMs) * 1000;
    if (m_source->setUpDue()) {
        setUpOnThread();
    } else if (slow || (acquisition.readingMethodChanged && m_source->readsMayBlock())) {
        stopPollTimer();
        m_hungReadCheck.start(hungReadSeconds * 1000, Qt::CoarseTimer, this);
        readOnThread(ReadingThread::Task::Read);
    } else {
        followWake(acquisition.outcome == Acquisition::Outcome::Failed);
    }
    hand(acquisition);
}

void ReadScheduler::takeThreadedResult()
{
    Acquisition acquisition;
    if (!m_readingThread || !m_readingThread->takeResult(&acquisition))
        return;
    m_hungReadTold = false;
    if (acquisition.handedBack)
        readInline();
    if (acquisition.lookedUp) {
        m_pathFollower.follow(acquisition.route, m_watchAnewAfterLookUp);
        m_watchAnewAfterLookUp = false;
    }
    hand(acquisition);
}

// Last: the owner may stop or destroy the sensor, and this with it, when it takes the result.
void ReadScheduler::hand(const Acquisition &acquisition)
{
    // A device without data for now is not failing, nor does that end a failing run.
    if (acquisition.outcome == Acquisition::Outcome::Failed)
        m_readFailing = true;
    else if (acquisition.outcome == Acquisition::Outcome::Values || !isNoDataYet(acquisition.error))
        m_readFailing = false;
    requestThreadedLookUpIfDue();
    m_resultTaken(acquisition);
}

// The reading thread cannot ask the follower at its ticks: it is told whenever a look-up becomes
// due, and the follower counts the look-up as begun.
void ReadScheduler::requestThreadedLookUpIfDue()
{
    if (!m_readingThread || !lookUpDue())
        return;
    if (m_pathFollower.beginLookUp())
        m_watchAnewAfterLookUp = true;
    m_readingThread->requestLookUp();
}

// Looked at when the read going on now would have hung, or after a while when none is going: a
// read's thread cannot tell of its own hang, and the sensor's thread is not woken for it at
// every tick.
void ReadScheduler::checkForHungRead()
{
    const qint64 hungMs = qint64(hungReadSeconds) * 1000;
    const qint64 busyMs = m_readingThread ? m_readingThread->busyMs() : 0;
    m_hungReadCheck.start(int(busyMs < hungMs ? hungMs - busyMs : hungMs), Qt::CoarseTimer, this);
    if (busyMs < hungMs || m_hungReadTold)
        return;
    m_hungReadTold = true;
    Acquisition noAnswer;
    noAnswer.outcome = Acquisition::Outcome::NoAnswer;
    noAnswer.error = ETIMEDOUT;
    m_resultTaken(noAnswer);
}

// Called in the old thread, before the move: what belongs to a thread is left there and taken up
// again in the new one.
void ReadScheduler::leaveThread()
{
    if (!isRunning())
        return;
    PollTimerGroup::leave(this);
    m_pathFollower.unwatch();
    // Posted events move with the object.
    QMetaObject::invokeMethod(
        this, [this] { joinThread(); }, Qt::QueuedConnection);
}

void ReadScheduler::joinThread()
{
    if (!isRunning())
        return;
    // Unwatched while it moved, the route may have changed meanwhile: the next read looks it up,
    // and reopens what it names now.
    if (m_mode == Mode::Inline) {
        PollTimerGroup::join(this, m_intervalMs);
        return;
    }
    if (m_mode == Mode::Woken)
        return;
    // The reading thread may be reopening the source right now: it looks the route up itself,
    // and hands it back with its next result, to be watched anew.
    m_pathFollower.beginLookUp();
    m_watchAnewAfterLookUp = true;
    m_readingThread->requestLookUp();
}

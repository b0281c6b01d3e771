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
    case ReadScheduler::Mode::Ticked:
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
    m_source = std::move(source);
    m_intervalMs = intervalMs;
    m_readFailing = false;
    m_hungReadTold = false;
    // A source whose reads may block is prepared on its reading thread.
    const bool entered = m_source && m_source->readsMayBlock()
        ? enter(Mode::Threaded, ReadingThread::Task::Prepare)
        : enterInline();
    if (!entered) {
        stop();
        return false;
    }
    return true;
}

void ReadScheduler::stop()
{
    // Before the source goes: its descriptor closes with it.
    enter(Mode::Stopped);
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

// The one place where the mode changes: what the mode before held goes, unless the new one keeps
// it, and what the new one holds starts. Ticked holds the poll timer, in step with its thread's
// other sensors; Woken a notifier on the source's wake descriptor and the quiet watch; Threaded a
// reading thread for `task` and the hung-read check; Stopped nothing. Entered again, Woken takes
// the source's wake as it is now. False where the mode's timer could not be started.
bool ReadScheduler::enter(Mode mode, ReadingThread::Task task)
{
    if (mode != Mode::Woken)
        stopWake();
    if (mode != Mode::Ticked)
        stopPollTimer();
    if (mode != Mode::Threaded) {
        m_readingThread.reset();
        m_hungReadCheck.stop();
    }
    if (mode != m_mode) {
        qCDebug(lcAccelerometer, "%s: %s, was %s", m_source ? m_source->path().constData() : "",
                describe(mode), describe(m_mode));
        m_mode = mode;
    }
    switch (mode) {
    case Mode::Stopped:
        return true;
    case Mode::Ticked:
        if (m_pollTimerId == 0)
            m_pollTimerId = startTimer(m_intervalMs, Qt::CoarseTimer);
        if (m_pollTimerId == 0)
            return false;
        PollTimerGroup::join(this, m_intervalMs);
        return true;
    case Mode::Woken:
        return watchWake(m_source->wake());
    case Mode::Threaded:
        m_hungReadCheck.start(hungReadSeconds * 1000, Qt::CoarseTimer, this);
        m_readingThread = std::make_unique<ReadingThread>(m_source, this, m_intervalMs, task);
        m_watchAnewAfterLookUp = false;
        requestThreadedLookUpIfDue();
        return true;
    }
    return false;
}

// On the sensor's thread: woken by the source where it can tell, else at ticks.
bool ReadScheduler::enterInline()
{
    const bool wakes = m_source && m_source->wake().wakes();
    return enter(wakes ? Mode::Woken : Mode::Ticked);
}

// Qt lets one notifier a thread watch a descriptor: the source gives each sensor its own.
bool ReadScheduler::watchWake(const AccelerationSource::Wake &wake)
{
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
    return m_quietWatch.isActive();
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
    if (m_mode != Mode::Ticked && m_mode != Mode::Woken)
        return;
    if (m_source->wake().wakes() && !failed)
        enter(Mode::Woken);
    else if (m_mode == Mode::Woken)
        enter(Mode::Ticked);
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
    } else if (m_mode == Mode::Ticked) {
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
void ReadScheduler::readNow()
{
    if (!m_source)
        return;
    if (m_source->setUpDue()) {
        enter(Mode::Threaded, ReadingThread::Task::SetUp);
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
    // up its buffer. A source read when its descriptor wakes never waits for data, also while it
    // is read at ticks for now: a slow read there is the machine's stall, and a reading thread's
    // ticks would only make it late.
    const bool slow = m_source->wake().descriptor < 0
        && acquisition.completedUs - began > quint64(slowReadMs) * 1000;
    if (m_source->setUpDue())
        enter(Mode::Threaded, ReadingThread::Task::SetUp);
    else if (slow || (acquisition.readingMethodChanged && m_source->readsMayBlock()))
        enter(Mode::Threaded, ReadingThread::Task::Read);
    else
        followWake(acquisition.outcome == Acquisition::Outcome::Failed);
    hand(acquisition);
}

void ReadScheduler::takeThreadedResult()
{
    Acquisition acquisition;
    if (!m_readingThread || !m_readingThread->takeResult(&acquisition))
        return;
    m_hungReadTold = false;
    if (acquisition.handedBack)
        enterInline();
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
    if (m_mode == Mode::Ticked) {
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

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef READSCHEDULER_H
#define READSCHEDULER_H

#include "scheduling/readingthread.h"
#include "source/accelerationsource.h"
#include "watching/pathfollower.h"

#include <QBasicTimer>
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// Where and when a sensor's source is read, and nothing else, in one of its modes: on the sensor's
// thread at its poll timer's ticks, the timer firing with those of the thread's other sensors of
// the same interval (Ticked); on the sensor's thread as soon as a source that can tell has values
// (a device's buffer, as its node wakes), with a timer left only to look now and then whether it
// went quiet (Woken); or on a reading thread that keeps its own time, for a source whose reads may
// block or were slow, or for work a read on the sensor's thread left (a device's set-up), with a
// check now and then that its reads still answer (Threaded); and on the sensor's thread again when
// the reading thread hands the source back. enter() is the one place the mode changes. It follows
// the path's route for the source, looking it up at the ticks that need it. Each read's result goes
// to its owner, and so does a read that has not answered for hungReadSeconds
// (Acquisition::Outcome::NoAnswer). Lives on the sensor's thread, a child of its backend, and moves
// along with it.
class ReadScheduler : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Stopped,
        // On the sensor's thread, at its own timer's ticks.
        Ticked,
        // On the sensor's thread, when the source's wake descriptor is readable.
        Woken,
        // On a reading thread of its own.
        Threaded,
    };

    // Reads that take longer move to a reading thread, from then on.
    static constexpr int slowReadMs = 50;
    // A read that has not returned after this long is told of.
    static constexpr int hungReadSeconds = 5;

    ReadScheduler(QObject *parent, std::function<void(const Acquisition &)> resultTaken);
    ~ReadScheduler() override;

    // Watches the path's route from now on: before the source opens, so that no replacement in
    // between goes unnoticed.
    void followRoute(const PathFollower::Route &route);
    // While stopped, reads the open source every `intervalMs`, the first time one interval from
    // now: on a reading thread that prepares it first where its reads may block, else inline, where
    // it is prepared already. Without a source, the timer ticks and reads nothing. False, with
    // nothing started, when no timer can serve the interval.
    bool start(std::shared_ptr<AccelerationSource> source, int intervalMs);
    // Ends the reads: the source goes, and with it whatever it holds open.
    void stop();
    // While running, a read every `intervalMs` from now on, the next one interval from now. False,
    // with nothing changed, when no timer can serve the interval.
    bool setInterval(int intervalMs);

    // Inline, its poll timer started again under a new id, so that it fires with the others of its
    // thread; for the thread's PollTimerGroup.
    void restartPollTimer();

    Mode mode() const { return m_mode; }
    bool isRunning() const { return m_mode != Mode::Stopped; }
    AccelerationSource *source() const { return m_source.get(); }

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool enter(Mode mode, ReadingThread::Task task = ReadingThread::Task::Read);
    bool enterInline();
    bool watchWake(const AccelerationSource::Wake &wake);
    void stopPollTimer();
    void stopWake();
    void followWake(bool failed);
    void watchQuiet();
    void readNow();
    void takeThreadedResult();
    void hand(const Acquisition &acquisition);
    bool lookUpDue() const;
    void requestThreadedLookUpIfDue();
    void checkForHungRead();
    void leaveThread();
    void joinThread();

    std::function<void(const Acquisition &)> m_resultTaken;
    Mode m_mode = Mode::Stopped;
    int m_intervalMs = 0;
    // Shared with the reading thread while a read there is going on.
    std::shared_ptr<AccelerationSource> m_source;
    std::unique_ptr<ReadingThread> m_readingThread;
    int m_pollTimerId = 0;
    // Woken: the source's descriptor, and the watch that reads it once it has been quiet for
    // m_quietWatchMs, from its last wake.
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
    QBasicTimer m_quietWatch;
    int m_quietWatchMs = 0;
    quint64 m_lastWakeUs = 0;
    QBasicTimer m_hungReadCheck;
    bool m_hungReadTold = false;
    PathFollower m_pathFollower;
    // The look-up under way on the reading thread came from a change of the path's route.
    bool m_watchAnewAfterLookUp = false;
    // While reads fail, every tick looks the path up.
    bool m_readFailing = false;
};

#endif

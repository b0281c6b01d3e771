// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef READINGTHREAD_H
#define READINGTHREAD_H

#include "source/accelerationsource.h"

#include <QEvent>

#include <memory>

class QObject;
class QThread;

// Reads a sensor's source on a thread of its own, so that a read that takes long, or never
// returns, does not hold up the sensor's thread. The thread keeps the sensor's time itself: it
// sleeps until each tick, reads, and tells the receiver with an event of finishedEventType(),
// so that the sensor's thread wakes only to take the result. One read at a time: the ticks that
// fall due while a read is going, or while its result waits to be taken, are dropped.
class ReadingThread
{
public:
    // What the thread is for. A source handed back (Acquisition::handedBack) ends the reads.
    enum class Task {
        // Reads at ticks, the first one interval from now; a source that comes to read a way
        // that never blocks is handed back.
        Read,
        // Prepares the source first; a failure comes as a result of its own
        // (Acquisition::Outcome::PreparingFailed), and ends the reads, and a source whose reads
        // do not block once prepared is handed back with a result of its own.
        Prepare,
        // Reads at once, where the work a read on the sensor's thread left may block
        // (AccelerationSource::setUpDue()), and hands the source back once it is done and the
        // source's reads do not block; reads at ticks otherwise.
        SetUp,
    };

    ReadingThread(std::shared_ptr<AccelerationSource> source, QObject *receiver, int intervalMs,
                  Task task = Task::Read);
    // Ends the thread. A read still going is left to finish on its own: the thread then ends,
    // and the source with it, and nothing reaches the receiver any more.
    ~ReadingThread();
    ReadingThread(const ReadingThread &) = delete;
    ReadingThread &operator=(const ReadingThread &) = delete;

    static QEvent::Type finishedEventType();

    // The next read that begins looks the path up first.
    void requestLookUp();
    // From now on a read every `intervalMs`, the first one interval from now.
    void setInterval(int intervalMs);
    // The finished read, if one is waiting; false otherwise.
    bool takeResult(Acquisition *acquisition);
    // How long the read going on has taken so far, 0 when none is.
    qint64 busyMs() const;

    // What the two threads share, for as long as either needs it.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "readingthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// Guarded by the mutex, except for the source pointer: it is set before the thread starts and not
// changed after, so the reader uses it unlocked. The ReadingThread and the thread's function each
// hold a reference, so this outlives whichever of them goes first.
struct ReadingThread::Shared
{
    QMutex mutex;
    QWaitCondition wake;
    std::shared_ptr<AccelerationSource> source;
    QObject *receiver = nullptr;
    bool requested = false;
    bool lookUp = false;
    // Set when a read is requested, not when it begins, and cleared before its result is posted.
    bool busy = false;
    bool hasResult = false;
    bool quit = false;
    QElapsedTimer busySince;
    Acquisition result;
};

namespace {

// Call with the mutex held and `quit` seen to be false: once `quit` is set, the receiver is null.
void post(const std::shared_ptr<ReadingThread::Shared> &shared, const Acquisition &acquisition)
{
    shared->result = acquisition;
    shared->hasResult = true;
    // Under the lock: the receiver is only ever cleared under it, before it goes.
    QCoreApplication::postEvent(shared->receiver, new QEvent(ReadingThread::finishedEventType()));
}

void readWhenAsked(const std::shared_ptr<ReadingThread::Shared> &shared, bool prepareFirst)
{
    QMutexLocker locker(&shared->mutex);
    if (prepareFirst) {
        // Unlocked while the source works, so that busyMs() and the destructor need not wait for a
        // slow device.
        locker.unlock();
        Acquisition prepared;
        prepared.error = shared->source->prepare();
        locker.relock();
        shared->busy = false;
        if (shared->quit)
            return;
        // Success posts nothing. After a failure the loop below still serves requests.
        if (prepared.error != 0) {
            prepared.outcome = Acquisition::Outcome::PreparingFailed;
            post(shared, prepared);
        }
    }
    for (;;) {
        // The flags are tested before each wait, so a request made while the thread was still
        // preparing is not lost, and a spurious wake-up reads nothing.
        while (!shared->requested && !shared->quit)
            shared->wake.wait(&shared->mutex);
        if (shared->quit)
            return;
        shared->requested = false;
        const bool lookUp = shared->lookUp;
        locker.unlock();
        const Acquisition acquisition = shared->source->acquire(lookUp);
        locker.relock();
        shared->busy = false;
        // The ReadingThread went during the read: the result is dropped, as nobody is left to
        // tell.
        if (shared->quit)
            return;
        post(shared, acquisition);
    }
}

} // namespace

ReadingThread::ReadingThread(std::shared_ptr<AccelerationSource> source, QObject *receiver,
                             bool prepareFirst)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->source = std::move(source);
    m_shared->receiver = receiver;
    // Preparing is a read like any other: none is asked for meanwhile, and one that hangs is
    // told of.
    if (prepareFirst) {
        m_shared->busy = true;
        m_shared->busySince.start();
    }
    // The thread's function captures this copy and not `this`, which may be gone before a hanging
    // read returns.
    const std::shared_ptr<Shared> shared = m_shared;
    m_thread = QThread::create([shared, prepareFirst] { readWhenAsked(shared, prepareFirst); });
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
    // An idle thread ends as soon as it is woken, so the wait is short. Deleting it here also
    // discards a pending deleteLater(), so it is not deleted twice.
    if (!busy && m_thread->wait(1000))
        delete m_thread;
}

QEvent::Type ReadingThread::finishedEventType()
{
    // Registered once, on the first call; later calls give the same type.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool ReadingThread::requestRead(bool lookUp)
{
    const QMutexLocker locker(&m_shared->mutex);
    // A request during a read is refused, not queued, and its `lookUp` is not remembered.
    if (m_shared->busy || m_shared->requested)
        return false;
    m_shared->requested = true;
    m_shared->lookUp = lookUp;
    m_shared->busy = true;
    m_shared->busySince.start();
    m_shared->wake.wakeOne();
    return true;
}

bool ReadingThread::takeResult(Acquisition *acquisition)
{
    const QMutexLocker locker(&m_shared->mutex);
    // Also false when an earlier call already took the result.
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

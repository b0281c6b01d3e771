// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Which timer a reading thread should sleep on: a thread ticks at 100 Hz on one kind of timer and
// posts an event for each tick, which a handler on the main thread consumes, as a reading thread
// hands over its reads. For each kind: the whole process's CPU per tick (all threads counted),
// how late the thread wakes after its deadline, and the rate. The kinds take turns, round by
// round, so that they share the machine's moods.
//
// readingtimerbenchmark [--rounds N] [--seconds S]   (per round and kind; default 6 rounds of 2 s)

#include "rounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 intervalNs = 10 * 1000 * 1000;

qint64 nowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

timespec timespecOf(qint64 ns)
{
    return { time_t(ns / 1000000000), long(ns % 1000000000) };
}

// The CPU time the calling thread has run, in microseconds.
double threadCpuUs()
{
    timespec cpu;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) * 1e6 + double(cpu.tv_nsec) / 1e3;
}

const QEvent::Type tickEvent = QEvent::Type(QEvent::registerEventType());

// Consumes the ticks' events on the main thread.
class Handler : public QObject
{
public:
    std::atomic<quint64> handled { 0 };

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != tickEvent)
            return QObject::event(event);
        ++handled;
        return true;
    }
};

// One kind of timer: runs ticks until told to stop, calling tick(deadline) after each wake.
struct Kind
{
    const char *name;
    std::function<void(const std::atomic<bool> &stop, const std::function<void(qint64)> &tick)> run;
};

struct Figures
{
    double cpuUs = 0;
    double tickingCpuUs = 0;
    quint64 ticks = 0;
    double seconds = 0;
    std::vector<double> lateUs;
};

Figures measure(const Kind &kind, double seconds, Handler &handler)
{
    std::atomic<bool> stop { false };
    Figures figures;
    figures.lateUs.reserve(size_t(seconds * 150));
    const quint64 handledBefore = handler.handled;
    const auto tick = [&](qint64 deadline) {
        figures.lateUs.push_back(double(nowNs() - deadline) / 1e3);
        QCoreApplication::postEvent(&handler, new QEvent(tickEvent));
    };
    // Counted by each thread itself: a thread that has ended is gone from /proc.
    double tickingCpuUs = 0;
    QThread *thread = QThread::create([&] {
        const double before = threadCpuUs();
        kind.run(stop, tick);
        tickingCpuUs = threadCpuUs() - before;
    });
    const double cpuBefore = threadCpuUs();
    QElapsedTimer clock;
    clock.start();
    thread->start();
    QTimer::singleShot(int(seconds * 1000), QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    stop = true;
    thread->wait();
    QCoreApplication::sendPostedEvents(&handler, tickEvent);
    figures.cpuUs = threadCpuUs() - cpuBefore;
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    figures.ticks = handler.handled - handledBefore;
    figures.tickingCpuUs = tickingCpuUs;
    delete thread;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    const Rounds options = Rounds::fromArguments(argc, argv, { 6, 2 });
    const int rounds = options.rounds;
    const double seconds = options.seconds;
    QCoreApplication app(argc, argv);
    Handler handler;

    const std::vector<Kind> kinds = {
        { "QTimer in the thread's event loop",
          [](const std::atomic<bool> &stop, const std::function<void(qint64)> &tick) {
              QEventLoop loop;
              QTimer timer;
              timer.setTimerType(Qt::PreciseTimer);
              timer.setInterval(int(intervalNs / 1000000));
              qint64 deadline = nowNs() + intervalNs;
              QObject::connect(&timer, &QTimer::timeout, [&] {
                  tick(deadline);
                  deadline += intervalNs;
                  if (stop)
                      loop.quit();
              });
              timer.start();
              loop.exec();
          } },
        { "timerfd, absolute deadlines",
          [](const std::atomic<bool> &stop, const std::function<void(qint64)> &tick) {
              const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
              qint64 deadline = nowNs() + intervalNs;
              while (!stop) {
                  const itimerspec spec { {}, timespecOf(deadline) };
                  timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
                  quint64 expirations;
                  if (read(fd, &expirations, sizeof expirations) < 0)
                      break;
                  tick(deadline);
                  deadline += intervalNs;
              }
              close(fd);
          } },
        { "clock_nanosleep, absolute deadlines",
          [](const std::atomic<bool> &stop, const std::function<void(qint64)> &tick) {
              qint64 deadline = nowNs() + intervalNs;
              while (!stop) {
                  const timespec until = timespecOf(deadline);
                  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) { }
                  tick(deadline);
                  deadline += intervalNs;
              }
          } },
        { "QWaitCondition, absolute deadlines",
          [](const std::atomic<bool> &stop, const std::function<void(qint64)> &tick) {
              QMutex mutex;
              QWaitCondition wake;
              const QMutexLocker locker(&mutex);
              QDeadlineTimer deadline(intervalNs / 1000000, Qt::PreciseTimer);
              while (!stop) {
                  while (!deadline.hasExpired())
                      wake.wait(&mutex, deadline);
                  tick(deadline.deadlineNSecs());
                  deadline.setPreciseDeadline(0, deadline.deadlineNSecs() + intervalNs);
              }
          } },
    };

    std::vector<std::vector<Figures>> figures(kinds.size());
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        for (size_t kind = 0; kind < kinds.size(); ++kind)
            figures[kind].push_back(measure(kinds[kind], seconds, handler));
    }

    std::printf("\na thread ticking at 100 Hz that posts each tick to the main thread, %d rounds "
                "of %.0f s each:\n",
                rounds, seconds);
    std::printf("  %-38s %22s %18s %12s\n", "", "CPU µs/tick (thread)", "late µs med/p99",
                "rate Hz");
    for (size_t kind = 0; kind < kinds.size(); ++kind) {
        std::vector<double> cpuPerTick, threadPerTick, late;
        double ticks = 0, elapsed = 0;
        for (const Figures &round : figures[kind]) {
            cpuPerTick.push_back((round.cpuUs + round.tickingCpuUs) / double(round.ticks));
            threadPerTick.push_back(round.tickingCpuUs / double(round.ticks));
            late.insert(late.end(), round.lateUs.begin(), round.lateUs.end());
            ticks += double(round.ticks);
            elapsed += round.seconds;
        }
        std::printf("  %-38s %14.1f (%5.1f) %8.1f /%8.1f %12.2f\n", kinds[kind].name,
                    percentile(cpuPerTick, 0.5), percentile(threadPerTick, 0.5),
                    percentile(late, 0.5), percentile(late, 0.99), ticks / elapsed);
    }
    return 0;
}

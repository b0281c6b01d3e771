// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The cost of a tick as applications pay it: at 100 Hz, where the thread sleeps 10 ms between
// ticks and nothing is warm. Each tick is timed from its timer event (seen by an event filter) to
// the end of its work: the application's readingChanged for the backend, the end of pread and
// three strtof for the floor, the timeout slot for an empty timer. The backend is measured twice:
// reading inline, and reading on its reading thread, where device files are read (the same file,
// its first read made slow so that the backend moves it there); and on an industrial-I/O device's
// folder, against that one's own floor (three preads, strtol and the scale). The reading thread
// is held to a floor of its own, the threaded floor: a thread that sleeps on the same kind of
// timer, preads and parses the line and posts an event, which a handler on the main thread
// consumes. Both are timed from the thread's wake at its deadline to readingChanged or the
// handler, and from the completed read. The kinds take turns, round by round, so that they share
// the machine's moods; then the whole process's CPU for each, all its threads counted, for 50
// inline sensors at once, and for 20 threaded ones against one alone.
//
// coldtickbenchmark [--rounds N] [--seconds S]   (per round and kind; default 20 rounds of 1 s)

#include "linuxsysaccelerometer.h"
#include "readfaults.h"
#include "recordingbackendfactory.h"
#include "rounds.h"
#include "scheduling/readscheduler.h"
#include "ticktiming.h"

#include <QAccelerometer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSensorBackend>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const char sampleLine[] = "(12,-34,980)\n";
const char *const rawAttributes[3] = { "in_accel_x_raw", "in_accel_y_raw", "in_accel_z_raw" };
const char *const rawValues[3] = { "12\n", "-34\n", "980\n" };
constexpr double deviceScale = 0.009576806;

// When a thread last woke at the deadline of a timed wait: the tick of the one thread that
// ticks in this round, the reading thread's or the threaded floor's.
std::atomic<double> lastTimedWakeUs { 0 };

// The threaded floor: a thread that ticks at 100 Hz on the reading thread's kind of timer, a
// timed wait on absolute deadlines, preads and parses the line and posts an event, which the
// handler consumes on the main thread.
class ThreadedFloor : public QObject
{
public:
    explicit ThreadedFloor(const QByteArray &path)
        : m_path(path)
    { }
    ~ThreadedFloor() override { stop(); }

    void start()
    {
        m_quit = false;
        m_thread.reset(QThread::create([this] { tickUntilStopped(); }));
        m_thread->start();
    }
    void stop()
    {
        if (!m_thread)
            return;
        {
            const QMutexLocker locker(&m_mutex);
            m_quit = true;
            m_wake.wakeAll();
        }
        m_thread->wait();
        m_thread.reset();
        QCoreApplication::sendPostedEvents(this, readEvent());
    }

    quint64 ticks = 0;
    TickTimer fromWake;
    TickTimer fromRead;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != readEvent())
            return QObject::event(event);
        const double now = nowUs();
        ++ticks;
        fromWake.finish(lastTimedWakeUs, now);
        fromRead.finish(static_cast<Read *>(event)->completedUs, now);
        return true;
    }

private:
    struct Read : QEvent
    {
        Read(double completed, float x)
            : QEvent(readEvent())
            , completedUs(completed)
            , x(x)
        { }
        double completedUs;
        float x;
    };
    static QEvent::Type readEvent()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    void tickUntilStopped()
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        const QMutexLocker locker(&m_mutex);
        QDeadlineTimer deadline(10, Qt::PreciseTimer);
        while (!m_quit) {
            while (!m_quit && !deadline.hasExpired())
                m_wake.wait(&m_mutex, deadline);
            char line[4097];
            const ssize_t length = pread(fd, line, sizeof line - 1, 0);
            line[length > 0 ? length : 0] = '\0';
            const char *p = line[0] == '(' ? line + 1 : line;
            float values[3];
            for (float &value : values) {
                char *end = nullptr;
                value = -std::strtof(p, &end);
                p = end + 1;
            }
            QCoreApplication::postEvent(this, new Read(nowUs(), values[0]));
            deadline = QDeadlineTimer::addNSecs(deadline, 10 * 1000 * 1000);
        }
        ::close(fd);
    }

    const QByteArray m_path;
    std::unique_ptr<QThread> m_thread;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_quit = false;
};

// A fake industrial-I/O device's folder, on the same file system as the sample file.
QString writeDevice(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("device"));
    if (!QDir().mkdir(path))
        return QString();
    for (int axis = 0; axis < 3; ++axis) {
        QFile attribute(path + QLatin1Char('/') + QLatin1String(rawAttributes[axis]));
        if (!attribute.open(QIODevice::WriteOnly) || attribute.write(rawValues[axis]) < 0)
            return QString();
    }
    QFile scale(path + QStringLiteral("/in_accel_scale"));
    if (!scale.open(QIODevice::WriteOnly) || scale.write("0.009576806\n") < 0)
        return QString();
    return path;
}

QString writeSample(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sampleLine) != qint64(strlen(sampleLine)))
        return QString();
    return path;
}

// A sensor on the backend at 100 Hz, bound the way the tests bind it.
struct PollingSensor
{
    QAccelerometer sensor;
    QSensorBackend *backend = nullptr;
    quint64 readings = 0;

    bool start(RecordingBackendFactory &backends, const QString &path)
    {
        qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(path));
        qputenv("QT_ACCEL_DELIMITER", path.startsWith(QLatin1String("/proc/")) ? " " : "");
        backend = backends.bind(sensor);
        if (!backend)
            return false;
        sensor.setDataRate(100);
        QObject::connect(&sensor, &QSensor::readingChanged, [this] { ++readings; });
        return sensor.start();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_SENSORS_LOAD_PLUGINS", "0");
    const Rounds options = Rounds::fromArguments(argc, argv, { 20, 1 });
    const int rounds = options.rounds;
    const double seconds = options.seconds;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    RecordingBackendFactory backends;
    const QString samplePath = writeSample(dir, QStringLiteral("sample"));
    if (samplePath.isEmpty())
        return 1;

    // Our backend, one sensor.
    PollingSensor polling;
    TickTimer backendTimer;
    if (!polling.start(backends, samplePath)) {
        std::fprintf(stderr, "could not start the backend\n");
        return 1;
    }
    pollTimerOwner(polling.backend)->installEventFilter(&backendTimer);
    QObject::connect(&polling.sensor, &QSensor::readingChanged, [&] { backendTimer.finish(); });
    polling.sensor.stop();

    // The backend reading on its reading thread: a file of its own, whose first read in each
    // round is slow.
    const QString threadedPath = writeSample(dir, QStringLiteral("threaded"));
    PollingSensor threaded;
    TickTimer threadedTimer;
    TickTimer threadedFromRead;
    bool firstReadSlow = false;
    const auto startThreaded = [&] {
        ReadFaults::delayReads(QFile::encodeName(threadedPath), 2 * ReadScheduler::slowReadMs);
        firstReadSlow = true;
        return threaded.sensor.start();
    };
    QObject::connect(&threaded.sensor, &QSensor::readingChanged, [&] {
        const double now = nowUs();
        const double nowRaw = nowRawUs();
        if (firstReadSlow) {
            ReadFaults::reset();
            firstReadSlow = false;
            return;
        }
        threadedTimer.finish(lastTimedWakeUs, now);
        threadedFromRead.finish(double(threaded.sensor.reading()->timestamp()), nowRaw);
    });
    if (threadedPath.isEmpty() || !threaded.start(backends, threadedPath)) {
        std::fprintf(stderr, "could not start the threaded backend\n");
        return 1;
    }
    threaded.sensor.stop();
    ThreadedFloor threadedFloor(QFile::encodeName(threadedPath));

    // The floor: the same file kept open, pread and strtof in a 100 Hz Qt timer.
    const int fd = ::open(QFile::encodeName(samplePath).constData(), O_RDONLY | O_CLOEXEC);
    QTimer floorTicker;
    TickTimer floorTimer;
    timeEvery10Ms(floorTicker, floorTimer);
    quint64 floorTicks = 0;
    volatile float sink = 0;
    QObject::connect(&floorTicker, &QTimer::timeout, [&] {
        char line[4097];
        const ssize_t length = pread(fd, line, sizeof line - 1, 0);
        line[length > 0 ? length : 0] = '\0';
        const char *p = line[0] == '(' ? line + 1 : line;
        for (int i = 0; i < 3; ++i) {
            char *end = nullptr;
            sink = -std::strtof(p, &end);
            p = end + 1;
        }
        ++floorTicks;
        floorTimer.finish();
    });

    // The backend on a device's folder, and that one's floor.
    const QString devicePath = writeDevice(dir);
    PollingSensor device;
    TickTimer deviceTimer;
    if (devicePath.isEmpty() || !device.start(backends, devicePath)) {
        std::fprintf(stderr, "could not start the backend on the device\n");
        return 1;
    }
    pollTimerOwner(device.backend)->installEventFilter(&deviceTimer);
    QObject::connect(&device.sensor, &QSensor::readingChanged, [&] { deviceTimer.finish(); });
    device.sensor.stop();
    int deviceFds[3];
    for (int axis = 0; axis < 3; ++axis)
        deviceFds[axis] = ::open(
            QFile::encodeName(devicePath + QLatin1Char('/') + QLatin1String(rawAttributes[axis]))
                .constData(),
            O_RDONLY | O_CLOEXEC);
    QTimer deviceFloorTicker;
    TickTimer deviceFloorTimer;
    timeEvery10Ms(deviceFloorTicker, deviceFloorTimer);
    quint64 deviceFloorTicks = 0;
    volatile double deviceSink = 0;
    QObject::connect(&deviceFloorTicker, &QTimer::timeout, [&] {
        for (const int fd : deviceFds) {
            char text[64];
            const ssize_t length = pread(fd, text, sizeof text - 1, 0);
            text[length > 0 ? length : 0] = '\0';
            deviceSink = double(std::strtol(text, nullptr, 10)) * deviceScale;
        }
        ++deviceFloorTicks;
        deviceFloorTimer.finish();
    });

    EmptyTicker empty;

    std::vector<Round> backendRounds, threadedRounds, threadedFloorRounds, floorRounds, emptyRounds,
        deviceRounds, deviceFloorRounds;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        polling.sensor.start();
        backendRounds.push_back(runFor(seconds, &backendTimer, [&] { return polling.readings; }));
        polling.sensor.stop();
        startThreaded();
        threadedRounds.push_back(runFor(
            seconds, nullptr, [&] { return threaded.readings; },
            [&](bool on) {
                threadedTimer.setRecording(on);
                threadedFromRead.setRecording(on);
            }));
        threaded.sensor.stop();
        threadedFloor.start();
        threadedFloorRounds.push_back(runFor(
            seconds, nullptr, [&] { return threadedFloor.ticks; },
            [&](bool on) {
                threadedFloor.fromWake.setRecording(on);
                threadedFloor.fromRead.setRecording(on);
            }));
        threadedFloor.stop();
        floorTicker.start();
        floorRounds.push_back(runFor(seconds, &floorTimer, [&] { return floorTicks; }));
        floorTicker.stop();
        device.sensor.start();
        deviceRounds.push_back(runFor(seconds, &deviceTimer, [&] { return device.readings; }));
        device.sensor.stop();
        deviceFloorTicker.start();
        deviceFloorRounds.push_back(
            runFor(seconds, &deviceFloorTimer, [&] { return deviceFloorTicks; }));
        deviceFloorTicker.stop();
        empty.ticker.start();
        emptyRounds.push_back(runFor(seconds, &empty.timer, [&] { return empty.ticks; }));
        empty.ticker.stop();
    }
    ::close(fd);
    for (const int deviceFd : deviceFds)
        ::close(deviceFd);

    // 50 sensors, each with a file of its own, against the empty timer once more.
    constexpr int sensorCount = 50;
    std::vector<std::unique_ptr<PollingSensor>> many;
    for (int i = 0; i < sensorCount; ++i) {
        many.push_back(std::make_unique<PollingSensor>());
        const QString path = writeSample(dir, QStringLiteral("sample%1").arg(i));
        if (path.isEmpty() || !many.back()->start(backends, path)) {
            std::fprintf(stderr, "could not start sensor %d\n", i);
            return 1;
        }
        many.back()->sensor.stop();
    }
    const auto manyReadings = [&] {
        quint64 readings = 0;
        for (const auto &sensor : many)
            readings += sensor->readings;
        return readings;
    };
    std::vector<Round> manyRounds, manyEmptyRounds;
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        for (const auto &sensor : many)
            sensor->sensor.start();
        manyRounds.push_back(runFor(seconds, nullptr, manyReadings));
        for (const auto &sensor : many)
            sensor->sensor.stop();
        empty.ticker.start();
        manyEmptyRounds.push_back(runFor(seconds, nullptr, [&] { return empty.ticks; }));
        empty.ticker.stop();
    }

    // Threaded sensors at once, on a file of the kernel's that each reads on its own thread,
    // against one alone; each round against the empty timer's round right after it.
    constexpr int threadedCount = 20;
    const QString kernelFile = QStringLiteral("/proc/loadavg");
    std::vector<std::unique_ptr<PollingSensor>> manyThreaded;
    for (int i = 0; i < threadedCount; ++i) {
        manyThreaded.push_back(std::make_unique<PollingSensor>());
        if (!manyThreaded.back()->start(backends, kernelFile)) {
            std::fprintf(stderr, "could not start threaded sensor %d\n", i);
            return 1;
        }
        manyThreaded.back()->sensor.stop();
    }
    const auto readingsOf
        = [](const std::vector<std::unique_ptr<PollingSensor>> &sensors, size_t count) {
              quint64 readings = 0;
              for (size_t i = 0; i < count; ++i)
                  readings += sensors[i]->readings;
              return readings;
          };
    std::vector<Round> aloneRounds, aloneEmptyRounds, togetherRounds, togetherEmptyRounds;
    const auto runThreaded
        = [&](size_t count, std::vector<Round> &sensorRounds, std::vector<Round> &emptyAfter) {
              for (size_t i = 0; i < count; ++i)
                  manyThreaded[i]->sensor.start();
              sensorRounds.push_back(
                  runFor(seconds, nullptr, [&] { return readingsOf(manyThreaded, count); }));
              for (size_t i = 0; i < count; ++i)
                  manyThreaded[i]->sensor.stop();
              empty.ticker.start();
              emptyAfter.push_back(runFor(seconds, nullptr, [&] { return empty.ticks; }));
              empty.ticker.stop();
          };
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        runThreaded(1, aloneRounds, aloneEmptyRounds);
        runThreaded(threadedCount, togetherRounds, togetherEmptyRounds);
    }

    // The reading thread's rate over a longer run.
    startThreaded();
    const Round rateRun = runFor(10, nullptr, [&] { return threaded.readings; });
    threaded.sensor.stop();

    const auto row = [](const char *what, const TickTimer &timer) {
        std::printf("  %-12s %8.1f %8.1f %8.1f   %zu\n", what, percentile(timer.samples(), 0.5),
                    percentile(timer.samples(), 0.9), percentile(timer.samples(), 0.99),
                    timer.samples().size());
    };
    std::printf("\ncold ticks at 100 Hz, %d alternating rounds of %.0f s each, µs per tick:\n",
                rounds, seconds);
    std::printf("  %-12s %8s %8s %8s   %s\n", "", "median", "p90", "p99", "ticks");
    row("backend", backendTimer);
    row("threaded", threadedTimer);
    row("floor", floorTimer);
    row("empty timer", empty.timer);
    row("device", deviceTimer);
    row("device floor", deviceFloorTimer);
    const double floorMedian = percentile(floorTimer.samples(), 0.5);
    const double floorP99 = percentile(floorTimer.samples(), 0.99);
    std::printf("  backend / floor: median %.2f x, p99 %.2f x\n",
                percentile(backendTimer.samples(), 0.5) / floorMedian,
                percentile(backendTimer.samples(), 0.99) / floorP99);
    std::printf("  threaded / floor: median %.2f x, p99 %.2f x\n",
                percentile(threadedTimer.samples(), 0.5) / floorMedian,
                percentile(threadedTimer.samples(), 0.99) / floorP99);
    std::printf("\nticks read on a thread, from the thread's wake at its deadline:\n");
    row("threaded", threadedTimer);
    row("thr. floor", threadedFloor.fromWake);
    std::printf("  threaded / threaded floor: median %.2f x, p99 %.2f x\n",
                percentile(threadedTimer.samples(), 0.5)
                    / percentile(threadedFloor.fromWake.samples(), 0.5),
                percentile(threadedTimer.samples(), 0.99)
                    / percentile(threadedFloor.fromWake.samples(), 0.99));
    std::printf("from the completed read:\n");
    row("threaded", threadedFromRead);
    row("thr. floor", threadedFloor.fromRead);
    std::printf("  threaded / threaded floor: median %.2f x\n",
                percentile(threadedFromRead.samples(), 0.5)
                    / percentile(threadedFloor.fromRead.samples(), 0.5));
    std::printf("the reading thread's rate over %.1f s: %.2f Hz\n", rateRun.seconds,
                double(rateRun.ticks) / rateRun.seconds);

    std::printf(
        "  device / its floor: median %.2f x, p99 %.2f x\n",
        percentile(deviceTimer.samples(), 0.5) / percentile(deviceFloorTimer.samples(), 0.5),
        percentile(deviceTimer.samples(), 0.99) / percentile(deviceFloorTimer.samples(), 0.99));

    const double emptyCpu = cpuPercent(emptyRounds);
    std::printf("\nwhole process at 100 Hz, CPU added over the empty timer (%% of one core):\n");
    std::printf("  backend %.3f %%, threaded %.3f %%, floor %.3f %% (empty timer itself %.3f %%)\n",
                cpuPercent(backendRounds) - emptyCpu, cpuPercent(threadedRounds) - emptyCpu,
                cpuPercent(floorRounds) - emptyCpu, emptyCpu);
    // 1 % of a core at 100 Hz is 100 µs per tick.
    std::printf(
        "  per tick: backend %.1f µs, threaded %.1f µs, floor %.1f µs, threaded floor %.1f µs, "
        "device %.1f µs, device floor %.1f µs\n",
        (cpuPercent(backendRounds) - emptyCpu) * 100, (cpuPercent(threadedRounds) - emptyCpu) * 100,
        (cpuPercent(floorRounds) - emptyCpu) * 100,
        (cpuPercent(threadedFloorRounds) - emptyCpu) * 100,
        (cpuPercent(deviceRounds) - emptyCpu) * 100,
        (cpuPercent(deviceFloorRounds) - emptyCpu) * 100);
    std::printf("  threaded / threaded floor: %.2f x\n",
                (cpuPercent(threadedRounds) - emptyCpu)
                    / (cpuPercent(threadedFloorRounds) - emptyCpu));

    // Each round of the sensors against the empty timer's round right after it; the median of
    // these pairs, so that a stall of the machine in one round does not make the figure.
    const auto addedPerTickOf = [](const std::vector<Round> &sensorRounds,
                                   const std::vector<Round> &emptyAfter) {
        std::vector<double> added;
        for (size_t round = 0; round < sensorRounds.size(); ++round) {
            const Round &sensors = sensorRounds[round];
            const Round &empty = emptyAfter[round];
            const double addedUs = sensors.cpuUs - empty.cpuUs / empty.seconds * sensors.seconds;
            added.push_back(addedUs / double(sensors.ticks));
        }
        return added;
    };
    const std::vector<double> addedPerTick = addedPerTickOf(manyRounds, manyEmptyRounds);
    const Round sensors = total(manyRounds);
    std::printf("\n%d sensors at 100 Hz, each with its own file: %.0f sensor-ticks a second, "
                "CPU added over the empty timer %.2f µs per sensor-tick (median of %zu rounds, "
                "%.2f to %.2f)\n",
                sensorCount, double(sensors.ticks) / sensors.seconds, percentile(addedPerTick, 0.5),
                addedPerTick.size(), *std::min_element(addedPerTick.begin(), addedPerTick.end()),
                *std::max_element(addedPerTick.begin(), addedPerTick.end()));

    const std::vector<double> alone = addedPerTickOf(aloneRounds, aloneEmptyRounds);
    const std::vector<double> together = addedPerTickOf(togetherRounds, togetherEmptyRounds);
    const Round aloneTotal = total(aloneRounds);
    const Round togetherTotal = total(togetherRounds);
    std::printf("threaded sensors at 100 Hz on %s, CPU added over the empty timer per "
                "sensor-tick (median of %zu rounds): one alone %.1f µs (%.1f ticks a second), "
                "%d at once %.1f µs (%.1f ticks a second each); %.2f x\n",
                qPrintable(kernelFile), alone.size(), percentile(alone, 0.5),
                double(aloneTotal.ticks) / aloneTotal.seconds, threadedCount,
                percentile(together, 0.5),
                double(togetherTotal.ticks) / togetherTotal.seconds / threadedCount,
                percentile(together, 0.5) / percentile(alone, 0.5));
    return 0;
}

// Stands in for the C library's timed waits, which QWaitCondition uses, to note when a thread
// woke at its deadline.
extern "C" {

int pthread_cond_timedwait(pthread_cond_t *condition, pthread_mutex_t *mutex,
                           const struct timespec *until)
{
    using Wait = int (*)(pthread_cond_t *, pthread_mutex_t *, const struct timespec *);
    static const Wait next = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "pthread_cond_timedwait"));
    const int result = next(condition, mutex, until);
    if (result == ETIMEDOUT)
        lastTimedWakeUs = nowUs();
    return result;
}

int pthread_cond_clockwait(pthread_cond_t *condition, pthread_mutex_t *mutex, clockid_t clock,
                           const struct timespec *until)
{
    using Wait = int (*)(pthread_cond_t *, pthread_mutex_t *, clockid_t, const struct timespec *);
    static const Wait next = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "pthread_cond_clockwait"));
    const int result = next(condition, mutex, clock, until);
    if (result == ETIMEDOUT)
        lastTimedWakeUs = nowUs();
    return result;
}

} // extern "C"

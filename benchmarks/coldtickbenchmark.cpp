// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The cost of a tick as applications pay it: at 100 Hz, where the thread sleeps 10 ms between
// ticks and nothing is warm. Each tick is timed from its timer event (seen by an event filter) to
// the end of its work: the application's readingChanged for the backend, the end of pread and
// three strtof for the floor, the timeout slot for an empty timer. The backend is measured twice:
// reading inline, and reading on its reading thread, where device files are read (the same file,
// its first read made slow so that the backend moves it there); and on an industrial-I/O device's
// folder, against that one's own floor (three preads, strtol and the scale). The kinds take
// turns, round by round, so that they share the machine's moods; then the whole process's CPU for
// each, all its threads counted, and for 50 sensors at once.
//
// coldtickbenchmark [--rounds N] [--seconds S]   (per round and kind; default 20 rounds of 1 s)

#include "linuxsysaccelerometer.h"
#include "readfaults.h"
#include "recordingbackendfactory.h"

#include <QAccelerometer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSensorBackend>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const char sampleLine[] = "(12,-34,980)\n";
const char *const rawAttributes[3] = { "in_accel_x_raw", "in_accel_y_raw", "in_accel_z_raw" };
const char *const rawValues[3] = { "12\n", "-34\n", "980\n" };
constexpr double deviceScale = 0.009576806;

double nowUs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// CPU time this process's threads have run, in microseconds, as the scheduler counts it.
double cpuUs()
{
    double sum = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            sum += schedstat.readAll().split(' ').value(0).toDouble() / 1e3;
    }
    return sum;
}

// Times each tick of one object: from its timer event to finish().
class TickTimer : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            m_start = nowUs();
        return false;
    }
    void finish()
    {
        if (m_start > 0 && m_recording)
            m_samples.push_back(nowUs() - m_start);
        m_start = 0;
    }
    void setRecording(bool recording) { m_recording = recording; }
    const std::vector<double> &samples() const { return m_samples; }

private:
    double m_start = 0;
    bool m_recording = false;
    std::vector<double> m_samples;
};

// A 100 Hz Qt timer whose ticks the tick timer times.
void timeEvery10Ms(QTimer &ticker, TickTimer &timer)
{
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    ticker.installEventFilter(&timer);
}

struct Round
{
    double cpuUs = 0;
    double seconds = 0;
    quint64 ticks = 0;
};

// Runs the event loop for a while, the first ticks left out, and measures the process.
template<typename Ticks> Round runFor(double seconds, TickTimer *timer, Ticks ticks)
{
    QTimer::singleShot(300, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    if (timer)
        timer->setRecording(true);
    const quint64 ticksBefore = ticks();
    const double cpuBefore = cpuUs();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(int(seconds * 1000), QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    if (timer)
        timer->setRecording(false);
    return { cpuUs() - cpuBefore, clock.nsecsElapsed() / 1e9, ticks() - ticksBefore };
}

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

Round total(const std::vector<Round> &rounds)
{
    Round sum;
    for (const Round &round : rounds) {
        sum.cpuUs += round.cpuUs;
        sum.seconds += round.seconds;
        sum.ticks += round.ticks;
    }
    return sum;
}

double cpuPercent(const std::vector<Round> &rounds)
{
    const Round sum = total(rounds);
    return sum.cpuUs / (sum.seconds * 1e6) * 100;
}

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
    int rounds = 20;
    double seconds = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(0.5, std::atof(argv[++i]));
    }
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
    polling.backend->installEventFilter(&backendTimer);
    QObject::connect(&polling.sensor, &QSensor::readingChanged, [&] { backendTimer.finish(); });
    polling.sensor.stop();

    // The backend reading on its reading thread: a file of its own, whose first read in each
    // round is slow.
    const QString threadedPath = writeSample(dir, QStringLiteral("threaded"));
    PollingSensor threaded;
    TickTimer threadedTimer;
    bool firstReadSlow = false;
    const auto startThreaded = [&] {
        ReadFaults::delayReads(QFile::encodeName(threadedPath),
                               2 * LinuxSysAccelerometer::slowReadMs);
        firstReadSlow = true;
        return threaded.sensor.start();
    };
    QObject::connect(&threaded.sensor, &QSensor::readingChanged, [&] {
        if (firstReadSlow) {
            ReadFaults::reset();
            firstReadSlow = false;
        }
        threadedTimer.finish();
    });
    if (threadedPath.isEmpty() || !threaded.start(backends, threadedPath)) {
        std::fprintf(stderr, "could not start the threaded backend\n");
        return 1;
    }
    threaded.backend->installEventFilter(&threadedTimer);
    threaded.sensor.stop();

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
    device.backend->installEventFilter(&deviceTimer);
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

    // What any Qt program pays for a 100 Hz timer that does nothing.
    QTimer emptyTicker;
    TickTimer emptyTimer;
    timeEvery10Ms(emptyTicker, emptyTimer);
    quint64 emptyTicks = 0;
    QObject::connect(&emptyTicker, &QTimer::timeout, [&] {
        ++emptyTicks;
        emptyTimer.finish();
    });

    std::vector<Round> backendRounds, threadedRounds, floorRounds, emptyRounds, deviceRounds,
        deviceFloorRounds;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        polling.sensor.start();
        backendRounds.push_back(runFor(seconds, &backendTimer, [&] { return polling.readings; }));
        polling.sensor.stop();
        startThreaded();
        threadedRounds.push_back(
            runFor(seconds, &threadedTimer, [&] { return threaded.readings; }));
        threaded.sensor.stop();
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
        emptyTicker.start();
        emptyRounds.push_back(runFor(seconds, &emptyTimer, [&] { return emptyTicks; }));
        emptyTicker.stop();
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
        emptyTicker.start();
        manyEmptyRounds.push_back(runFor(seconds, nullptr, [&] { return emptyTicks; }));
        emptyTicker.stop();
    }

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
    row("empty timer", emptyTimer);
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
        "  per tick: backend %.1f µs, threaded %.1f µs, floor %.1f µs, device %.1f µs, "
        "device floor %.1f µs\n",
        (cpuPercent(backendRounds) - emptyCpu) * 100, (cpuPercent(threadedRounds) - emptyCpu) * 100,
        (cpuPercent(floorRounds) - emptyCpu) * 100, (cpuPercent(deviceRounds) - emptyCpu) * 100,
        (cpuPercent(deviceFloorRounds) - emptyCpu) * 100);

    // Each round of the sensors against the empty timer's round right after it; the median of
    // these pairs, so that a stall of the machine in one round does not make the figure.
    std::vector<double> addedPerTick;
    for (size_t round = 0; round < manyRounds.size(); ++round) {
        const Round &sensors = manyRounds[round];
        const Round &empty = manyEmptyRounds[round];
        const double addedUs = sensors.cpuUs - empty.cpuUs / empty.seconds * sensors.seconds;
        addedPerTick.push_back(addedUs / double(sensors.ticks));
    }
    const Round sensors = total(manyRounds);
    std::printf("\n%d sensors at 100 Hz, each with its own file: %.0f sensor-ticks a second, "
                "CPU added over the empty timer %.2f µs per sensor-tick (median of %zu rounds, "
                "%.2f to %.2f)\n",
                sensorCount, double(sensors.ticks) / sensors.seconds, percentile(addedPerTick, 0.5),
                addedPerTick.size(), *std::min_element(addedPerTick.begin(), addedPerTick.end()),
                *std::max_element(addedPerTick.begin(), addedPerTick.end()));
    return 0;
}

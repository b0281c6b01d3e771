// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The cost of a tick of an industrial-I/O device read from its buffer, as applications pay it:
// at 100 Hz, cold. umockdev stands in for the device's attributes, and a pipe for its node: a
// child process feeds it real scans (x, y, z of 16 bits and a timestamp) at 100 Hz, and the
// tests' stand-in for open() hands it out when the node is opened. The benchmark runs itself under
// umockdev-run for that. The kinds take turns, round by round:
// - the backend on the buffered device, each tick timed from its timer event to readingChanged;
// - its floor, on a second pipe fed the same: a non-blocking read of what waits, the newest scan
//   unpacked and its three values scaled, in a 100 Hz Qt timer slot;
// - that floor with Qt's publication of the values added, through a backend that does nothing
//   else: what any backend pays on top of the floor;
// - the backend with bufferSize 10: how often the sensor's thread wakes, and the CPU per sample;
// - the same device polled through its attributes on the reading thread (its folder named; its
//   first read made slow, as sysfs reads are not on a local file system and these are);
// - an empty 100 Hz timer, what any Qt program pays.
// The pipes' reads, the backend's and the floors', go straight to the C library: umockdev's wrapper
// puts two more system calls round every read, which a real node does not have.
//
// bufferedtickbenchmark [--rounds N] [--seconds S]   (per round and kind; default 20 rounds of 1 s)

#include "readfaults.h"
#include "recordingbackendfactory.h"
#include "rounds.h"
#include "ticktiming.h"
#include "umockdevtestbed.h"

#include "linuxsysaccelerometer.h"
#include "qtcompat.h"
#include "scheduling/readscheduler.h"

#include <QAccelerometer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSensorBackend>
#include <QSensorBackendFactory>
#include <QSensorManager>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double deviceScale = 0.009806650;
constexpr int scanSize = 16;
constexpr char node[] = "/dev/iio:device0";
// The floor's pipe, opened as the node is.
constexpr char floorNode[] = "/dev/bufferedtickbenchmark-floor";

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Runs this program again under umockdev-run, with the device.
int runUnderUmockdev(int argc, char *argv[])
{
    const QString umockdev = umockdevRun();
    if (umockdev.isEmpty()) {
        std::fprintf(stderr, "needs umockdev-run (Debian's umockdev)\n");
        return 1;
    }
    char folderTemplate[] = "/tmp/bufferedtickbenchmark.XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const QString folder = QString::fromLocal8Bit(folderTemplate);
    const QString devices = folder + QStringLiteral("/devices.umockdev");
    if (!writeFile(devices, UmockdevAccelerometer().description(0)))
        return 1;
    qputenv("BUFFERED_BENCHMARK_FOLDER", folderTemplate);
    std::vector<QByteArray> arguments
        = { QFile::encodeName(umockdev), "-d", QFile::encodeName(devices), "--" };
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    std::vector<char *> pointers;
    for (QByteArray &argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    std::perror("umockdev-run");
    return 1;
}

// A child process writes the same scan into each pipe every 10 ms, so that its work is not counted
// as the benchmark's. It ends with this process. False when it could not be started.
bool feedScans(const std::vector<int> &pipes)
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0)
        return child > 0;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int index = 0;; ++index) {
        next.tv_nsec += 10000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        // Wrapped round long before x would overflow; stamped as the kernel does, on the raw
        // monotonic clock, at the moment the chip sampled it (however late this woke).
        QByteArray scan = accelerometerScan(0, index % 10000);
        timespec raw;
        timespec monotonic;
        clock_gettime(CLOCK_MONOTONIC_RAW, &raw);
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        const qint64 lateNs = (qint64(monotonic.tv_sec) - next.tv_sec) * 1000000000
            + (monotonic.tv_nsec - next.tv_nsec);
        const qint64 stampNs = qint64(raw.tv_sec) * 1000000000 + raw.tv_nsec - lateNs;
        for (int byte = 0; byte < 8; ++byte)
            scan[8 + byte] = char((stampNs >> (8 * byte)) & 0xff);
        // A full pipe drops the scan, as a device's full buffer does.
        for (int fd : pipes)
            if (::write(fd, scan.constData(), size_t(scan.size())) < 0 && errno != EAGAIN)
                _exit(0);
    }
}

// The read ends given out, the write ends fed by the child; both without blocking.
bool makePipe(int ends[2])
{
    return pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0;
}

// The floors' work: a non-blocking read of what waits, the newest scan unpacked and scaled.
bool readNewestScan(int fd, double values[3], qint64 *timestampNs)
{
    unsigned char chunk[64 * scanSize];
    const ssize_t length = ::read(fd, chunk, sizeof chunk);
    if (length < scanSize)
        return false;
    const unsigned char *scan = chunk + (length / scanSize - 1) * scanSize;
    for (int axis = 0; axis < 3; ++axis)
        values[axis] = double(qint16(scan[2 * axis] | (scan[2 * axis + 1] << 8))) * deviceScale;
    qint64 timestamp = 0;
    for (int byte = 7; byte >= 0; --byte)
        timestamp = (timestamp << 8) | scan[8 + byte];
    *timestampNs = timestamp;
    return true;
}

// Publishes what it is given, and does nothing else: Qt's part of any backend's tick.
class PublishingBackend : public QSensorBackend
{
public:
    explicit PublishingBackend(QSensor *sensor)
        : QSensorBackend(sensor)
    {
        setReading<QAccelerometerReading>(&m_reading);
        addDataRate(100, 100);
    }
    void start() override { }
    void stop() override { }
    void publish(const double values[3], quint64 timestampUs)
    {
        m_reading.setTimestamp(timestampUs);
        m_reading.setX(values[0]);
        m_reading.setY(values[1]);
        m_reading.setZ(values[2]);
        newReadingAvailable();
    }

private:
    QAccelerometerReading m_reading;
};

class PublishingBackendFactory : public QSensorBackendFactory
{
public:
    static constexpr char identifier[] = "bufferedtickbenchmark.publishing";
    PublishingBackendFactory()
    {
        QSensorManager::registerBackend(accelerometerType(), identifier, this);
    }
    ~PublishingBackendFactory() override
    {
        QSensorManager::unregisterBackend(accelerometerType(), identifier);
    }
    QSensorBackend *createBackend(QSensor *sensor) override
    {
        last = new PublishingBackend(sensor);
        return last;
    }
    PublishingBackend *last = nullptr;
};

// Counts the timer events of an object: the wake-ups it costs its thread.
class TimerEventCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++events;
        return false;
    }
    quint64 events = 0;
};

struct PollingSensor
{
    QAccelerometer sensor;
    QSensorBackend *backend = nullptr;
    quint64 readings = 0;

    bool bind(RecordingBackendFactory &backends, const char *path)
    {
        qputenv("QT_ACCEL_FILEPATH", path);
        backend = backends.bind(sensor);
        if (!backend)
            return false;
        sensor.setDataRate(100);
        QObject::connect(&sensor, &QSensor::readingChanged, [this] { ++readings; });
        return true;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    const Rounds options = Rounds::fromArguments(argc, argv, { 20, 1 });
    if (qEnvironmentVariableIsEmpty("UMOCKDEV_DIR"))
        return runUnderUmockdev(argc, argv);
    const QByteArray benchmarkFolder = qgetenv("BUFFERED_BENCHMARK_FOLDER");
    // Before any thread starts: the child is a copy of this one.
    int nodePipe[2], floorPipe[2];
    if (!makePipe(nodePipe) || !makePipe(floorPipe) || !feedScans({ nodePipe[1], floorPipe[1] })) {
        std::fprintf(stderr, "could not feed the pipes\n");
        return 1;
    }
    ::close(nodePipe[1]);
    ::close(floorPipe[1]);
    const auto nodesArePipes = [&] {
        ReadFaults::openInstead(node, nodePipe[0]);
        ReadFaults::openInstead(floorNode, floorPipe[0]);
    };
    nodesArePipes();
    qputenv("QT_SENSORS_LOAD_PLUGINS", "0");
    QCoreApplication app(argc, argv);
    RecordingBackendFactory backends;

    PollingSensor buffered;
    TickTimer bufferedTimer;
    if (!buffered.bind(backends, node))
        return 1;
    pollTimerOwner(buffered.backend)->installEventFilter(&bufferedTimer);
    QObject::connect(&buffered.sensor, &QSensor::readingChanged, [&] { bufferedTimer.finish(); });

    PollingSensor bursts;
    TimerEventCounter burstWakeUps;
    if (!bursts.bind(backends, node))
        return 1;
    bursts.sensor.setBufferSize(10);
    pollTimerOwner(bursts.backend)->installEventFilter(&burstWakeUps);

    const char polledFolder[] = "/sys/bus/iio/devices/iio:device0";
    PollingSensor polled;
    if (!polled.bind(backends, polledFolder))
        return 1;
    const auto startPolled = [&] {
        ReadFaults::delayReads(QByteArray(polledFolder) + "/in_accel_x_raw",
                               2 * ReadScheduler::slowReadMs);
        return polled.sensor.start();
    };
    bool polledMoved = false;
    QObject::connect(&polled.sensor, &QSensor::readingChanged, [&] {
        if (!polledMoved) {
            ReadFaults::reset();
            nodesArePipes();
            polledMoved = true;
        }
    });

    // The floor: the second pipe, read as the backend reads the first.
    const int floorFd = ::open(floorNode, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (floorFd < 0)
        return 1;
    QTimer floorTicker;
    TickTimer floorTimer;
    timeEvery10Ms(floorTicker, floorTimer);
    quint64 floorTicks = 0;
    volatile double sink = 0;
    QObject::connect(&floorTicker, &QTimer::timeout, [&] {
        double values[3];
        qint64 timestampNs;
        if (!readNewestScan(floorFd, values, &timestampNs)) {
            floorTimer.cancel();
            return;
        }
        sink = values[0] + values[1] + values[2] + double(timestampNs / 1000);
        ++floorTicks;
        floorTimer.finish();
    });

    // The same, and the values published by a sensor.
    PublishingBackendFactory publishingBackends;
    QAccelerometer publishingSensor;
    publishingSensor.setIdentifier(PublishingBackendFactory::identifier);
    if (!publishingSensor.connectToBackend() || !publishingBackends.last)
        return 1;
    QTimer publishingTicker;
    TickTimer publishingTimer;
    timeEvery10Ms(publishingTicker, publishingTimer);
    quint64 published = 0;
    QObject::connect(&publishingTicker, &QTimer::timeout, [&] {
        double values[3];
        qint64 timestampNs;
        if (!readNewestScan(floorFd, values, &timestampNs)) {
            publishingTimer.cancel();
            return;
        }
        publishingBackends.last->publish(values, quint64(timestampNs / 1000));
    });
    QObject::connect(&publishingSensor, &QSensor::readingChanged, [&] {
        ++published;
        publishingTimer.finish();
    });

    EmptyTicker empty;

    std::vector<Round> bufferedRounds, floorRounds, publishingRounds, burstRounds, polledRounds,
        emptyRounds;
    quint64 wakeUps = 0;
    for (int round = 0; round < options.rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
        buffered.sensor.start();
        bufferedRounds.push_back(
            runFor(options.seconds, &bufferedTimer, [&] { return buffered.readings; }));
        buffered.sensor.stop();
        floorTicker.start();
        floorRounds.push_back(runFor(options.seconds, &floorTimer, [&] { return floorTicks; }));
        floorTicker.stop();
        publishingSensor.start();
        publishingTicker.start();
        publishingRounds.push_back(
            runFor(options.seconds, &publishingTimer, [&] { return published; }));
        publishingTicker.stop();
        publishingSensor.stop();
        bursts.sensor.start();
        quint64 wakeUpsBefore = 0;
        burstRounds.push_back(runFor(
            options.seconds, nullptr, [&] { return bursts.readings; },
            [&](bool on) {
                if (on)
                    wakeUpsBefore = burstWakeUps.events;
                else
                    wakeUps += burstWakeUps.events - wakeUpsBefore;
            }));
        bursts.sensor.stop();
        startPolled();
        polledRounds.push_back(runFor(options.seconds, nullptr, [&] { return polled.readings; }));
        polled.sensor.stop();
        polledMoved = false;
        empty.ticker.start();
        emptyRounds.push_back(runFor(options.seconds, &empty.timer, [&] { return empty.ticks; }));
        empty.ticker.stop();
    }
    ::close(floorFd);

    // Only the ticks that found a scan count, for all: the others are cut short.
    const std::vector<double> &floorSamples = floorTimer.samples();
    const auto row = [](const char *what, const std::vector<double> &samples) {
        std::printf("  %-22s %8.1f %8.1f %8.1f   %zu\n", what, percentile(samples, 0.5),
                    percentile(samples, 0.9), percentile(samples, 0.99), samples.size());
    };
    const auto ratio = [](const char *what, const std::vector<double> &samples,
                          const std::vector<double> &floor) {
        std::printf("  %s: median %.2f x, p99 %.2f x\n", what,
                    percentile(samples, 0.5) / percentile(floor, 0.5),
                    percentile(samples, 0.99) / percentile(floor, 0.99));
    };
    std::printf("\na device's buffer, cold ticks at 100 Hz, %d alternating rounds of %.1f s each, "
                "µs per tick that found a scan:\n",
                options.rounds, options.seconds);
    std::printf("  %-22s %8s %8s %8s   %s\n", "", "median", "p90", "p99", "ticks");
    row("buffered", bufferedTimer.samples());
    row("its floor", floorSamples);
    row("floor, Qt's publication", publishingTimer.samples());
    row("empty", empty.timer.samples());
    ratio("buffered / its floor", bufferedTimer.samples(), floorSamples);
    ratio("floor with Qt's publication / floor", publishingTimer.samples(), floorSamples);
    ratio("buffered / floor with Qt's publication", bufferedTimer.samples(),
          publishingTimer.samples());

    const double emptyCpu = cpuPercent(emptyRounds);
    const auto addedPerReading = [emptyCpu](const std::vector<Round> &rounds) {
        const Round sum = total(rounds);
        const double addedUs = sum.cpuUs - emptyCpu / 100 * sum.seconds * 1e6;
        return addedUs / double(sum.ticks);
    };
    const Round burstTotal = total(burstRounds);
    std::printf("\nthis process's CPU over the empty timer (itself %.3f %% of a core):\n",
                emptyCpu);
    std::printf("  per reading: buffered %.1f µs, its floor %.1f µs, with Qt's publication %.1f "
                "µs, polled on the reading thread %.1f µs\n",
                addedPerReading(bufferedRounds), addedPerReading(floorRounds),
                addedPerReading(publishingRounds), addedPerReading(polledRounds));
    // Without a timer of 100 Hz of its own, the process's whole CPU is the figure to compare.
    const Round oneByOne = total(bufferedRounds);
    std::printf("\nall of this process's CPU per sample:\n");
    std::printf("  bufferSize 10 at 100 Hz: %.1f µs, the sensor's thread woken by it %.1f times a "
                "second for %.1f readings a second\n",
                burstTotal.cpuUs / double(burstTotal.ticks), double(wakeUps) / burstTotal.seconds,
                double(burstTotal.ticks) / burstTotal.seconds);
    std::printf("  one at a time: %.1f µs, %.1f readings a second\n",
                oneByOne.cpuUs / double(oneByOne.ticks), double(oneByOne.ticks) / oneByOne.seconds);

    if (!benchmarkFolder.isEmpty())
        QDir(QFile::decodeName(benchmarkFolder)).removeRecursively();
    return 0;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// What an industrial-I/O device read from its buffer costs applications, and how old its readings
// are when they arrive. umockdev stands in for the device's attributes, and pipes for its node: a
// child process feeds them real scans (x, y, z of 16 bits and a timestamp), as a node woken at
// its watermark gives them, and the tests' stand-in for open() hands the kind's pipe out when the
// node is opened. The benchmark runs itself under umockdev-run for that. The kinds take turns,
// round by round:
// - the backend at 100 Hz, at 10 Hz, with bufferSize 10 at 100 Hz (a burst's scans at once), and
//   at 100 Hz on a node that brings four scans at once, as a device that samples four times as
//   fast (the test bed's device still says 100 Hz): its readings and wake-ups
//   a second, each reading's age from the scan's write to readingChanged, the time from the
//   wake-up to readingChanged, and the CPU per reading;
// - the floor: a pipe fed as the 100 Hz one, read when it wakes (a non-blocking read of what
//   waits, the newest scan unpacked and its three values scaled) and published by a backend that
//   does nothing else;
// - the same device polled through its attributes on the reading thread (its folder named; its
//   first read made slow, as sysfs reads are not on a local file system and these are);
// - an empty 100 Hz timer, what any Qt program pays.
// The pipes' reads, the backend's and the floor's, go straight to the C library: umockdev's
// wrapper puts two more system calls round every read, which a real node does not have. Built
// against a backend that reads at ticks, the same kinds measure it.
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
#include <QSocketNotifier>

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

// How a pipe is fed, every 10 ms: one scan a tick, or one every tenth; or, as a node woken at its
// watermark gives them, the scans of a burst every tenth tick, or four scans of a device that
// samples four times faster than asked, every tick. The newest of each write is stamped with the
// moment it is written, on the raw monotonic clock, and those before it at the device's period
// before that: a reading's age at readingChanged is the time from the write.
struct Feed
{
    int fd;
    int everyTicks;
    int scans;
    qint64 periodNs;
};

// A child process writes the scans into the pipes, so that its work is not counted as the
// benchmark's. It ends with this process. False when it could not be started.
bool feedScans(const std::vector<Feed> &feeds)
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
    std::vector<int> indices(feeds.size());
    for (int tick = 0;; ++tick) {
        next.tv_nsec += 10000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        for (size_t f = 0; f < feeds.size(); ++f) {
            const Feed &feed = feeds[f];
            if (tick % feed.everyTicks != 0)
                continue;
            QByteArray scans;
            timespec raw;
            clock_gettime(CLOCK_MONOTONIC_RAW, &raw);
            const qint64 nowNs = qint64(raw.tv_sec) * 1000000000 + raw.tv_nsec;
            for (int i = 0; i < feed.scans; ++i) {
                // Wrapped round long before x would overflow.
                QByteArray scan = accelerometerScan(0, indices[f]++ % 10000);
                const qint64 stampNs = nowNs - (feed.scans - 1 - i) * feed.periodNs;
                for (int byte = 0; byte < 8; ++byte)
                    scan[8 + byte] = char((stampNs >> (8 * byte)) & 0xff);
                scans += scan;
            }
            // A full pipe drops the scans, as a device's full buffer does.
            if (::write(feed.fd, scans.constData(), size_t(scans.size())) < 0 && errno != EAGAIN)
                _exit(0);
        }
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

// What wakes a sensor's thread for it: its scheduler's timer events and its notifier's, counted,
// each timed to the first readingChanged after it; and each reading's age when the last reading
// of a wake (the newest of a burst) is published.
class SensorWakes : public QObject
{
public:
    void watch(QObject *scheduler)
    {
        scheduler->installEventFilter(this);
        for (QSocketNotifier *notifier : scheduler->findChildren<QSocketNotifier *>())
            notifier->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Timer && event->type() != QEvent::SockAct)
            return false;
        takeAge();
        if (recording)
            ++wakes;
        m_wokenUs = nowUs();
        return false;
    }
    void readingChanged(quint64 timestampUs)
    {
        const double now = nowUs();
        m_ageUs = nowRawUs() - double(timestampUs);
        if (m_wokenUs > 0 && recording)
            tickUs.push_back(now - m_wokenUs);
        m_wokenUs = 0;
    }
    void takeAge()
    {
        if (m_ageUs >= 0 && recording)
            agesUs.push_back(m_ageUs);
        m_ageUs = -1;
    }

    bool recording = false;
    quint64 wakes = 0;
    std::vector<double> agesUs;
    std::vector<double> tickUs;

private:
    double m_wokenUs = 0;
    double m_ageUs = -1;
};

// A sensor of the backend on the node, fed by its own pipe.
struct BufferedKind
{
    BufferedKind(const char *name, int rate, int bufferSize, int pipe)
        : name(name)
        , rate(rate)
        , bufferSize(bufferSize)
        , pipe(pipe)
    { }

    const char *name;
    int rate;
    int bufferSize;
    int pipe;
    QAccelerometer sensor;
    QSensorBackend *backend = nullptr;
    SensorWakes wakes;
    quint64 readings = 0;
    bool watched = false;
    std::vector<Round> rounds;

    bool bind(RecordingBackendFactory &backends)
    {
        qputenv("QT_ACCEL_FILEPATH", node);
        backend = backends.bind(sensor);
        if (!backend)
            return false;
        sensor.setDataRate(rate);
        sensor.setBufferSize(bufferSize);
        QObject::connect(&sensor, &QSensor::readingChanged, [this] {
            // Its notifier, if any, is made at start or at the first read.
            if (!watched) {
                wakes.watch(pollTimerOwner(backend));
                watched = true;
            }
            ++readings;
            wakes.readingChanged(sensor.reading()->timestamp());
        });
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
    enum { At100Hz, At10Hz, Bursts, FourTimesFaster, Floor, Pipes };
    int pipes[Pipes][2];
    for (auto &ends : pipes) {
        if (!makePipe(ends))
            return 1;
    }
    const std::vector<Feed> feeds = { { pipes[At100Hz][1], 1, 1, 10000000 },
                                      { pipes[At10Hz][1], 10, 1, 100000000 },
                                      { pipes[Bursts][1], 10, 10, 10000000 },
                                      { pipes[FourTimesFaster][1], 1, 4, 2500000 },
                                      { pipes[Floor][1], 1, 1, 10000000 } };
    if (!feedScans(feeds)) {
        std::fprintf(stderr, "could not feed the pipes\n");
        return 1;
    }
    for (auto &ends : pipes)
        ::close(ends[1]);
    // The node is the kind's pipe while it runs, emptied as a buffer is when it is enabled.
    const auto nodeIs = [&](int pipe) {
        char drained[4096];
        while (::read(pipes[pipe][0], drained, sizeof drained) > 0) { }
        ReadFaults::reset();
        ReadFaults::openInstead(node, pipes[pipe][0]);
        ReadFaults::openInstead(floorNode, pipes[Floor][0]);
    };
    nodeIs(At100Hz);
    qputenv("QT_SENSORS_LOAD_PLUGINS", "0");
    QCoreApplication app(argc, argv);
    RecordingBackendFactory backends;

    BufferedKind kinds[] = { { "100 Hz", 100, 1, At100Hz },
                             { "10 Hz", 10, 1, At10Hz },
                             { "100 Hz, bufferSize 10", 100, 10, Bursts },
                             { "four scans a wake at 100 Hz", 100, 1, FourTimesFaster } };
    for (BufferedKind &kind : kinds) {
        if (!kind.bind(backends))
            return 1;
    }

    const char polledFolder[] = "/sys/bus/iio/devices/iio:device0";
    qputenv("QT_ACCEL_FILEPATH", polledFolder);
    QAccelerometer polled;
    if (!backends.bind(polled))
        return 1;
    polled.setDataRate(100);
    quint64 polledReadings = 0;
    bool polledMoved = false;
    QObject::connect(&polled, &QSensor::readingChanged, [&] {
        ++polledReadings;
        if (!polledMoved) {
            nodeIs(At100Hz);
            polledMoved = true;
        }
    });

    // The floor: its pipe read as the node is, when it wakes, and the newest scan published by a
    // backend that does nothing else.
    const int floorFd = ::open(floorNode, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (floorFd < 0)
        return 1;
    PublishingBackendFactory publishingBackends;
    QAccelerometer floorSensor;
    floorSensor.setIdentifier(PublishingBackendFactory::identifier);
    if (!floorSensor.connectToBackend() || !publishingBackends.last)
        return 1;
    QSocketNotifier floorNotifier(floorFd, QSocketNotifier::Read);
    floorNotifier.setEnabled(false);
    SensorWakes floorWakes;
    floorNotifier.installEventFilter(&floorWakes);
    quint64 floorReadings = 0;
    QObject::connect(&floorNotifier, &QSocketNotifier::activated, [&] {
        double values[3];
        qint64 timestampNs;
        if (readNewestScan(floorFd, values, &timestampNs))
            publishingBackends.last->publish(values, quint64(timestampNs / 1000));
    });
    QObject::connect(&floorSensor, &QSensor::readingChanged, [&] {
        ++floorReadings;
        floorWakes.readingChanged(floorSensor.reading()->timestamp());
    });

    EmptyTicker empty;

    std::vector<Round> floorRounds, polledRounds, emptyRounds, idleRounds;
    const auto recording = [](SensorWakes *wakes) {
        return [wakes](bool on) {
            wakes->takeAge();
            wakes->recording = on;
        };
    };
    for (int round = 0; round < options.rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
        for (BufferedKind &kind : kinds) {
            nodeIs(kind.pipe);
            kind.watched = false;
            kind.sensor.start();
            kind.rounds.push_back(runFor(
                options.seconds, nullptr, [&] { return kind.readings; }, recording(&kind.wakes)));
            if (round == 0)
                std::fprintf(stderr, "%s: %s\n", kind.name,
                             kind.sensor.property("readingMethod").toByteArray().constData());
            kind.sensor.stop();
        }
        floorSensor.start();
        floorNotifier.setEnabled(true);
        floorRounds.push_back(runFor(
            options.seconds, nullptr, [&] { return floorReadings; }, recording(&floorWakes)));
        floorNotifier.setEnabled(false);
        floorSensor.stop();
        ReadFaults::delayReads(QByteArray(polledFolder) + "/in_accel_x_raw",
                               2 * ReadScheduler::slowReadMs);
        polled.start();
        polledRounds.push_back(runFor(options.seconds, nullptr, [&] { return polledReadings; }));
        polled.stop();
        polledMoved = false;
        nodeIs(At100Hz);
        empty.ticker.start();
        emptyRounds.push_back(runFor(options.seconds, &empty.timer, [&] { return empty.ticks; }));
        empty.ticker.stop();
        idleRounds.push_back(runFor(options.seconds, nullptr, [] { return quint64(1); }));
    }
    ::close(floorFd);

    const double emptyCpu = cpuPercent(emptyRounds);
    const auto addedPerReading = [emptyCpu](const std::vector<Round> &rounds) {
        const Round sum = total(rounds);
        const double addedUs = sum.cpuUs - emptyCpu / 100 * sum.seconds * 1e6;
        return addedUs / double(sum.ticks);
    };
    std::printf("\na device's buffer, %d alternating rounds of %.1f s each; a reading's age is "
                "from the scan's write into the node to readingChanged (for a burst, its "
                "newest)\n",
                options.rounds, options.seconds);
    // The process's whole CPU over an idle one's, per reading: a backend woken by its node has no
    // timer of 100 Hz to subtract.
    const double idleCpu = cpuPercent(idleRounds);
    const auto perReading = [idleCpu](const std::vector<Round> &rounds) {
        const Round sum = total(rounds);
        return (sum.cpuUs - idleCpu / 100 * sum.seconds * 1e6) / double(sum.ticks);
    };
    std::printf("  %-26s %10s %10s %10s %10s %12s %12s %12s\n", "", "readings/s", "wake-ups/s",
                "age median", "age p99", "wake→reading", "CPU/reading", "over timer");
    const auto row = [&](const char *name, const std::vector<Round> &rounds,
                         const SensorWakes &wakes) {
        const Round sum = total(rounds);
        std::printf("  %-26s %10.1f %10.1f %7.2f ms %7.2f ms %9.1f µs %9.1f µs %9.1f µs\n", name,
                    double(sum.ticks) / sum.seconds, double(wakes.wakes) / sum.seconds,
                    percentile(wakes.agesUs, 0.5) / 1000, percentile(wakes.agesUs, 0.99) / 1000,
                    percentile(wakes.tickUs, 0.5), perReading(rounds), addedPerReading(rounds));
    };
    for (const BufferedKind &kind : kinds)
        row(kind.name, kind.rounds, kind.wakes);
    row("the floor, 100 Hz", floorRounds, floorWakes);
    std::printf("  CPU per reading: the process's over an idle one's (itself %.3f %% of a core), "
                "and over an empty 100 Hz timer's (%.3f %%)\n",
                idleCpu, emptyCpu);
    std::printf("  the same device polled through its attributes on the reading thread: %.1f µs "
                "over the empty timer\n",
                addedPerReading(polledRounds));
    std::printf("  backend ÷ the floor, CPU per reading at 100 Hz: %.2f\n",
                perReading(kinds[0].rounds) / perReading(floorRounds));

    if (!benchmarkFolder.isEmpty())
        QDir(QFile::decodeName(benchmarkFolder)).removeRecursively();
    return 0;
}

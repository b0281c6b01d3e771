// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The cost of a tick of an industrial-I/O device read from its buffer, as applications pay it:
// at 100 Hz, cold. umockdev stands in for the device: its attributes are files, its node a line
// fed with real scans (x, y, z of 16 bits and a timestamp) at 100 Hz. The benchmark runs itself
// under umockdev-run for that. The kinds take turns, round by round:
// - the backend on the buffered device, each tick timed from its timer event to readingChanged;
// - its floor, on a second node fed the same: a non-blocking read of what waits, the newest scan
//   unpacked and its three values scaled, in a 100 Hz Qt timer slot;
// - the backend with bufferSize 10: how often the sensor's thread wakes, and the CPU per sample;
// - the same device polled through its attributes on the reading thread (its folder named; its
//   first read made slow, as sysfs reads are not on a local file system and these are);
// - an empty 100 Hz timer, what any Qt program pays.
//
// bufferedtickbenchmark [--rounds N] [--seconds S]   (per round and kind; default 20 rounds of 1 s)

#include "readfaults.h"
#include "recordingbackendfactory.h"
#include "rounds.h"
#include "ticktiming.h"
#include "umockdevtestbed.h"

#include "linuxsysaccelerometer.h"

#include <QAccelerometer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSensorBackend>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double deviceScale = 0.009806650;
constexpr int scanSize = 16;

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Runs this program again under umockdev-run, with the devices and their nodes' scripts.
int runUnderUmockdev(int argc, char *argv[], int rounds, double seconds)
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
    // All the rounds' kinds, with room to spare.
    const int scans = int((rounds * 5 * (seconds + 0.4) + 30) * 100 * 1.5);
    const QByteArray script = umockdevScanScript(0, scans);
    // The device to buffer, and a second one whose node the floor reads.
    const QByteArray devices
        = UmockdevAccelerometer().description(0) + UmockdevAccelerometer().description(1);
    if (!writeFile(folder + QStringLiteral("/devices.umockdev"), devices)
        || !writeFile(folder + QStringLiteral("/node0.script"), script)
        || !writeFile(folder + QStringLiteral("/node1.script"), script))
        return 1;
    qputenv("BUFFERED_BENCHMARK_FOLDER", folderTemplate);
    std::vector<QByteArray> arguments = {
        QFile::encodeName(umockdev),
        "-d",
        QFile::encodeName(folder + QStringLiteral("/devices.umockdev")),
        "-s",
        "/dev/iio:device0=" + QFile::encodeName(folder + QStringLiteral("/node0.script")),
        "-s",
        "/dev/iio:device1=" + QFile::encodeName(folder + QStringLiteral("/node1.script")),
        "--",
    };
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

// The node is a line: raw, so that every byte of a scan arrives as it is.
bool makeRaw(const char *node)
{
    const int fd = ::open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    termios settings;
    const bool done = fd >= 0 && tcgetattr(fd, &settings) == 0
        && (cfmakeraw(&settings), tcsetattr(fd, TCSANOW, &settings) == 0);
    if (fd >= 0)
        ::close(fd);
    return done;
}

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
        return runUnderUmockdev(argc, argv, options.rounds, options.seconds);
    qputenv("QT_SENSORS_LOAD_PLUGINS", "0");
    QCoreApplication app(argc, argv);
    const QByteArray benchmarkFolder = qgetenv("BUFFERED_BENCHMARK_FOLDER");
    if (!makeRaw("/dev/iio:device0") || !makeRaw("/dev/iio:device1")) {
        std::fprintf(stderr, "could not set the nodes raw\n");
        return 1;
    }
    RecordingBackendFactory backends;

    PollingSensor buffered;
    TickTimer bufferedTimer;
    if (!buffered.bind(backends, "/dev/iio:device0"))
        return 1;
    buffered.backend->installEventFilter(&bufferedTimer);
    QObject::connect(&buffered.sensor, &QSensor::readingChanged, [&] { bufferedTimer.finish(); });

    PollingSensor bursts;
    TimerEventCounter burstWakeUps;
    if (!bursts.bind(backends, "/dev/iio:device0"))
        return 1;
    bursts.sensor.setBufferSize(10);
    bursts.backend->installEventFilter(&burstWakeUps);

    const char polledFolder[] = "/sys/bus/iio/devices/iio:device0";
    PollingSensor polled;
    if (!polled.bind(backends, polledFolder))
        return 1;
    const auto startPolled = [&] {
        ReadFaults::delayReads(QByteArray(polledFolder) + "/in_accel_x_raw",
                               2 * LinuxSysAccelerometer::slowReadMs);
        return polled.sensor.start();
    };
    bool polledMoved = false;
    QObject::connect(&polled.sensor, &QSensor::readingChanged, [&] {
        if (!polledMoved) {
            ReadFaults::reset();
            polledMoved = true;
        }
    });

    // The floor: the second node, read as the backend reads the first.
    const int floorFd = ::open("/dev/iio:device1", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (floorFd < 0)
        return 1;
    QTimer floorTicker;
    TickTimer floorTimer;
    timeEvery10Ms(floorTicker, floorTimer);
    quint64 floorTicks = 0;
    volatile double sink = 0;
    QObject::connect(&floorTicker, &QTimer::timeout, [&] {
        unsigned char chunk[64 * scanSize];
        const ssize_t length = ::read(floorFd, chunk, sizeof chunk);
        if (length < scanSize) {
            floorTimer.cancel();
            return;
        }
        const unsigned char *scan = chunk + (length / scanSize - 1) * scanSize;
        for (int axis = 0; axis < 3; ++axis)
            sink = double(qint16(scan[2 * axis] | (scan[2 * axis + 1] << 8))) * deviceScale;
        qint64 timestamp = 0;
        for (int byte = 7; byte >= 0; --byte)
            timestamp = (timestamp << 8) | scan[8 + byte];
        sink = double(timestamp / 1000);
        ++floorTicks;
        floorTimer.finish();
    });

    EmptyTicker empty;

    std::vector<Round> bufferedRounds, floorRounds, burstRounds, polledRounds, emptyRounds;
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

    // Only the ticks that found a scan count, for both: the others are cut short.
    const std::vector<double> &floorSamples = floorTimer.samples();
    const auto row = [](const char *what, const std::vector<double> &samples) {
        std::printf("  %-10s %8.1f %8.1f %8.1f   %zu\n", what, percentile(samples, 0.5),
                    percentile(samples, 0.9), percentile(samples, 0.99), samples.size());
    };
    std::printf("\na device's buffer, cold ticks at 100 Hz, %d alternating rounds of %.1f s each, "
                "µs per tick that found a scan:\n",
                options.rounds, options.seconds);
    std::printf("  %-10s %8s %8s %8s   %s\n", "", "median", "p90", "p99", "ticks");
    row("buffered", bufferedTimer.samples());
    row("its floor", floorSamples);
    row("empty", empty.timer.samples());
    std::printf("  buffered / its floor: median %.2f x, p99 %.2f x\n",
                percentile(bufferedTimer.samples(), 0.5) / percentile(floorSamples, 0.5),
                percentile(bufferedTimer.samples(), 0.99) / percentile(floorSamples, 0.99));

    const double emptyCpu = cpuPercent(emptyRounds);
    const auto addedPerReading = [emptyCpu](const std::vector<Round> &rounds) {
        const Round sum = total(rounds);
        const double addedUs = sum.cpuUs - emptyCpu / 100 * sum.seconds * 1e6;
        return addedUs / double(sum.ticks);
    };
    const Round burstTotal = total(burstRounds);
    std::printf("\nwhole process, CPU over the empty timer (itself %.3f %% of a core):\n",
                emptyCpu);
    std::printf("  per reading: buffered %.1f µs, its floor %.1f µs, polled on the reading thread "
                "%.1f µs\n",
                addedPerReading(bufferedRounds), addedPerReading(floorRounds),
                addedPerReading(polledRounds));
    // Without a timer of 100 Hz of its own, the process's whole CPU is the figure to compare.
    const Round oneByOne = total(bufferedRounds);
    std::printf("\nall of the process's CPU per sample:\n");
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

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The cost of one poll tick, side by side with the floor (pread and strtof on an open file, no
// Qt) and a naive reader that opens and closes the file per sample, also in the gravity and user
// modes with the axes turned; the same for an
// industrial-I/O device's folder against its own floor (three preads, strtol and the scale); then
// the whole process at 100 Hz for a while.
//
// tickbenchmark [--process-seconds N] [Google Benchmark options]

#include "allocationcounter.h"
#include "recordingbackendfactory.h"

#include <QAbstractEventDispatcher>
#include <QAccelerometer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSensorBackend>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

const char sampleLine[] = "(12,-34,980)\n";
QString samplePath;
// An industrial-I/O device's folder: three raw attributes and a scale.
QString devicePath;
const char *const rawAttributes[3] = { "in_accel_x_raw", "in_accel_y_raw", "in_accel_z_raw" };
const char *const rawValues[3] = { "12\n", "-34\n", "980\n" };
constexpr double deviceScale = 0.009576806;

// What a reader without Qt does with a line: skip the wrapping, three strtof.
bool parseWithStrtof(const char *line, float values[3])
{
    const char *p = line;
    if (*p == '(' || *p == '[')
        ++p;
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        values[i] = -std::strtof(p, &end);
        if (end == p)
            return false;
        p = end + 1;
    }
    return true;
}

RecordingBackendFactory *registration = nullptr;

struct BoundSensor
{
    QAccelerometer sensor;
    QSensorBackend *backend = nullptr;
    int timerId = 0;
    quint64 readings = 0;
};

// `shape` sets what an application may ask of its readings.
bool bind(BoundSensor &bound, int rate, void (*shape)(QAccelerometer &) = nullptr)
{
    bound.backend = registration->bind(bound.sensor);
    if (!bound.backend)
        return false;
    bound.sensor.setDataRate(rate);
    if (shape)
        shape(bound.sensor);
    QObject::connect(&bound.sensor, &QSensor::readingChanged, [&bound] { ++bound.readings; });
    if (!bound.sensor.start())
        return false;
    const auto timers
        = QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(bound.backend));
    bound.timerId = timers.isEmpty() ? 0 : timers.first().timerId;
    return bound.timerId != 0;
}

void shapedTick(benchmark::State &state, void (*shape)(QAccelerometer &))
{
    BoundSensor bound;
    if (!bind(bound, 1, shape)) { // 1 Hz: the real timer stays out of the way of the sent ticks
        state.SkipWithError("could not bind the backend");
        return;
    }
    QTimerEvent tick(bound.timerId);
    const std::uint64_t allocationsBefore = AllocationCounter::count();
    AllocationCounter::setEnabled(true);
    for (auto _ : state)
        QCoreApplication::sendEvent(pollTimerOwner(bound.backend), &tick);
    AllocationCounter::setEnabled(false);
    state.counters["allocs/tick"] = benchmark::Counter(
        double(AllocationCounter::count() - allocationsBefore) / double(state.iterations()));
    if (bound.readings != quint64(state.iterations()))
        state.SkipWithError("not every tick published a reading");
}

void backendTick(benchmark::State &state)
{
    shapedTick(state, nullptr);
}

// The same with a mount matrix set, which multiplies every reading.
void backendTickWithMountMatrix(benchmark::State &state)
{
    qputenv("QT_ACCEL_MOUNT_MATRIX", "0, 1, 0; -1, 0, 0; 0, 0, 1");
    backendTick(state);
    qunsetenv("QT_ACCEL_MOUNT_MATRIX");
}

// Gravity or the user's part, with the axes turned: the filter and the turn on every reading.
void turnAxes(QAccelerometer &sensor)
{
    sensor.setAxesOrientationMode(QSensor::UserOrientation);
    sensor.setUserOrientation(90);
}

void backendTickGravityTurned(benchmark::State &state)
{
    shapedTick(state, [](QAccelerometer &sensor) {
        sensor.setAccelerationMode(QAccelerometer::Gravity);
        turnAxes(sensor);
    });
}

void backendTickUserTurned(benchmark::State &state)
{
    shapedTick(state, [](QAccelerometer &sensor) {
        sensor.setAccelerationMode(QAccelerometer::User);
        turnAxes(sensor);
    });
}

// The backend on the device's folder.
void deviceTick(benchmark::State &state)
{
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(devicePath));
    backendTick(state);
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(samplePath));
}

// Its floor: the three attributes kept open, pread, strtol and the scale.
void deviceFloorTick(benchmark::State &state)
{
    int fds[3];
    for (int axis = 0; axis < 3; ++axis)
        fds[axis] = ::open(
            QFile::encodeName(devicePath + QLatin1Char('/') + QLatin1String(rawAttributes[axis]))
                .constData(),
            O_RDONLY | O_CLOEXEC);
    char text[64];
    double values[3];
    for (auto _ : state) {
        for (int axis = 0; axis < 3; ++axis) {
            const ssize_t length = pread(fds[axis], text, sizeof text - 1, 0);
            text[length > 0 ? length : 0] = '\0';
            values[axis] = double(std::strtol(text, nullptr, 10)) * deviceScale;
        }
        benchmark::DoNotOptimize(values);
    }
    for (const int fd : fds)
        ::close(fd);
}

void floorTick(benchmark::State &state)
{
    const int fd = ::open(QFile::encodeName(samplePath).constData(), O_RDONLY | O_CLOEXEC);
    char line[4097];
    float values[3];
    for (auto _ : state) {
        const ssize_t length = pread(fd, line, sizeof line - 1, 0);
        line[length > 0 ? length : 0] = '\0';
        benchmark::DoNotOptimize(parseWithStrtof(line, values));
        benchmark::DoNotOptimize(values);
    }
    ::close(fd);
}

void naiveTick(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(samplePath);
    char line[4097];
    float values[3];
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        const ssize_t length = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        line[length > 0 ? length : 0] = '\0';
        benchmark::DoNotOptimize(parseWithStrtof(line, values));
        benchmark::DoNotOptimize(values);
    }
}

// Keeps the median real time of every benchmark's repetitions.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    explicit MedianReporter(OutputOptions options)
        : ConsoleReporter(options)
    { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.aggregate_name == "median") {
                medianNs[run.run_name.function_name] = run.GetAdjustedRealTime();
                const auto allocations = run.counters.find("allocs/tick");
                // The worst of the backend's ticks.
                if (allocations != run.counters.end())
                    allocationsPerTick = std::max(allocationsPerTick, allocations->second.value);
            }
        }
    }
    std::map<std::string, double> medianNs;
    double allocationsPerTick = -1;
};

// CPU time this process has run, in nanoseconds, as the scheduler counts it (precise, unlike the
// tick-sampled figures of getrusage).
double cpuNanoseconds()
{
    QFile schedstat(QStringLiteral("/proc/self/schedstat"));
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    return schedstat.readAll().split(' ').value(0).toDouble();
}

long contextSwitches()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

struct ProcessFigures
{
    double cpuPercent;
    double wakeUpsPerSecond;
    double rate;
};

// Runs the event loop for the given time, with whatever timers are set up, and measures.
template<typename Ticks> ProcessFigures measureEventLoop(int seconds, Ticks ticks)
{
    // Setting up and the first ticks are paid once; what counts is the steady state.
    QTimer::singleShot(200, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const quint64 ticksBefore = ticks();
    const double cpuBefore = cpuNanoseconds();
    const long switchesBefore = contextSwitches();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    return { (cpuNanoseconds() - cpuBefore) / (elapsed * 1e9) * 100,
             (contextSwitches() - switchesBefore) / elapsed, (ticks() - ticksBefore) / elapsed };
}

void measureProcess(int seconds)
{
    std::printf("\nwhole process at 100 Hz for %d s each (CPU as %% of one core):\n", seconds);
    const auto print = [](const char *what, const ProcessFigures &figures) {
        std::printf("  %-28s CPU %6.3f %%   wake-ups %6.1f/s   rate %7.2f Hz (%+.2f %%)\n", what,
                    figures.cpuPercent, figures.wakeUpsPerSecond, figures.rate, figures.rate - 100);
    };

    {
        BoundSensor bound;
        if (!bind(bound, 100)) {
            std::fprintf(stderr, "could not bind the backend\n");
            return;
        }
        print("backend, readings counted",
              measureEventLoop(seconds, [&] { return bound.readings; }));
    }
    {
        // What any Qt program pays for a 100 Hz timer that does nothing.
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        quint64 timeouts = 0;
        QObject::connect(&timer, &QTimer::timeout, [&timeouts] { ++timeouts; });
        timer.start();
        print("empty Qt timer (reference)", measureEventLoop(seconds, [&] { return timeouts; }));
    }
    {
        // What this machine charges for waking a thread 100 times a second at all.
        const double cpuBefore = cpuNanoseconds();
        const long switchesBefore = contextSwitches();
        QElapsedTimer clock;
        clock.start();
        timespec next {};
        clock_gettime(CLOCK_MONOTONIC, &next);
        int wakes = 0;
        while (clock.elapsed() < seconds * 1000) {
            next.tv_nsec += 10000000;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            ++wakes;
        }
        const double elapsed = clock.nsecsElapsed() / 1e9;
        print("clock_nanosleep (floor)",
              { (cpuNanoseconds() - cpuBefore) / (elapsed * 1e9) * 100,
                (contextSwitches() - switchesBefore) / elapsed, wakes / elapsed });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_SENSORS_LOAD_PLUGINS", "0");
    int processSeconds = 10;
    // The kinds' repetitions in random order, so that a slow spell of the machine does not fall
    // on one kind alone; given options come after, and win.
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> arguments { argv[0], interleaving };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--process-seconds") == 0 && i + 1 < argc)
            processSeconds = std::atoi(argv[++i]);
        else
            arguments.push_back(argv[i]);
    }
    int benchmarkArgc = int(arguments.size());
    // Google Benchmark leaves a reporter of one's own to choose its colours.
    bool colour = isatty(STDOUT_FILENO);
    for (const char *argument : arguments) {
        if (std::strcmp(argument, "--benchmark_color=false") == 0)
            colour = false;
    }
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    samplePath = dir.filePath(QStringLiteral("sample"));
    QFile sample(samplePath);
    if (!sample.open(QIODevice::WriteOnly)
        || sample.write(sampleLine) != qint64(strlen(sampleLine)))
        return 1;
    sample.close();
    devicePath = dir.filePath(QStringLiteral("device"));
    if (!QDir().mkdir(devicePath))
        return 1;
    for (int axis = 0; axis < 3; ++axis) {
        QFile attribute(devicePath + QLatin1Char('/') + QLatin1String(rawAttributes[axis]));
        if (!attribute.open(QIODevice::WriteOnly) || attribute.write(rawValues[axis]) < 0)
            return 1;
    }
    QFile scale(devicePath + QStringLiteral("/in_accel_scale"));
    if (!scale.open(QIODevice::WriteOnly) || scale.write("0.009576806\n") < 0)
        return 1;
    scale.close();
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(samplePath));
    RecordingBackendFactory backends;
    registration = &backends;

    constexpr int repetitions = 10;
    const std::pair<const char *, void (*)(benchmark::State &)> kinds[] = {
        { "backend_tick", backendTick },
        { "backend_tick_mount_matrix", backendTickWithMountMatrix },
        { "backend_tick_gravity_turned", backendTickGravityTurned },
        { "backend_tick_user_turned", backendTickUserTurned },
        { "floor_pread_strtof", floorTick },
        { "naive_open_read_close", naiveTick },
        { "device_tick", deviceTick },
        { "device_floor_pread_strtol", deviceFloorTick },
    };
    for (const auto &[name, function] : kinds)
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    benchmark::Initialize(&benchmarkArgc, arguments.data());
    MedianReporter reporter(colour ? benchmark::ConsoleReporter::OO_Defaults
                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    if (reporter.medianNs.size() == std::size(kinds)) {
        const double tick = reporter.medianNs["backend_tick"];
        const double matrixTick = reporter.medianNs["backend_tick_mount_matrix"];
        const double floor = reporter.medianNs["floor_pread_strtof"];
        const double naive = reporter.medianNs["naive_open_read_close"];
        std::printf("\nmedians of %d runs, ns per tick:\n", repetitions);
        std::printf("  1 backend tick     %8.0f ns  (%.2f x the floor)\n", tick, tick / floor);
        std::printf("  1 with mount matrix %7.0f ns  (%.2f x the floor)\n", matrixTick,
                    matrixTick / floor);
        for (const auto &[name, label] :
             { std::pair("backend_tick_gravity_turned", "gravity, turned"),
               std::pair("backend_tick_user_turned", "user, turned") }) {
            const double shaped = reporter.medianNs[name];
            std::printf("  1 %-17s%8.0f ns  (%.2f x the floor, %+.1f %% on 1)\n", label, shaped,
                        shaped / floor, (shaped / tick - 1) * 100);
        }
        std::printf("  2 floor            %8.0f ns\n", floor);
        std::printf("  3 naive            %8.0f ns  (%.2f x the floor)\n", naive, naive / floor);
        const double device = reporter.medianNs["device_tick"];
        const double deviceFloor = reporter.medianNs["device_floor_pread_strtol"];
        std::printf("  4 device tick      %8.0f ns  (%.2f x its floor)\n", device,
                    device / deviceFloor);
        std::printf("  5 device floor     %8.0f ns\n", deviceFloor);
        std::printf("  heap allocations per backend tick: %.2f\n", reporter.allocationsPerTick);
    }

    if (processSeconds > 0)
        measureProcess(processSeconds);
    return 0;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// An application of several accelerometers on the device QT_ACCEL_FILEPATH names, for the tests
// of a device that sensors share: each at its own rate and buffer size, on the main thread or one
// of its own. It prints every reading as "sensor timestamp x y z arrival arrival_raw", the arrival
// in milliseconds since the program began and in microseconds of the raw monotonic clock (the
// clock of a device's stamps), each sensor's end, and where asked how many threads run before
// the sensors and before their end, and the longest that the main thread did not get to its
// events while the sensors ran.

#include "processthreads.h"

#include <QAccelerometer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Held while a line reads the clock and is written, so lines from several threads never mix and
// their raw arrival times come out in printed order.
std::mutex printing;
QElapsedTimer sinceStart;

// Every format gets the same argument list and takes as much of it as it needs from the front,
// since printf ignores surplus arguments. A format can therefore stop early but not skip: "%d
// error %llu" puts its code in the timestamp's place, and "%d threads at the end" its count in the
// sensor's.
void print(const char *format, int sensor, quint64 timestamp = 0, double x = 0, double y = 0,
           double z = 0)
{
    const std::lock_guard<std::mutex> locker(printing);
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    // The raw clock in whole microseconds: 12 s and 345678900 ns give 12345678. The cast comes
    // before the multiplication so that the product is formed in 64 bits.
    std::printf(format, sensor, static_cast<unsigned long long>(timestamp), x, y, z,
                static_cast<long long>(sinceStart.elapsed()),
                static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    // Output to a file or pipe is buffered, so without this a reader that counts lines while the
    // program runs would see them late, and SIGKILL would lose them.
    std::fflush(stdout);
}

// A sensor with the thread it lives in. A null thread means the main thread; a null sensor means
// it was destroyed before the end, which later steps must check. After setup, only the sensor's
// own handler touches the count of readings.
struct Member
{
    QAccelerometer *sensor = nullptr;
    QThread *thread = nullptr;
    int readings = 0;
};

// Runs `work` in the sensor's thread, and waits for it.
template<typename Work> void inThreadOf(const Member &member, Work work)
{
    // A blocking queued call to the caller's own thread would deadlock, so a sensor of the main
    // thread is called directly. With another thread the caller waits, which is why `work` may
    // capture the caller's locals by reference.
    if (!member.thread)
        work();
    else
        QMetaObject::invokeMethod(member.sensor, work, Qt::BlockingQueuedConnection);
}

// Waits in an event loop rather than asleep, so timers and the sensors of the main thread go on
// working meanwhile.
void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    sinceStart.start();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // May be given repeatedly; the order on the command line gives the sensors their numbers, from
    // 0.
    const QCommandLineOption sensorOption(
        QStringLiteral("sensor"),
        QStringLiteral("A sensor: rate in Hz, then optionally \",buffer size\" and \",thread\"."),
        QStringLiteral("rate"));
    const QCommandLineOption pathOption(
        QStringLiteral("sensor-path"),
        QStringLiteral(
            "The path the sensor given in the same place names, instead of QT_ACCEL_FILEPATH."),
        QStringLiteral("path"));
    const QCommandLineOption cyclesOption(
        QStringLiteral("cycles"),
        QStringLiteral("Start and stop the first sensor this often first."), QStringLiteral("n"),
        QStringLiteral("0"));
    const QCommandLineOption cycleRateOption(QStringLiteral("cycle-rate"),
                                             QStringLiteral("Its rate in those runs."),
                                             QStringLiteral("rate"));
    const QCommandLineOption cycleOption(QStringLiteral("cycle-ms"),
                                         QStringLiteral("How long each of those runs."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("How long all run."), QStringLiteral("s"),
                                           QStringLiteral("3"));
    const QCommandLineOption stopOption(QStringLiteral("stop-first-after-ms"),
                                        QStringLiteral("Stop and destroy the first sensor then."),
                                        QStringLiteral("ms"));
    const QCommandLineOption thenRateOption(QStringLiteral("then-rate"),
                                            QStringLiteral("Set every sensor to this rate..."),
                                            QStringLiteral("rate"));
    const QCommandLineOption atOption(QStringLiteral("at-ms"),
                                      QStringLiteral("...this long after they started."),
                                      QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption stopAtOption(
        QStringLiteral("stop-first-at-reading"),
        QStringLiteral("Stop the first sensor when it hears of its reading n, and print what its "
                       "reading() holds at the end."),
        QStringLiteral("n"));
    const QCommandLineOption threadsOption(
        QStringLiteral("count-threads"),
        QStringLiteral("Print how many threads run before the sensors, and before their end."));
    const QCommandLineOption lateOption(
        QStringLiteral("start-last-after-ms"),
        QStringLiteral("Start the last sensor this long after the others."), QStringLiteral("ms"));
    const QCommandLineOption stallsOption(
        QStringLiteral("watch-stalls"),
        QStringLiteral("Print the longest time the main thread did not get to a 5 ms timer while "
                       "the sensors ran."));
    const QCommandLineOption stallOption(
        QStringLiteral("stall-main-ms"),
        QStringLiteral("Keep the main thread busy this long, as a page load or a long paint..."),
        QStringLiteral("ms"));
    const QCommandLineOption stallAtOption(QStringLiteral("stall-at-ms"),
                                           QStringLiteral("...this long after the start."),
                                           QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption stallSensorOption(
        QStringLiteral("stall-thread-of"),
        QStringLiteral("...in the thread of sensor n instead, as a busy worker's."),
        QStringLiteral("n"));
    const QCommandLineOption killOption(QStringLiteral("kill-after-ms"),
                                        QStringLiteral("Be killed then, with SIGKILL."),
                                        QStringLiteral("ms"));
    parser.addOptions({ sensorOption, pathOption, cyclesOption, cycleRateOption, cycleOption,
                        secondsOption, stopAtOption, stopOption, thenRateOption, atOption,
                        killOption, threadsOption, lateOption, stallsOption, stallOption,
                        stallAtOption, stallSensorOption });
    parser.process(app);

    const bool countThreads = parser.isSet(threadsOption);
    // Counted before any sensor exists, as the baseline for the count at the end.
    if (countThreads)
        print("%d threads before the sensors\n", processThreads());
    // Without the option, -1 never equals a count of readings, which is at least 1 when compared.
    const int stopAt = parser.isSet(stopAtOption) ? parser.value(stopAtOption).toInt() : -1;
    std::vector<Member> members;
    const QStringList paths = parser.values(pathOption);
    const QByteArray filePath = qgetenv("QT_ACCEL_FILEPATH");
    for (const QString &description : parser.values(sensorOption)) {
        const QStringList parts = description.split(QLatin1Char(','));
        Member member;
        // Made without a parent, since an object with one cannot be moved to another thread.
        member.sensor = new QAccelerometer;
        // The backend takes its path when it is made.
        if (members.size() < size_t(paths.size())) {
            // members.size() is the number of the sensor being made, as it is appended last. With
            // two paths and three sensors, sensors 0 and 1 connect here to their own paths, and
            // sensor 2 is left with QT_ACCEL_FILEPATH as the program found it.
            qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(paths[int(members.size())]));
            member.sensor->connectToBackend();
            qputenv("QT_ACCEL_FILEPATH", filePath);
        }
        // "50,10,thread" is 50 Hz, a buffer of 10 and a thread of its own; "50" alone has a buffer
        // of 1 and stays in the main thread. "thread" counts only as the third field.
        member.sensor->setDataRate(parts.value(0).toInt());
        member.sensor->setBufferSize(parts.value(1, QStringLiteral("1")).toInt());
        if (parts.value(2) == QLatin1String("thread")) {
            member.thread = new QThread;
            member.thread->start();
            // Comes after the settings above, which are made from this thread while the sensor
            // still belongs to it; only its current thread may move an object away.
            member.sensor->moveToThread(member.thread);
        }
        members.push_back(member);
    }
    // Connects only once the vector is complete: the handlers keep references to its elements,
    // which a later push_back could move.
    for (size_t i = 0; i < members.size(); ++i) {
        Member &member = members[i];
        const int index = int(i);
        // The direct connection runs the handler at the moment of the signal, in the thread that
        // emits it, so the arrival printed has no wait in an event queue added to it.
        QObject::connect(
            member.sensor, &QSensor::readingChanged, member.sensor,
            [&member, index, stopAt] {
                const QAccelerometerReading *reading = member.sensor->reading();
                ++member.readings;
                print("%d %llu %.9g %.9g %.9g %lld %lld\n", index, reading->timestamp(),
                      reading->x(), reading->y(), reading->z());
                // Stops from within the signal itself, after the n-th reading is printed. Readings
                // from the --cycles runs count too, as the handler is connected before them and
                // the count is not reset.
                if (index == 0 && member.readings == stopAt)
                    member.sensor->stop();
            },
            Qt::DirectConnection);
        QObject::connect(
            member.sensor, &QSensor::sensorError, member.sensor,
            [index](int error) { print("%d error %llu\n", index, quint64(error)); },
            Qt::DirectConnection);
    }
    // With no sensor there is nothing to run, and the code below relies on members[0] and on
    // size() - 1.
    if (members.empty())
        return 2;

    const int cycles = parser.value(cyclesOption).toInt();
    const int cycleMs = parser.value(cycleOption).toInt();
    const int rate = members[0].sensor->dataRate();
    if (parser.isSet(cycleRateOption))
        members[0].sensor->setDataRate(parser.value(cycleRateOption).toInt());
    // With --cycle-ms 0, stop() follows start() with no turn of the main event loop between them.
    // These starts are not printed, unlike the ones below.
    for (int cycle = 0; cycle < cycles; ++cycle) {
        inThreadOf(members[0], [&] { members[0].sensor->start(); });
        if (cycleMs > 0)
            spin(cycleMs);
        inThreadOf(members[0], [&] { members[0].sensor->stop(); });
    }
    // The sensor's own rate again for the main run, after cycles that may have used --cycle-rate.
    members[0].sensor->setDataRate(rate);

    // Starts sensor i in its own thread and prints the result from here, once inThreadOf() has
    // returned and `started` is set.
    const auto start = [&members](size_t i) {
        bool started = false;
        inThreadOf(members[i], [&] { started = members[i].sensor->start(); });
        print(started ? "%d started\n" : "%d not started\n", int(i));
    };
    const bool lastLate = parser.isSet(lateOption);
    // With --start-last-after-ms the loop ends one short: of three sensors, 0 and 1 start here and
    // 2 from the timer below. A single sensor is then the late one.
    for (size_t i = 0; i < members.size() - (lastLate ? 1 : 0); ++i)
        start(i);
    // This timer and the ones below fire only while spin() runs for --seconds, so a longer delay
    // never takes effect. That also keeps their references to main's locals valid.
    if (lastLate)
        QTimer::singleShot(parser.value(lateOption).toInt(), &app,
                           [&] { start(members.size() - 1); });
    if (parser.isSet(thenRateOption)) {
        QTimer::singleShot(parser.value(atOption).toInt(), &app, [&] {
            const int rate = parser.value(thenRateOption).toInt();
            for (Member &member : members) {
                // The first sensor may already be destroyed. The others change one after another,
                // each in its own thread, and the note follows once all have.
                if (member.sensor)
                    inThreadOf(member, [&] { member.sensor->setDataRate(rate); });
            }
            print("%d rate changed\n", rate);
        });
    }
    if (parser.isSet(stallOption)) {
        const int stallMs = parser.value(stallOption).toInt();
        // Loops without returning to the event loop, so nothing else queued for that thread is
        // handled until the time is up.
        const auto stall = [stallMs] {
            print("%d ms stall begins\n", stallMs);
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < stallMs) { }
        };
        QObject *stalled = &app;
        if (parser.isSet(stallSensorOption))
            stalled = members.at(size_t(parser.value(stallSensorOption).toInt())).sensor;
        // The timer fires in the main thread, but the queued call runs in the thread of `stalled`.
        // It does not wait, so a stalled worker leaves the main thread free.
        QTimer::singleShot(parser.value(stallAtOption).toInt(), &app, [stalled, stall] {
            QMetaObject::invokeMethod(stalled, stall, Qt::QueuedConnection);
        });
    }
    if (parser.isSet(killOption)) {
        // SIGKILL cannot be caught: no sensor is stopped and no destructor runs, so whatever the
        // sensors would put back on the device stays as it is.
        QTimer::singleShot(parser.value(killOption).toInt(), &app, [] { std::raise(SIGKILL); });
    }
    if (parser.isSet(stopOption)) {
        QTimer::singleShot(parser.value(stopOption).toInt(), &app, [&] {
            // Stopped and deleted in the thread it lives in, where its events are handled. The
            // pointer is cleared only afterwards, for the rate change and the final loop to skip
            // this sensor.
            inThreadOf(members[0], [&] {
                members[0].sensor->stop();
                delete members[0].sensor;
            });
            print("%d destroyed\n", 0);
            members[0].sensor = nullptr;
        });
    }
    // From the sensors' start on: a read, or anything else, that blocks the main thread delays the
    // timer by as long.
    QTimer stallWatch;
    QElapsedTimer sinceTimeout;
    qint64 longestStallMs = 0;
    if (parser.isSet(stallsOption)) {
        stallWatch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stallWatch, &QTimer::timeout, &app, [&] {
            // restart() returns the time since the last timeout, so the 5 ms period is included:
            // blocking the thread for 200 ms shows as roughly 200 to 205.
            longestStallMs = std::max(longestStallMs, sinceTimeout.restart());
        });
        // Started after the sensors above, so their start() calls are not measured, while that of
        // a late sensor is.
        sinceTimeout.start();
        stallWatch.start(5);
    }
    // Fractions count: 0.5 runs for 500 ms.
    spin(int(parser.value(secondsOption).toDouble() * 1000));
    if (stallWatch.isActive()) {
        stallWatch.stop();
        print("%d ms longest stall\n", int(longestStallMs));
    }
    // Taken while the sensors and their threads still exist, so it shows what they use, not what
    // they leave behind.
    if (countThreads)
        print("%d threads at the end\n", processThreads());

    for (size_t i = 0; i < members.size(); ++i) {
        Member &member = members[i];
        if (!member.sensor)
            continue;
        bool active = false;
        int bufferSize = 0;
        // The state is read in the sensor's thread, where readings arrive, and before stop(),
        // after which isActive() would no longer tell how the run ended.
        inThreadOf(member, [&] {
            const QAccelerometerReading *reading = member.sensor->reading();
            if (i == 0 && stopAt > 0)
                print("%d reading() %llu %.9g %.9g %.9g\n", 0, reading->timestamp(), reading->x(),
                      reading->y(), reading->z());
            active = member.sensor->isActive();
            bufferSize = member.sensor->bufferSize();
            member.sensor->stop();
            delete member.sensor;
        });
        // The buffer size goes in the timestamp's place, as in "0 active, bursts of 10".
        print(active ? "%d active, bursts of %llu\n" : "%d inactive, bursts of %llu\n", int(i),
              quint64(bufferSize));
        if (member.thread) {
            // The sensor is already gone, deleted in this thread. quit() ends the event loop and
            // wait() lets the thread finish, as a QThread must not be destroyed while it runs.
            member.thread->quit();
            member.thread->wait();
            delete member.thread;
        }
    }
    return 0;
}

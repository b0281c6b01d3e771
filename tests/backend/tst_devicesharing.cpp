// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A buffered device that several sensors of one program read, and that one sensor starts and
// stops in quick succession, as umockdev fakes it; the kernel's one opener of a node stands in
// where umockdev would let two in. The application loads the plugin from the build's folder.

#include "ordinaryuser.h"
#include "umockdevrun.h"
#include "umockdevtestbed.h"

#include <QtTest>

#include <algorithm>

class tst_DeviceSharing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sensorsShareTheDevice_data();
    void sensorsShareTheDevice();
    void oneGoesTheOthersStay();
    void lateSensorOfLargerBurstsGrowsTheBuffer();
    void lateSensorGetsNoEarlierScans();
    void namesOfOneDeviceShareIt_data();
    void namesOfOneDeviceShareIt();
    void refusedSetUpLeavesTheOthersReading_data();
    void refusedSetUpLeavesTheOthersReading();
    void quickStartsAndStops_data();
    void quickStartsAndStops();
    void bufferIsReadOnTheSensorsThread();
    void scaleFollowsAFrequencyAnotherSensorSet();
    void sensorsThreadNeverWaitsForTheDevice_data();
    void sensorsThreadNeverWaitsForTheDevice();
};

namespace {

constexpr double scale = 0.009806650;

struct Group : SensorGroupOutput
{
    UmockdevRun umockdev;
};

// The sensor group with `arguments`, on `path`, with the exclusive node standing in, and the
// device's files on sysfs where `onSysfs`, each write to them taking `writeMs`; on one device
// unless the group's test bed names others.
bool runGroup(const QString &arguments, const QString &path, Group *group, bool onSysfs = false,
              int writeMs = 0, int timeoutMs = 60000)
{
    UmockdevRun &umockdev = group->umockdev;
    if (umockdev.devices.isEmpty())
        umockdev.devices = UmockdevAccelerometer().description(0);
    umockdev.generatedRate = 100;
    umockdev.readyLines = 2;
    umockdev.readySensors = int(arguments.count(QStringLiteral("--sensor ")));
    umockdev.environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), path);
    umockdev.environment.insert(QStringLiteral("ARGUMENTS"), arguments);
    umockdev.environment.insert(QStringLiteral("STANDIN"),
                                qEnvironmentVariable("KERNEL_STANDIN_LIBRARY"));
    umockdev.environment.insert(QStringLiteral("SYSFS"),
                                onSysfs ? QStringLiteral("/sys/") : QString());
    umockdev.environment.insert(QStringLiteral("SYSFS_WRITE_MS"), QString::number(writeMs));
    umockdev.command = QStringLiteral(R"sh(
        export LD_PRELOAD="$STANDIN:$LD_PRELOAD" EXCLUSIVE_NODE=/dev/iio:device0
        export SYSFS_FOLDER="$SYSFS"
        exec $RUN_AS "$SENSOR_GROUP" $ARGUMENTS
    )sh");
    if (!umockdev.run(timeoutMs))
        return false;
    static_cast<SensorGroupOutput &>(*group) = SensorGroupOutput::of(umockdev.output);
    return true;
}

int count(const Group &group, int sensor)
{
    return group.count(sensor);
}

} // namespace

void tst_DeviceSharing::initTestCase()
{
    if (umockdevRun().isEmpty())
        QSKIP("needs umockdev-run, and a program it can reach (not an emulated one)");
}

void tst_DeviceSharing::sensorsShareTheDevice_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QList<int>>("rates");
    QTest::addColumn<QByteArray>("frequency");

    QTest::newRow("two on one thread")
        << QStringLiteral("--sensor 20 --sensor 50") << QList<int> { 20, 50 } << QByteArray("50");
    QTest::newRow("on two threads") << QStringLiteral("--sensor 50,1,thread --sensor 20")
                                    << QList<int> { 50, 20 } << QByteArray("50");
    QTest::newRow("bursts beside single readings")
        << QStringLiteral("--sensor 20,10 --sensor 25,1,thread") << QList<int> { 20, 25 }
        << QByteArray("25");
    QTest::newRow("three") << QStringLiteral("--sensor 10 --sensor 20,1,thread --sensor 40")
                           << QList<int> { 10, 20, 40 } << QByteArray("50");
}

// Each at its own rate from the one buffer, set up for the fastest, and put back after the last.
void tst_DeviceSharing::sensorsShareTheDevice()
{
    QFETCH(QString, arguments);
    QFETCH(QList<int>, rates);
    QFETCH(QByteArray, frequency);

    Group group;
    QVERIFY(runGroup(arguments, QStringLiteral("/dev/iio:device0"), &group));
    const QByteArray &errors = group.umockdev.errors;
    QVERIFY2(!errors.contains("Could not"), errors.constData());
    for (int sensor = 0; sensor < rates.size(); ++sensor) {
        QVERIFY2(group.notes.contains(QByteArray::number(sensor) + " started"),
                 group.umockdev.output.constData());
        QVERIFY2(group.notes.contains(
                     QByteArray::number(sensor) + " active, bursts of "
                     + (arguments.contains(QStringLiteral(",10")) && sensor == 0 ? "10" : "1")),
                 group.umockdev.output.constData());
        // The scans come for 2.7 s of the 3.
        const double expected = rates[sensor] * 2.7;
        QVERIFY2(
            count(group, sensor) > expected * 0.6 && count(group, sensor) < expected * 1.3,
            qPrintable(
                QStringLiteral("sensor %1: %2 readings").arg(sensor).arg(count(group, sensor))));
        // In order, each a scan of its own.
        const QVector<QList<QByteArray>> &readings = group.readings[sensor];
        for (int i = 1; i < readings.size(); ++i)
            QVERIFY(readings[i][1].toULongLong() > readings[i - 1][1].toULongLong());
        // One reading a tick is the newest scan there is, a scan period old at most when read
        // (10 ms); the oldest of those since the last tick would be nearly an interval old (40 ms
        // and more at 20 Hz). Most of them: a thread may be held up between the read and the
        // print.
        const bool bursts = arguments.contains(QStringLiteral(",10")) && sensor == 0;
        if (!bursts && rates[sensor] <= 20) {
            QVector<qint64> ages;
            for (const QList<QByteArray> &reading : readings)
                ages.append(reading[6].toLongLong() - reading[1].toLongLong());
            std::sort(ages.begin(), ages.end());
            QVERIFY2(!ages.isEmpty() && ages[ages.size() / 2] < 28000,
                     qPrintable(QStringLiteral("sensor %1: median age %2 us")
                                    .arg(sensor)
                                    .arg(ages.value(ages.size() / 2))));
        }
    }
    QVERIFY2(group.umockdev.during.contains("buffer/enable=1\n"),
             group.umockdev.during.constData());
    QVERIFY2(group.umockdev.during.contains("sampling_frequency=" + frequency + '\n'),
             group.umockdev.during.constData());
    QCOMPARE(group.umockdev.after, group.umockdev.before);
}

// One sensor stopped and destroyed after a second: the other reads on, to the end.
void tst_DeviceSharing::oneGoesTheOthersStay()
{
    Group group;
    QVERIFY(runGroup(QStringLiteral("--sensor 20 --sensor 20,1,thread --stop-first-after-ms 1000"),
                     QStringLiteral("/dev/accel-display"), &group));
    const QByteArray &errors = group.umockdev.errors;
    QVERIFY2(!errors.contains("Could not"), errors.constData());
    QVERIFY2(group.notes.contains("0 destroyed") && group.notes.contains("1 active, bursts of 1"),
             (group.umockdev.output + group.umockdev.errors).constData());
    QVERIFY2(
        count(group, 0) < 30 && count(group, 1) > 35,
        qPrintable(QStringLiteral("%1 and %2 readings").arg(count(group, 0)).arg(count(group, 1))));
    // Its last reading came near the end, from a scan late in the script.
    const QList<QByteArray> &last = group.readings[1].last();
    QVERIFY2(last[2].toDouble() / scale > 2 * 200, last.join(' ').constData());
    QCOMPARE(group.umockdev.after, group.umockdev.before);
}

// The first sensor's buffer holds a second of scans (25 at 25 Hz); one that joins later for
// bursts of 50 at 20 Hz needs four of them (250): the device is set up anew for both, and the
// first reads on.
void tst_DeviceSharing::lateSensorOfLargerBurstsGrowsTheBuffer()
{
    Group group;
    QVERIFY(runGroup(QStringLiteral("--sensor 20 --sensor 20,50 --start-last-after-ms 1000 "
                                    "--seconds 5"),
                     QStringLiteral("/dev/iio:device0"), &group));
    const QByteArray &errors = group.umockdev.errors;
    QVERIFY2(!errors.contains("Could not"), errors.constData());
    QVERIFY2(group.umockdev.during.contains("buffer/length=250\n"),
             group.umockdev.during.constData());
    QVERIFY2(group.notes.contains("1 active, bursts of 50"), group.umockdev.output.constData());
    QVERIFY2(count(group, 1) >= 20, qPrintable(QString::number(count(group, 1))));
    // The first sensor's readings go on past the set-up anew, to the end.
    const QVector<QList<QByteArray>> &first = group.readings.value(0);
    QVERIFY2(!first.isEmpty() && first.last()[5].toInt() > 4000, group.umockdev.output.constData());
    QCOMPARE(group.umockdev.after, group.umockdev.before);
}

// The scans the device gave while a sensor's thread was busy wait for it; a sensor that joins then
// gets none of them, only those after it joined: none that the sensor of its own thread, read
// before it started, had already been given, also in its first burst.
void tst_DeviceSharing::lateSensorGetsNoEarlierScans()
{
    Group group;
    QVERIFY(runGroup(QStringLiteral("--sensor 10,10,thread --sensor 100 --sensor 10,10 "
                                    "--start-last-after-ms 2000 --stall-main-ms 1500 "
                                    "--stall-at-ms 1000 --stall-thread-of 0 --seconds 4"),
                     QStringLiteral("/dev/iio:device0"), &group));
    const QByteArray &errors = group.umockdev.errors;
    QVERIFY2(!errors.contains("Could not"), errors.constData());
    // In the order they came: the second and the last sensor share the main thread.
    quint64 givenBefore = 0;
    quint64 firstOfTheLast = 0;
    bool started = false;
    for (const QByteArray &line : group.umockdev.output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (line == "2 started")
            started = true;
        else if (fields.size() == 7 && fields[0] == "1" && !started)
            givenBefore = fields[1].toULongLong();
        else if (fields.size() == 7 && fields[0] == "2" && firstOfTheLast == 0)
            firstOfTheLast = fields[1].toULongLong();
    }
    QVERIFY2(started && givenBefore > 0 && count(group, 2) >= 10,
             group.umockdev.output.constData());
    QVERIFY2(firstOfTheLast > givenBefore,
             qPrintable(
                 QStringLiteral(
                     "the late sensor's first scan is %1 ms older than one given before it started")
                     .arg((qint64(givenBefore) - qint64(firstOfTheLast)) / 1000)));
    QCOMPARE(group.umockdev.after, group.umockdev.before);
}

void tst_DeviceSharing::namesOfOneDeviceShareIt_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Whether each reads the buffer; a device named by its folder is read through its attributes.
    QTest::addColumn<QList<bool>>("buffered");
    // Whether the second starts once the first reads.
    QTest::addColumn<bool>("late");

    const QString node = QStringLiteral("/dev/iio:device0");
    const QString link = QStringLiteral("/dev/accel-display");
    const QString folder = QStringLiteral("/sys/bus/iio/devices/iio:device0");
    const QString realFolder = QStringLiteral("/sys/devices/platform/accel-test/iio:device0");
    QTest::newRow("node and udev link") << node << link << QList<bool> { true, true } << false;
    QTest::newRow("node and folder") << node << folder << QList<bool> { true, false } << false;
    QTest::newRow("node, then its folder") << node << folder << QList<bool> { true, false } << true;
    QTest::newRow("udev link and real folder")
        << link << realFolder << QList<bool> { true, false } << false;
    QTest::newRow("folder and real folder")
        << folder << realFolder << QList<bool> { false, false } << false;
}

// Two sensors that name one device by two paths share one reader of it, and one set-up: the node
// opens once, the device samples for the faster (100 Hz, the second), and is put back once.
void tst_DeviceSharing::namesOfOneDeviceShareIt()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QList<bool>, buffered);
    QFETCH(bool, late);

    Group group;
    QVERIFY(runGroup(QStringLiteral("--sensor 50 --sensor-path %1 --sensor 100 --sensor-path %2")
                             .arg(first, second)
                         + (late ? QStringLiteral(" --start-last-after-ms 500") : QString()),
                     first, &group));
    const QByteArray &errors = group.umockdev.errors;
    QVERIFY2(!errors.contains("Could not"), errors.constData());
    for (int sensor = 0; sensor < 2; ++sensor) {
        QVERIFY2(count(group, sensor) > 50 * 2, qPrintable(QString::number(count(group, sensor))));
        // The attributes hold x = 7 counts; the scans count up.
        const QList<QByteArray> &last = group.readings[sensor].last();
        QCOMPARE(std::lround(last[2].toDouble() / scale) == 7, !buffered[sensor]);
    }
    QVERIFY2(group.umockdev.during.contains("sampling_frequency=100\n"),
             group.umockdev.during.constData());
    QVERIFY2(
        group.umockdev.during.contains(buffered[0] ? "buffer/enable=1\n" : "buffer/enable=0\n"),
        group.umockdev.during.constData());
    QCOMPARE(group.umockdev.after, group.umockdev.before);
}

void tst_DeviceSharing::refusedSetUpLeavesTheOthersReading_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QByteArray>("warning");
    // When the second sensor's first reading arrives at the latest, in ms of the run.
    QTest::addColumn<int>("secondFirstMs");

    // The buffer holds 100 scans, and its length may not be written: the first sensor needs 25,
    // the one that joins for bursts of 50 needs 250. It reads the attributes instead, a reading
    // a tick from then on, not after a burst's time (2.5 s).
    QTest::newRow("a sensor that joins")
        << QStringLiteral("--sensor 20 --sensor 20,50 --start-last-after-ms 1000 --seconds 5")
        << QByteArray("Could not use the device's buffer Permission denied, reading its attributes "
                      "instead")
        << 2500;
    // Bursts of 20 at 20 Hz need 100 at 25 Hz; both slowed to 5 Hz, they would need 200 at
    // 12.5 Hz.
    QTest::newRow("a sensor's new rate")
        << QStringLiteral("--sensor 20 --sensor 20,20 --then-rate 5 --at-ms 1500 --seconds 5")
        << QByteArray() << 2500;
}

// A set-up anew that the device refuses leaves it running as it was for the sensors that read
// it: the first one's readings come from its buffer to the end.
void tst_DeviceSharing::refusedSetUpLeavesTheOthersReading()
{
    QFETCH(QString, arguments);
    QFETCH(QByteArray, warning);
    QFETCH(int, secondFirstMs);

    Group group;
    group.umockdev.environment.insert(QStringLiteral("RUN_AS"), asOrdinaryUserCommand());
    group.umockdev.prepare = QStringLiteral(
        "length=\"$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device0/buffer/length\"; "
        "echo 100 > \"$length\" && chmod a-w \"$length\"");
    group.umockdev.meanwhile = QStringLiteral("sleep 0.5; show 0 >&2");
    QVERIFY(runGroup(arguments, QStringLiteral("/dev/iio:device0"), &group));
    const QByteArray &errors = group.umockdev.errors;
    if (warning.isEmpty())
        QVERIFY2(!errors.contains("Could not"), errors.constData());
    else
        QVERIFY2(errors.count(warning) == 1 && errors.count("Could not") == 1, errors.constData());
    // After the refusal, the buffer as the first sensor had it.
    QVERIFY2(errors.contains("buffer/enable=1\n") && errors.contains("buffer/length=100\n"),
             errors.constData());
    // The first sensor's readings are scans (counting up, not the attributes' 7) to the end.
    const QVector<QList<QByteArray>> &first = group.readings.value(0);
    QVERIFY2(!first.isEmpty() && first.last()[5].toInt() > 3000, group.umockdev.output.constData());
    const long x = std::lround(first.last()[2].toDouble() / scale);
    QVERIFY2(x > 7 * 10, qPrintable(QString::number(x)));
    QVERIFY2(count(group, 1) > 0 && group.readings[1].first()[5].toInt() < secondFirstMs,
             group.umockdev.output.constData());
}

void tst_DeviceSharing::quickStartsAndStops_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("cycleMs");
    QTest::addColumn<int>("writeMs");

    for (const QString &path : { QStringLiteral("/dev/iio:device0"),
                                 QStringLiteral("/sys/devices/platform/accel-test/iio:device0") }) {
        const QLatin1String named(path.startsWith(QLatin1String("/dev")) ? "node" : "folder");
        QTest::newRow(qPrintable(QStringLiteral("%1, stopped at once").arg(named)))
            << path << 20 << 0 << 5;
        QTest::newRow(qPrintable(QStringLiteral("%1, stopped after 300 ms").arg(named)))
            << path << 3 << 300 << 5;
    }
    QTest::newRow("node, 500 quick cycles") << QStringLiteral("/dev/iio:device0") << 500 << 0 << 0;
}

// start(); stop(); start() at another rate, with the device set up on a reading thread, as on
// sysfs, and each write to it slow, as a driver's that asks the chip: the device ends as it
// began, and the next start never meets the run before.
void tst_DeviceSharing::quickStartsAndStops()
{
    QFETCH(QString, path);
    QFETCH(int, cycles);
    QFETCH(int, cycleMs);
    QFETCH(int, writeMs);

    Group group;
    QVERIFY(runGroup(QStringLiteral("--sensor 20 --cycles %1 --cycle-rate 100 --cycle-ms %2 "
                                    "--seconds 2")
                         .arg(cycles)
                         .arg(cycleMs),
                     path, &group, true, writeMs, 120000));
    const QByteArray &errors = group.umockdev.errors;
    QVERIFY2(!errors.contains("Could not"), errors.constData());
    QVERIFY2(group.notes.contains("0 active, bursts of 1"), group.umockdev.output.constData());
    QVERIFY2(count(group, 0) > 10, group.umockdev.output.constData());
    QCOMPARE(group.umockdev.after, group.umockdev.before);
}

// Files on sysfs may block, so a device's set-up runs on a reading thread; its buffer, once
// running, does not, and is read on the sensor's thread: the reading thread is gone by the end.
void tst_DeviceSharing::bufferIsReadOnTheSensorsThread()
{
    Group group;
    QVERIFY(runGroup(QStringLiteral("--sensor 20 --seconds 1.5 --count-threads"),
                     QStringLiteral("/dev/iio:device0"), &group, true));
    QVERIFY2(!group.umockdev.errors.contains("Could not"), group.umockdev.errors.constData());
    QVERIFY2(count(group, 0) >= 10, group.notes.join('\n').constData());
    QVERIFY2(group.threadsBefore() > 0, group.notes.join('\n').constData());
    QCOMPARE(group.threadsAtTheEnd(), group.threadsBefore());
}

// A driver whose scale goes with the rate: the first sensor has the device sample at 25 Hz, with
// a scale of 0.025; the second at 50 Hz, with a scale of 0.05, which the first then reads with too.
void tst_DeviceSharing::scaleFollowsAFrequencyAnotherSensorSet()
{
    Group group;
    group.umockdev.environment.insert(QStringLiteral("SCALE_PER_HZ"), QStringLiteral("0.001"));
    QVERIFY(runGroup(QStringLiteral("--sensor 20 --sensor 50 --seconds 1.5"),
                     QStringLiteral("/dev/iio:device0"), &group));
    QVERIFY2(!group.umockdev.errors.contains("Could not"), group.umockdev.errors.constData());
    QVERIFY2(group.umockdev.during.contains("sampling_frequency=50\n"),
             group.umockdev.during.constData());
    for (int sensor = 0; sensor < 2; ++sensor) {
        QVERIFY2(count(group, sensor) >= 5, group.umockdev.output.constData());
        // x is an odd count of the scale.
        const QList<QByteArray> &last = group.readings[sensor].last();
        const double counts = last[2].toDouble() / 0.05;
        QVERIFY2(std::fabs(counts - std::round(counts)) < 1e-6
                     && qint64(std::round(counts)) % 2 != 0,
                 last.join(' ').constData());
    }
}

void tst_DeviceSharing::sensorsThreadNeverWaitsForTheDevice_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("path");
    // The test bed's device stops sampling this long after its node opens; empty: never.
    QTest::addColumn<QString>("samplingSeconds");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QByteArray>("warning");
    // What the readings of the last second show: how many at least, and their first axis, in
    // counts (0: the device's scans, which count up).
    QTest::addColumn<int>("lastSecondReadings");
    QTest::addColumn<int>("lastX");

    const QString watched = QStringLiteral(" --seconds 7 --watch-stalls");
    QTest::newRow("a rate change")
        << QStringLiteral("--sensor 20 --then-rate 50 --at-ms 2500") + watched
        << QStringLiteral("/dev/iio:device0") << QString() << QString() << QByteArray() << 35 << 0;
    QTest::newRow("a fall-back to the attributes")
        << QStringLiteral("--sensor 20") + watched << QStringLiteral("/dev/iio:device0")
        << QStringLiteral("1.5") << QString()
        << QByteArray("Could not read the device's buffer: no data for 1000 ms, reading its "
                      "attributes instead")
        << 15 << 7;
    QTest::newRow("a re-plug") << QStringLiteral("--sensor 20") + watched
                               << QStringLiteral("/dev/accel-display") << QString()
                               << QStringLiteral(
                                      "ln -s iio:device1 \"$UMOCKDEV_DIR/dev/accel-display.new\" "
                                      "&& mv -T \"$UMOCKDEV_DIR/dev/accel-display.new\" "
                                      "\"$UMOCKDEV_DIR/dev/accel-display\"")
                               << QByteArray() << 15 << 1000;
    // Faster than the first: the device is set up anew for both.
    QTest::newRow("a second sensor's start on another thread")
        << QStringLiteral("--sensor 20 --sensor 50,1,thread --start-last-after-ms 2500") + watched
        << QStringLiteral("/dev/iio:device0") << QString() << QString() << QByteArray() << 15 << 0;
}

// Each sysfs write taking 150 ms, as a driver's that asks its chip over a slow bus: whatever the
// device is set up anew for while a sensor reads it as its node wakes, the writes happen where
// reads may block, and the sensor's thread goes on with its events. The readings keep their
// order, and come as the new set-up gives them.
void tst_DeviceSharing::sensorsThreadNeverWaitsForTheDevice()
{
    QFETCH(QString, arguments);
    QFETCH(QString, path);
    QFETCH(QString, samplingSeconds);
    QFETCH(QString, meanwhile);
    QFETCH(QByteArray, warning);
    QFETCH(int, lastSecondReadings);
    QFETCH(int, lastX);

    Group group;
    group.umockdev.devices
        = UmockdevAccelerometer().description(0) + UmockdevAccelerometer().description(1);
    group.umockdev.meanwhile = meanwhile;
    group.umockdev.environment.insert(QStringLiteral("GENERATED_SECONDS"), samplingSeconds);
    QVERIFY(runGroup(arguments, path, &group, true, 150));
    const QByteArray &errors = group.umockdev.errors;
    if (warning.isEmpty())
        QVERIFY2(!errors.contains("Could not"), errors.constData());
    else
        QVERIFY2(errors.count(warning) == 1, errors.constData());
    // Less than one write's time.
    QVERIFY2(group.longestStallMs() >= 0 && group.longestStallMs() < 100,
             group.notes.join('\n').constData());

    const QVector<QList<QByteArray>> readings = group.readings.value(0);
    QVERIFY2(!readings.isEmpty(), group.notes.join('\n').constData());
    int lastSecond = 0;
    for (int i = 0; i < readings.size(); ++i) {
        if (i > 0)
            QVERIFY2(readings[i][1].toULongLong() > readings[i - 1][1].toULongLong(),
                     readings[i].join(' ').constData());
        lastSecond += readings[i][5].toLongLong() > readings.last()[5].toLongLong() - 1000;
    }
    QVERIFY2(lastSecond >= lastSecondReadings, qPrintable(QString::number(lastSecond)));
    const long x = std::lround(readings.last()[2].toDouble() / scale);
    if (lastX == 7)
        QCOMPARE(x, 7L);
    else
        QVERIFY2(x > lastX, qPrintable(QString::number(x)));
}

QTEST_GUILESS_MAIN(tst_DeviceSharing)
#include "tst_devicesharing.moc"

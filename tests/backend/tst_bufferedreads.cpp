// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// An industrial-I/O device read through its node, as umockdev fakes one: its attributes as files,
// its node a line that replays a script of scans. The monitor reads it as a user runs it, the
// plugin loaded by the framework from the build's plugin folder.

#include "childprocess.h"
#include "ordinaryuser.h"
#include "samplefile.h"
#include "umockdevrun.h"
#include "umockdevtestbed.h"

#include <QDir>
#include <QVector>
#include <QtTest>

#include <cmath>
#include <unistd.h>

class tst_BufferedReads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTheBufferAndPutsItBack_data();
    void readsTheBufferAndPutsItBack();
    void fallsBackToTheAttributes_data();
    void fallsBackToTheAttributes();
    void followsALinkToAReplug();
    void deliversBursts();
    void refusedClockStampsReadingsWhenRead_data();
    void refusedClockStampsReadingsWhenRead();
    void fallbackPollsAtTheDataRate_data();
    void fallbackPollsAtTheDataRate();
    void fastDeviceBurstsAtTheDataRate();
    void slowDeviceIsReadFromItsBuffer();
    void stoppedInTheMiddleOfABurst();
    void scaleOfTheFrequencySet_data();
    void scaleOfTheFrequencySet();
    void rateChangedWhileReading();
    void frequencyAsTheDriverStoresIt_data();
    void frequencyAsTheDriverStoresIt();
    void stampsOnAnotherClock_data();
    void stampsOnAnotherClock();
    void nodeHeldByAnotherProgram();
    void listSaysHowTheDeviceCanBeRead_data();
    void listSaysHowTheDeviceCanBeRead();
    void traceSaysWhatIsDone_data();
    void traceSaysWhatIsDone();
};

namespace {

constexpr double scale = 0.009806650;
constexpr qint64 firstScanNs = umockdevFirstScanNs;
constexpr qint64 scanPeriodNs = umockdevScanPeriodNs;
constexpr quint64 scanPeriodUs = quint64(scanPeriodNs / 1000);

struct Reading
{
    quint64 timestamp;
    double x, y, z;
};

struct Run
{
    QVector<Reading> readings;
    QByteArray errors;
    // The attributes of iio:device0 at those moments, "name=value" a line.
    QByteArray before, during, after;
    QByteArray afterOfDevice1;
};

// The monitor at 20 Hz, with `buffer` a burst, for 3 s on `path`, with the devices and the
// scripts of their nodes; `prepare` runs in the test bed before, `meanwhile` once readings arrive,
// and `runAs` comes before the monitor's command, `preload` in its LD_PRELOAD.
bool runMonitor(const QByteArray &devices, const QVector<QByteArray> &scripts, const QString &path,
                const QString &prepare, const QString &meanwhile, const QString &runAs, Run *run,
                int buffer = 1, const QString &preload = QString())
{
    UmockdevRun umockdev;
    umockdev.devices = devices;
    // No scripts: devices that sample at 100 Hz, stamped on the raw monotonic clock.
    umockdev.scripts = scripts;
    if (scripts.isEmpty())
        umockdev.generatedRate = 100;
    umockdev.prepare = prepare;
    umockdev.meanwhile = meanwhile;
    umockdev.environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), path);
    umockdev.environment.insert(QStringLiteral("RUN_AS"), runAs);
    umockdev.environment.insert(QStringLiteral("PRELOAD"), preload);
    umockdev.environment.insert(QStringLiteral("BUFFER"), QString::number(buffer));
    umockdev.command = QStringLiteral(R"sh(
        if [ -n "$PRELOAD" ]; then export LD_PRELOAD="$PRELOAD:$LD_PRELOAD"; fi
        exec $RUN_AS "$ACCEL_MONITOR" --format csv --rate 20 --buffer-size "$BUFFER" --duration 3
    )sh");
    if (!umockdev.run())
        return false;
    run->errors = umockdev.errors;
    run->before = umockdev.before;
    run->during = umockdev.during;
    run->after = umockdev.after;
    run->afterOfDevice1 = umockdev.afterOfDevice1;
    QList<QByteArray> lines = umockdev.output.split('\n');
    if (lines.isEmpty() || lines.takeFirst() != "timestamp_us,x,y,z")
        return false;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() == 4)
            run->readings.append({ fields[0].toULongLong(), fields[1].toDouble(),
                                   fields[2].toDouble(), fields[3].toDouble() });
    }
    return true;
}

// The scan a reading came from, as x counts them.
int scanOf(const Reading &reading, int first = 0)
{
    return (int(std::lround(reading.x / scale)) - first - 1) / 2;
}

} // namespace

void tst_BufferedReads::initTestCase()
{
    if (umockdevRun().isEmpty())
        QSKIP("needs umockdev-run, and a program it can reach (not an emulated one)");
}

// Enabled, triggered and sized as the device needs while the sensor runs, and put back
// after.
void tst_BufferedReads::readsTheBufferAndPutsItBack_data()
{
    QTest::addColumn<QByteArray>("currentTrigger");
    QTest::addColumn<QByteArray>("bufferEnabled");
    QTest::addColumn<QByteArray>("triggerUsed");

    QTest::newRow("its own trigger")
        << QByteArray() << QByteArray("0") << QByteArray("mxc4005-dev0");
    QTest::newRow("a trigger set already")
        << QByteArray("hrtimer-board") << QByteArray("0") << QByteArray("hrtimer-board");
    QTest::newRow("left enabled by a program that died")
        << QByteArray() << QByteArray("1") << QByteArray("mxc4005-dev0");
}

void tst_BufferedReads::readsTheBufferAndPutsItBack()
{
    QFETCH(QByteArray, currentTrigger);
    QFETCH(QByteArray, bufferEnabled);
    QFETCH(QByteArray, triggerUsed);

    UmockdevAccelerometer device;
    device.currentTrigger = currentTrigger;
    device.bufferEnabled = bufferEnabled;
    Run run;
    QVERIFY(runMonitor(device.description(0), {}, QStringLiteral("/dev/iio:device0"), QString(),
                       QString(), QString(), &run));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    QVERIFY2(run.errors.contains("accel-monitor: reading /dev/iio:device0 from its buffer, "
                                 "sampling at 25 Hz, with the device's timestamps\n"),
             run.errors.constData());

    // 25 Hz, the first of the list at or above 20 Hz; room for a second of it.
    QCOMPARE(run.during,
             changedAttributes(run.before,
                               { { "buffer/enable", "1" },
                                 { "buffer/length", "25" },
                                 { "trigger/current_trigger", triggerUsed },
                                 { "sampling_frequency", "25" },
                                 { "current_timestamp_clock", "monotonic_raw" },
                                 { "scan_elements/in_accel_x_en", "1" },
                                 { "scan_elements/in_accel_y_en", "1" },
                                 { "scan_elements/in_accel_z_en", "1" },
                                 { "scan_elements/in_temp_en", "0" },
                                 { "scan_elements/in_timestamp_en", "1" } }));
    // All as it was, but a buffer left enabled stays disabled.
    QCOMPARE(run.after, changedAttributes(run.before, { { "buffer/enable", "0" } }));

    QVERIFY2(run.readings.size() > 20, run.errors.constData());
    int steps = 0;
    for (int i = 0; i < run.readings.size(); ++i) {
        const Reading &reading = run.readings[i];
        const int scan = scanOf(reading);
        QVERIFY2(scan >= 0 && qAbs(reading.y + scan * scale) < 1e-5
                     && qAbs(reading.z - 1000 * scale) < 1e-5,
                 qPrintable(QStringLiteral("reading %1: %2 %3 %4")
                                .arg(i)
                                .arg(reading.x)
                                .arg(reading.y)
                                .arg(reading.z)));
        // When the device sampled it, 10 ms a scan.
        QCOMPARE(reading.timestamp - run.readings[0].timestamp,
                 quint64(scan - scanOf(run.readings[0])) * scanPeriodUs);
        if (i > 0) {
            QVERIFY(scan > scanOf(run.readings[i - 1]));
            steps += scan - scanOf(run.readings[i - 1]);
        }
    }
    // The newest of the five or so scans of each tick, not the oldest.
    QVERIFY2(steps >= 3 * (run.readings.size() - 1), qPrintable(QString::number(steps)));
}

// The device's attributes are read instead, with the warning that says why, and nothing is
// left changed.
void tst_BufferedReads::fallsBackToTheAttributes_data()
{
    QTest::addColumn<bool>("ownTrigger");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("runAs");
    QTest::addColumn<bool>("withScans");
    QTest::addColumn<QByteArray>("warning");

    QTest::newRow("no trigger") << false << QString() << QString() << true << QByteArray();
    // The trigger and the channels are written before the length, and undone.
    QTest::newRow("a write refused")
        << true
        << QStringLiteral("chmod a-w "
                          "\"$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device0/buffer/"
                          "length\"")
        << asOrdinaryUserCommand() << true
        << QByteArray("Could not use the device's buffer Permission denied, reading its "
                      "attributes instead");
    QTest::newRow("no data") << true << QString() << QString() << false
                             << QByteArray("Could not read the device's buffer: no data for "
                                           "1000 ms, reading its attributes instead");
}

void tst_BufferedReads::fallsBackToTheAttributes()
{
    QFETCH(bool, ownTrigger);
    QFETCH(QString, prepare);
    QFETCH(QString, runAs);
    QFETCH(bool, withScans);
    QFETCH(QByteArray, warning);

    UmockdevAccelerometer device;
    device.ownTrigger = ownTrigger;
    Run run;
    QVERIFY(runMonitor(device.description(0),
                       { withScans ? umockdevScanScript(0, 400) : QByteArray("# no scans\n") },
                       QStringLiteral("/dev/iio:device0"), prepare, QString(), runAs, &run));
    if (warning.isEmpty())
        QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    else
        QVERIFY2(run.errors.count(warning) == 1, run.errors.constData());

    QVERIFY2(run.errors.contains("accel-monitor: reading /dev/iio:device0 from its attributes, "
                                 "sampling at 25 Hz\n"),
             run.errors.constData());
    // Polled at 20 Hz, the device sampling at 25 Hz.
    QCOMPARE(run.during, changedAttributes(run.before, { { "sampling_frequency", "25" } }));
    QCOMPARE(run.after, run.before);
    QVERIFY2(run.readings.size() > 10, run.errors.constData());
    // The raw attributes: x is 7, not a scan's.
    const Reading &last = run.readings.last();
    QVERIFY2(qAbs(last.x - 7 * scale) < 1e-5 && qAbs(last.z - 1000 * scale) < 1e-5,
             qPrintable(QString::number(last.x)));
}

// As udev does it: a new link renamed over the old one, to the node of the device plugged
// in again.
void tst_BufferedReads::followsALinkToAReplug()
{
    Run run;
    const QByteArray devices
        = UmockdevAccelerometer().description(0) + UmockdevAccelerometer().description(1);
    QVERIFY(runMonitor(devices, {}, QStringLiteral("/dev/accel-display"), QString(),
                       QStringLiteral("ln -s iio:device1 \"$UMOCKDEV_DIR/dev/accel-display.new\" "
                                      "&& mv -T \"$UMOCKDEV_DIR/dev/accel-display.new\" "
                                      "\"$UMOCKDEV_DIR/dev/accel-display\""),
                       QString(), &run));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    QVERIFY2(run.readings.size() > 20, run.errors.constData());
    // The first device's x stays below 1000 counts for the 4 s of its scans; the second's begins
    // there.
    QVERIFY(run.readings.first().x < 1000 * scale);
    QVERIFY2(run.readings.last().x > 1000 * scale,
             qPrintable(QString::number(run.readings.last().x)));
    // Each put back: the first when the link moved, the second at the end.
    QCOMPARE(run.after, run.before);
    QVERIFY(run.afterOfDevice1.contains("buffer/enable=0\n"));
    QVERIFY(run.afterOfDevice1.contains("trigger/current_trigger=\n"));
}

// Ten readings' time between the ticks, and the newest scan of each of the data rate's intervals
// then, each with its own timestamp: the test bed's node sends at 100 Hz, asked for 20.
void tst_BufferedReads::deliversBursts()
{
    Run run;
    QVERIFY(runMonitor(UmockdevAccelerometer().description(0), {},
                       QStringLiteral("/dev/iio:device0"), QString(), QString(), QString(), &run,
                       10));
    QVERIFY2(!run.errors.contains("Could not") && !run.errors.contains("does not say"),
             run.errors.constData());
    // Room for four bursts of the device's 25 Hz.
    QVERIFY2(run.during.contains("buffer/length=50\n"), run.during.constData());
    // About 20 a second for the 2.7 s of scans.
    QVERIFY2(run.readings.size() > 30 && run.readings.size() < 70, run.errors.constData());
    for (int i = 0; i < run.readings.size(); ++i) {
        const int scan = scanOf(run.readings[i]);
        QCOMPARE(run.readings[i].timestamp - run.readings[0].timestamp,
                 quint64(scan - scanOf(run.readings[0])) * scanPeriodUs);
        // More than half an interval apart: none taken twice, and a fast device thinned.
        if (i > 0) {
            const int step = scan - scanOf(run.readings[i - 1]);
            QVERIFY2(step >= 3,
                     qPrintable(QStringLiteral("reading %1: %2 scans after the one "
                                               "before")
                                    .arg(i)
                                    .arg(step)));
        }
    }
}

void tst_BufferedReads::refusedClockStampsReadingsWhenRead_data()
{
    QTest::addColumn<int>("bufferSize");
    QTest::newRow("one a tick") << 1;
    QTest::newRow("bursts of 10") << 10;
}

// No reason to give the buffer up: its scans are stamped when the tick reads them instead, on
// the backend's clock, and a burst's over the time since the read before.
void tst_BufferedReads::refusedClockStampsReadingsWhenRead()
{
    QFETCH(int, bufferSize);
    Run run;
    QVERIFY(runMonitor(UmockdevAccelerometer().description(0), { umockdevScanScript(0, 400) },
                       QStringLiteral("/dev/iio:device0"),
                       QStringLiteral("chmod a-w \"$UMOCKDEV_DIR/sys/devices/platform/accel-test/"
                                      "iio:device0/current_timestamp_clock\""),
                       QString(), asOrdinaryUserCommand(), &run, bufferSize));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    QVERIFY2(run.errors.contains("accel-monitor: reading /dev/iio:device0 from its buffer, "
                                 "sampling at 25 Hz, stamped when read\n"),
             run.errors.constData());
    QVERIFY(run.during.contains("buffer/enable=1\n"));
    QVERIFY(run.during.contains("current_timestamp_clock=realtime\n"));
    QVERIFY2(run.readings.size() > 20, run.errors.constData());
    for (const Reading &reading : run.readings) {
        const quint64 sampled = quint64((firstScanNs + scanOf(reading) * scanPeriodNs) / 1000);
        QVERIFY(reading.timestamp != sampled);
    }
    // On the raw monotonic clock, as every reading's, in order and apart: a burst's share the
    // half second between two reads, and the whole script has 400 scans.
    for (int i = 1; i < run.readings.size(); ++i) {
        QVERIFY2(run.readings[i].timestamp >= run.readings[i - 1].timestamp + 1000,
                 qPrintable(QStringLiteral("reading %1 at %2 µs, the one before at %3 µs")
                                .arg(i)
                                .arg(run.readings[i].timestamp)
                                .arg(run.readings[i - 1].timestamp)));
    }
}

namespace {

// The sensor group's readings and other lines, and what it wrote to standard error.
struct GroupRun
{
    QVector<QList<QByteArray>> readings;
    QByteArrayList notes;
    QByteArray errors;
};

// The sensor group under umockdev, on the device's node, with the script's scans; or, with an
// empty script, with scans generated at `generatedRate` as the kernel keeps them.
bool runGroup(const UmockdevAccelerometer &device, const QByteArray &script,
              const QString &arguments, const QString &prepare, const QString &runAs, GroupRun *run,
              int timeoutMs = 30000, int generatedRate = 0)
{
    UmockdevRun umockdev;
    umockdev.devices = device.description(0);
    umockdev.scripts = { script };
    umockdev.prepare = prepare;
    umockdev.environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"),
                                QStringLiteral("/dev/iio:device0"));
    umockdev.environment.insert(QStringLiteral("ARGUMENTS"), arguments);
    umockdev.environment.insert(QStringLiteral("RUN_AS"), runAs);
    if (generatedRate > 0) {
        umockdev.scripts.clear();
        umockdev.generatedRate = generatedRate;
    }
    umockdev.command = QStringLiteral(R"sh(exec $RUN_AS "$SENSOR_GROUP" $ARGUMENTS)sh");
    umockdev.readyLines = 1;
    if (!umockdev.run(timeoutMs))
        return false;
    run->errors = umockdev.errors;
    const SensorGroupOutput output = SensorGroupOutput::of(umockdev.output);
    run->readings = output.readings.value(0);
    run->notes = output.notes;
    return true;
}

} // namespace

void tst_BufferedReads::fallbackPollsAtTheDataRate_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<bool>("withScans");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("expected");

    const QString refused = QStringLiteral(
        "chmod a-w \"$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device0/buffer/length\"");
    // 50 Hz for the 3 s, or for the 2 s after a second without data.
    QTest::newRow("a write refused") << refused << true << 1 << 150;
    QTest::newRow("a write refused, bursts of 10") << refused << true << 10 << 150;
    QTest::newRow("no data") << QString() << false << 1 << 100;
    QTest::newRow("no data, bursts of 10") << QString() << false << 10 << 100;
}

// The attributes give a sample a tick: read at the data rate, with the application told that a
// burst holds one reading.
void tst_BufferedReads::fallbackPollsAtTheDataRate()
{
    QFETCH(QString, prepare);
    QFETCH(bool, withScans);
    QFETCH(int, bufferSize);
    QFETCH(int, expected);

    GroupRun run;
    QVERIFY(runGroup(UmockdevAccelerometer(),
                     withScans ? umockdevScanScript(0, 400) : QByteArray("# no scans\n"),
                     QStringLiteral("--sensor 50,%1 --seconds 3").arg(bufferSize), prepare,
                     asOrdinaryUserCommand(), &run));
    QVERIFY2(run.errors.count("reading its attributes instead") == 1, run.errors.constData());
    QVERIFY2(run.notes.contains("0 active, bursts of 1"), run.notes.join('\n').constData());
    QVERIFY2(run.readings.size() > expected * 0.7 && run.readings.size() < expected * 1.3,
             qPrintable(QStringLiteral("%1 readings").arg(run.readings.size())));
}

// A device that lists only frequencies far above the rate: each burst holds its readings at the
// data rate, the newest scan of each interval, and its newest is the newest scan there is, not
// the oldest the buffer kept.
void tst_BufferedReads::fastDeviceBurstsAtTheDataRate()
{
    UmockdevAccelerometer device;
    device.samplingFrequency = "200";
    device.frequencies = "200 400";
    GroupRun run;
    // Two bursts of 10 s each at 10 Hz, of 2000 scans each.
    QVERIFY(runGroup(device, QByteArray(), QStringLiteral("--sensor 10,100 --seconds 21.5"),
                     QString(), QString(), &run, 60000, 200));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    QVERIFY2(run.notes.contains("0 active, bursts of 100"), run.notes.join('\n').constData());
    const auto scanOfReading
        = [&](int i) { return (int(std::lround(run.readings[i][2].toDouble() / scale)) - 1) / 2; };
    // A burst's readings arrive together.
    QVector<QPair<int, int>> bursts;
    for (int i = 0; i < run.readings.size(); ++i) {
        if (i == 0 || run.readings[i][5].toInt() - run.readings[i - 1][5].toInt() > 1000)
            bursts.append({ i, 0 });
        ++bursts.last().second;
    }
    QVERIFY2(bursts.size() == 2, run.notes.join('\n').constData());
    // The first from the scans since the start, the second a whole one.
    QVERIFY2(bursts[0].second >= 90 && bursts[1].second == 100,
             qPrintable(QStringLiteral("%1 and %2").arg(bursts[0].second).arg(bursts[1].second)));
    for (const auto &[first, count] : bursts) {
        for (int i = first + 1; i < first + count; ++i) {
            // A tenth of a second apart, 20 scans; the newest three quarters of that after the
            // one before.
            const int step = scanOfReading(i) - scanOfReading(i - 1);
            QVERIFY2(
                step == 20 || (i == first + count - 1 && step == 15),
                qPrintable(
                    QStringLiteral("reading %1: %2 scans after the one before").arg(i).arg(step)));
        }
    }
    // The second burst's newest came 10 s, 2000 scans, after the first's: the buffer keeps up.
    const int apart = scanOfReading(run.readings.size() - 1) - scanOfReading(bursts[1].first - 1);
    QVERIFY2(apart > 1800 && apart < 2200, qPrintable(QString::number(apart)));
}

// A device that lists only 10 Hz, read at 20 Hz: every other tick finds no scan, for longer than
// the no-data limit, and the scans keep coming as readings, from the buffer (the attributes would
// repeat one).
void tst_BufferedReads::slowDeviceIsReadFromItsBuffer()
{
    UmockdevAccelerometer device;
    device.samplingFrequency = "10";
    device.frequencies = "10";
    GroupRun run;
    QVERIFY(runGroup(device, QByteArray(), QStringLiteral("--sensor 20 --seconds 3.5"), QString(),
                     QString(), &run, 30000, 10));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    // 3.5 s of scans at 10 Hz, less the start.
    QVERIFY2(run.readings.size() >= 20 && run.readings.size() <= 40,
             qPrintable(QString::number(run.readings.size())));
    for (int i = 1; i < run.readings.size(); ++i) {
        const int scan = (int(std::lround(run.readings[i][2].toDouble() / scale)) - 1) / 2;
        const int before = (int(std::lround(run.readings[i - 1][2].toDouble() / scale)) - 1) / 2;
        QVERIFY2(scan > before,
                 qPrintable(
                     QStringLiteral("reading %1: scan %2 after %3").arg(i).arg(scan).arg(before)));
    }
}

// The application stops the sensor on hearing of a burst's third reading: the rest of the burst
// never comes, and the reading stays the third.
void tst_BufferedReads::stoppedInTheMiddleOfABurst()
{
    GroupRun run;
    QVERIFY(runGroup(UmockdevAccelerometer(), QByteArray(),
                     QStringLiteral("--sensor 20,10 --seconds 1.5 --stop-first-at-reading 3"),
                     QString(), QString(), &run, 30000, 100));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    QVERIFY2(run.readings.size() == 3, qPrintable(QString::number(run.readings.size())));
    const QByteArray third = "0 reading() " + run.readings[2].mid(1, 4).join(' ');
    QVERIFY2(run.notes.contains(third), (third + '\n' + run.notes.join('\n')).constData());
    QVERIFY2(run.notes.contains("0 inactive, bursts of 10"), run.notes.join('\n').constData());
}

void tst_BufferedReads::scaleOfTheFrequencySet_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("changed");

    QTest::newRow("at the start") << QStringLiteral("--sensor 20 --seconds 1") << false;
    QTest::newRow("changed while reading")
        << QStringLiteral("--sensor 20 --seconds 1.5 --then-rate 50 --at-ms 500") << true;
}

// A driver whose scale goes with the rate: 20 Hz sets 25 Hz, and with it a scale of 0.025; 50 Hz
// a scale of 0.05.
void tst_BufferedReads::scaleOfTheFrequencySet()
{
    QFETCH(QString, arguments);
    QFETCH(bool, changed);

    GroupRun run;
    QVERIFY(runGroup(UmockdevAccelerometer(), QByteArray(), arguments, QString(),
                     QStringLiteral("env SCALE_PER_HZ=0.001"), &run, 30000, 100));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    QVERIFY2(run.readings.size() >= 5, qPrintable(QString::number(run.readings.size())));
    // x is an odd count, of one scale and then, after the change, of the other.
    QVector<double> scales;
    for (const QList<QByteArray> &reading : std::as_const(run.readings)) {
        const auto oddCountOf = [&](double scale) {
            const double counts = reading[2].toDouble() / scale;
            return std::fabs(counts - std::round(counts)) < 1e-6
                && qint64(std::round(counts)) % 2 != 0;
        };
        const double scale = oddCountOf(0.025) ? 0.025 : oddCountOf(0.05) ? 0.05 : 0;
        QVERIFY2(scale != 0, reading.join(' ').constData());
        if (scales.isEmpty() || scales.last() != scale)
            scales.append(scale);
    }
    const QVector<double> expected
        = changed ? QVector<double> { 0.025, 0.05 } : QVector<double> { 0.025 };
    QCOMPARE(scales, expected);
}

void tst_BufferedReads::frequencyAsTheDriverStoresIt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::newRow("its buffer") << QStringLiteral("/dev/iio:device0")
                                << QStringLiteral("from its buffer, sampling at 24.96 Hz");
    QTest::newRow("its attributes")
        << QStringLiteral("/sys/devices/platform/accel-test/iio:device0")
        << QStringLiteral("from its attributes, sampling at 24.96 Hz");
}

// A driver whose clock divides stores 25 Hz as 24.96: that is the frequency the reading method
// tells, as the device reads it back.
void tst_BufferedReads::frequencyAsTheDriverStoresIt()
{
    QFETCH(QString, path);
    QFETCH(QString, method);
    Run run;
    QVERIFY(runMonitor(UmockdevAccelerometer().description(0), {}, path, QString(), QString(),
                       QStringLiteral("env FREQUENCY_STEP=0.32"), &run));
    QVERIFY2(
        run.errors.contains("accel-monitor: reading " + path.toLatin1() + ' ' + method.toLatin1()),
        run.errors.constData());
    QVERIFY2(run.during.contains("sampling_frequency=24.960000\n"), run.during.constData());
}

void tst_BufferedReads::stampsOnAnotherClock_data()
{
    QTest::addColumn<int>("bufferSize");
    QTest::newRow("one a tick") << 1;
    QTest::newRow("bursts of 10") << 10;
}

// The script's stamps begin at 5 s, as a sensor hub's own clock might: not the moments of the
// scans on the system's clock. Told once, and the readings stamped when read from then on.
void tst_BufferedReads::stampsOnAnotherClock()
{
    QFETCH(int, bufferSize);
    Run run;
    QVERIFY(runMonitor(UmockdevAccelerometer().description(0), { umockdevScanScript(0, 400) },
                       QStringLiteral("/dev/iio:device0"), QString(), QString(), QString(), &run,
                       bufferSize));
    QVERIFY2(run.errors.count("Could not use the device's timestamps: not on the system's clock, "
                              "stamping readings when read\n")
                 == 1,
             run.errors.constData());
    QVERIFY2(run.errors.count("Could not") == 1, run.errors.constData());
    QVERIFY2(run.errors.contains("accel-monitor: reading /dev/iio:device0 from its buffer, "
                                 "sampling at 25 Hz, stamped when read\n"),
             run.errors.constData());
    QVERIFY2(run.readings.size() > 20, run.errors.constData());
    for (int i = 0; i < run.readings.size(); ++i) {
        const quint64 stamped
            = quint64((firstScanNs + scanOf(run.readings[i]) * scanPeriodNs) / 1000);
        QVERIFY(run.readings[i].timestamp != stamped);
        if (i > 0)
            QVERIFY(run.readings[i].timestamp > run.readings[i - 1].timestamp);
    }
}

// 20 Hz, then 50 from the moment the application sets it: the device samples for the new rate,
// and the readings come at it, from the buffer all along.
void tst_BufferedReads::rateChangedWhileReading()
{
    UmockdevRun umockdev;
    umockdev.devices = UmockdevAccelerometer().description(0);
    umockdev.generatedRate = 100;
    umockdev.readyLines = 4;
    umockdev.environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"),
                                QStringLiteral("/dev/iio:device0"));
    umockdev.command = QStringLiteral(
        R"sh(exec "$SENSOR_GROUP" --sensor 20 --then-rate 50 --at-ms 1500 --seconds 3)sh");
    // Once the new rate has been taken up.
    umockdev.meanwhile = QStringLiteral("sleep 2.5; show 0 >&2");
    QVERIFY(umockdev.run());
    const QByteArray &errors = umockdev.errors;
    QVERIFY2(!errors.contains("Could not"), errors.constData());
    QVERIFY2(umockdev.during.contains("sampling_frequency=25\n"), umockdev.during.constData());
    QVERIFY2(errors.contains("sampling_frequency=50\n") && errors.contains("buffer/enable=1\n"),
             errors.constData());
    QCOMPARE(umockdev.after, umockdev.before);

    const SensorGroupOutput output = SensorGroupOutput::of(umockdev.output);
    QVERIFY(output.notes.contains("50 rate changed"));
    QVERIFY(output.notes.contains("0 active, bursts of 1"));
    // By arrival: a second before the change, and a second from half a second after it.
    int before = 0;
    int after = 0;
    const QVector<QList<QByteArray>> readings = output.readings.value(0);
    for (int i = 0; i < readings.size(); ++i) {
        const int arrival = readings[i][5].toInt();
        before += arrival >= 500 && arrival < 1500;
        after += arrival >= 2000 && arrival < 3000;
        // In order, none twice.
        if (i > 0)
            QVERIFY(readings[i][1].toULongLong() > readings[i - 1][1].toULongLong());
    }
    QVERIFY2(before >= 12 && before <= 26, qPrintable(QString::number(before)));
    QVERIFY2(after >= 35 && after <= 65, qPrintable(QString::number(after)));
}

// Its buffer busy, the attributes are too: the start fails, and nothing is changed.
void tst_BufferedReads::nodeHeldByAnotherProgram()
{
    Run run;
    QVERIFY(runMonitor(UmockdevAccelerometer().description(0), { umockdevScanScript(0, 400) },
                       QStringLiteral("/dev/iio:device0"), QString(), QString(),
                       QStringLiteral("env BUSY_NODE=/dev/iio:device0"), &run, 1,
                       qEnvironmentVariable("KERNEL_STANDIN_LIBRARY")));
    QVERIFY2(run.errors.count("Could not open file Device or resource busy\n") == 1,
             run.errors.constData());
    QVERIFY2(!run.errors.contains("Could not use"), run.errors.constData());
    QVERIFY(run.readings.isEmpty());
    QCOMPARE(run.during, run.before);
    QCOMPARE(run.after, run.before);
}

void tst_BufferedReads::listSaysHowTheDeviceCanBeRead_data()
{
    QTest::addColumn<bool>("ownTrigger");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("runAs");
    QTest::addColumn<QByteArray>("buffer");

    QTest::newRow("readable") << true << QString() << QString()
                              << QByteArray("its buffer readable by this user, with the device's "
                                            "timestamps: name its node or a link to it");
    QTest::newRow("no trigger") << false << QString() << QString()
                                << QByteArray("a buffer, but no trigger: read through its "
                                              "attributes");
    QTest::newRow("a write refused")
        << true
        << QStringLiteral("chmod a-w "
                          "\"$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device0/buffer/"
                          "enable\"")
        << asOrdinaryUserCommand()
        << QByteArray("a buffer, but buffer/enable is not writable by this user: read through "
                      "its attributes");
}

// The node and its links, whether this user can have the buffer read, the frequencies, and a
// rule to paste.
void tst_BufferedReads::listSaysHowTheDeviceCanBeRead()
{
    QFETCH(bool, ownTrigger);
    QFETCH(QString, prepare);
    QFETCH(QString, runAs);
    QFETCH(QByteArray, buffer);

    UmockdevAccelerometer device;
    device.ownTrigger = ownTrigger;
    const SampleFile description(device.description(0), QStringLiteral("devices.umockdev"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PREPARE"),
                       prepare.isEmpty() ? QStringLiteral(":") : prepare);
    environment.insert(QStringLiteral("RUN_AS"), runAs);
    const QString script = QStringLiteral(R"sh(
        ln -s iio:device0 "$UMOCKDEV_DIR/dev/accel-display"
        eval "$PREPARE"
        exec $RUN_AS "$ACCEL_MONITOR" --list
    )sh");
    ChildProcess child(umockdevRun(),
                       { QStringLiteral("-d"), description.path(), QStringLiteral("--"),
                         QStringLiteral("/bin/sh"), QStringLiteral("-c"), script },
                       underUmockdev(environment), ChildProcess::Launch::Directly);
    QVERIFY(child.waitForFinished(30000));
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitCode() == 0, errors.constData());
    QCOMPARE(child.readAllStandardOutput(),
             "/sys/devices/platform/accel-test/iio:device0  mxc4005  scale 0.009806650  12.5 Hz  "
             "readable\n"
             "  node /dev/iio:device0, linked from /dev/accel-display\n  "
                 + buffer
                 + "\n  sampling frequencies 12.5 25 50 100 200 Hz\n"
                   "  udev rule: SUBSYSTEM==\"iio\", KERNEL==\"iio:device*\", "
                   "ATTR{name}==\"mxc4005\", SYMLINK+=\"accel-mxc4005\"\n");
}

void tst_BufferedReads::traceSaysWhatIsDone_data()
{
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<bool>("traced");

    QTest::newRow("asked for") << QByteArray("linuxsys.accelerometer.debug=true") << true;
    QTest::newRow("by default") << QByteArray() << false;
}

// A maintainer's trace, asked for with QT_LOGGING_RULES: where the device is read, its set-up,
// its pace and each attribute put back. Nothing of it by default.
void tst_BufferedReads::traceSaysWhatIsDone()
{
    QFETCH(QByteArray, rules);
    QFETCH(bool, traced);

    const QByteArray before = qgetenv("QT_LOGGING_RULES");
    qputenv("QT_LOGGING_RULES", rules);
    const auto restore = qScopeGuard([&] { qputenv("QT_LOGGING_RULES", before); });
    Run run;
    QVERIFY(runMonitor(UmockdevAccelerometer().description(0), {},
                       QStringLiteral("/dev/iio:device0"), QString(), QString(), QString(), &run));
    QVERIFY2(!run.errors.contains("Could not"), run.errors.constData());
    QCOMPARE(run.after, run.before);
    if (!traced) {
        QVERIFY2(!run.errors.contains("linuxsys.accelerometer"), run.errors.constData());
        return;
    }
    // Set up on the reading thread, then woken by the node on the sensor's; 20 Hz of a 25 Hz
    // device.
    for (const char *line :
         { "/dev/iio:device0: read on a reading thread, was stopped\n", ": buffer set up: length ",
           ": watermark 1 for 20 wakes a second, as it was\n",
           "pace: a reading or burst every 50000 us",
           "/dev/iio:device0: read as its descriptor wakes, was read on a reading thread\n",
           "/dev/iio:device0: stopped, was read as its descriptor wakes\n",
           "/buffer/enable put back to \"0\"\n", "/buffer/length put back to \"2\"\n" })
        QVERIFY2(run.errors.contains(line),
                 qPrintable(QString::fromLatin1(line) + QLatin1Char('\n')
                            + QString::fromLocal8Bit(run.errors)));
}

QTEST_GUILESS_MAIN(tst_BufferedReads)
#include "tst_bufferedreads.moc"

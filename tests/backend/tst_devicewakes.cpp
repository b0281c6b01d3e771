// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A device read from its buffer as its node wakes, under umockdev with the kernel's stand-in: a
// node whose scans are stamped on the raw monotonic clock, and that becomes readable at its
// watermark. The sensor group reads it, the plugin loaded by the framework from the build's
// plugin folder.

#include "ordinaryuser.h"
#include "umockdevrun.h"
#include "umockdevtestbed.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <unistd.h>

class tst_DeviceWakes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readingsComeAsTheScansDo();
    void wokenAtTheWatermark_data();
    void wokenAtTheWatermark();
    void stalledReadKeepsTheSensorsThread();
    void regainedBufferIsWokenAgain();
    void brokenNodeIsLeft_data();
    void brokenNodeIsLeft();
    void stalledApplicationKeepsTheStamps_data();
    void stalledApplicationKeepsTheStamps();
    void slowerScansKeepTheDataRate_data();
    void slowerScansKeepTheDataRate();
    void gapsShorterThanTheLimitAreNoSilence_data();
    void gapsShorterThanTheLimitAreNoSilence();
};

namespace {

constexpr double scale = 0.009806650;

// The scan a reading of the sensor group came from, as x counts them.
int scanOf(const QList<QByteArray> &reading)
{
    return (int(std::lround(reading[2].toDouble() / scale)) - 1) / 2;
}

// The test bed's accelerometer, listing the one frequency it samples at.
UmockdevAccelerometer sampling(const QByteArray &frequency)
{
    UmockdevAccelerometer device;
    device.samplingFrequency = frequency;
    device.frequencies = frequency;
    return device;
}

} // namespace

void tst_DeviceWakes::initTestCase()
{
    if (umockdevRun().isEmpty())
        QSKIP("needs umockdev-run, and a program it can reach (not an emulated one)");
}

namespace {

int countIn(const QString &file)
{
    QFile counts(file);
    if (!counts.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray &line : counts.readAll().split('\n'))
        count += line.toInt();
    return count;
}

// The sensor group under umockdev on `devices` of `frequency` Hz that keep every scan, reading
// `path`, and how many reads of their nodes gave scans, and how many failed where the stand-in
// is asked to fail them.
bool runGenerated(const QByteArray &devices, int frequency, const QString &arguments,
                  const QString &prepare, UmockdevRun *umockdev, int *reads,
                  const QString &path = QStringLiteral("/dev/iio:device0"),
                  int *failedReads = nullptr)
{
    QTemporaryDir folder;
    const QString readsFile = folder.filePath(QStringLiteral("reads"));
    const QString failedReadsFile = folder.filePath(QStringLiteral("failed-reads"));
    umockdev->environment.insert(QStringLiteral("GENERATED_FAILED_READS"), failedReadsFile);
    umockdev->devices = devices;
    umockdev->generatedRate = frequency;
    umockdev->readyLines = 1;
    umockdev->readySensors = 1;
    umockdev->prepare = prepare;
    umockdev->environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), path);
    umockdev->environment.insert(QStringLiteral("GENERATED_READS"), readsFile);
    umockdev->environment.insert(QStringLiteral("ARGUMENTS"), arguments);
    umockdev->environment.insert(QStringLiteral("RUN_AS"), asOrdinaryUserCommand());
    umockdev->command = QStringLiteral(R"sh(exec $RUN_AS "$SENSOR_GROUP" $ARGUMENTS)sh");
    if (!umockdev->run())
        return false;
    *reads = countIn(readsFile);
    if (failedReads)
        *failedReads = std::max(0, countIn(failedReadsFile));
    return *reads >= 0;
}

} // namespace

// A device that samples at 5 Hz, read at 5 Hz: each scan becomes a reading as soon as the node
// has it, not at the next tick, half an interval later on average (100 ms).
void tst_DeviceWakes::readingsComeAsTheScansDo()
{
    const UmockdevAccelerometer device = sampling("5");
    UmockdevRun umockdev;
    int reads = 0;
    QVERIFY(runGenerated(device.description(0), 5, QStringLiteral("--sensor 5 --seconds 4"),
                         QString(), &umockdev, &reads));
    QVERIFY2(!umockdev.errors.contains("Could not"), umockdev.errors.constData());
    const QVector<QList<QByteArray>> readings
        = SensorGroupOutput::of(umockdev.output).readings.value(0);
    QVERIFY2(readings.size() >= 12 && readings.size() <= 22,
             qPrintable(QString::number(readings.size())));
    // From the scan's moment, on the device's clock, to the reading's arrival.
    QVector<qint64> agesUs;
    for (const QList<QByteArray> &reading : readings)
        agesUs.append(reading[6].toLongLong() - reading[1].toLongLong());
    std::sort(agesUs.begin(), agesUs.end());
    const qint64 medianUs = agesUs[agesUs.size() / 2];
    QVERIFY2(medianUs >= 0 && medianUs < 40000,
             qPrintable(QStringLiteral("median age %1 us").arg(medianUs)));
}

void tst_DeviceWakes::wokenAtTheWatermark_data()
{
    QTest::addColumn<QByteArray>("watermark");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QByteArray>("watermarkDuring");
    // Whether the node wakes once per reading or burst, not at every scan.
    QTest::addColumn<bool>("wokenAtTheRate");

    const QString refused = QStringLiteral(
        "chmod a-w \"$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device0/buffer/watermark\"");
    // 100 Hz at 25 Hz: the scans of an interval, or of a burst.
    QTest::newRow("an interval's scans")
        << QByteArray("1") << QString() << 1 << QByteArray("4") << true;
    QTest::newRow("a burst's scans")
        << QByteArray("1") << QString() << 10 << QByteArray("40") << true;
    QTest::newRow("no watermark") << QByteArray() << QString() << 1 << QByteArray() << false;
    QTest::newRow("no watermark, bursts of 10")
        << QByteArray() << QString() << 10 << QByteArray() << false;
    QTest::newRow("a watermark refused")
        << QByteArray("1") << refused << 1 << QByteArray("1") << false;
    QTest::newRow("a watermark refused, bursts of 10")
        << QByteArray("1") << refused << 10 << QByteArray("1") << false;
}

// A device that lists only 100 Hz, read at 25 Hz: the readings come at the data rate, every
// fourth scan, however often the node wakes; it wakes once a reading or a burst where the
// watermark can be set, and the watermark is put back at the end.
void tst_DeviceWakes::wokenAtTheWatermark()
{
    QFETCH(QByteArray, watermark);
    QFETCH(QString, prepare);
    QFETCH(int, bufferSize);
    QFETCH(QByteArray, watermarkDuring);
    QFETCH(bool, wokenAtTheRate);

    UmockdevAccelerometer device = sampling("100");
    device.watermark = watermark;
    UmockdevRun umockdev;
    int reads = 0;
    QVERIFY(runGenerated(device.description(0), 100,
                         QStringLiteral("--sensor 25,%1 --seconds 3").arg(bufferSize), prepare,
                         &umockdev, &reads));
    QVERIFY2(!umockdev.errors.contains("Could not"), umockdev.errors.constData());
    QVERIFY2(umockdev.during.contains("buffer/watermark=" + watermarkDuring + '\n'),
             umockdev.during.constData());
    QCOMPARE(umockdev.after, umockdev.before);

    const QVector<QList<QByteArray>> readings
        = SensorGroupOutput::of(umockdev.output).readings.value(0);
    // 3 s at 25 Hz, less the start and the first burst's wait.
    QVERIFY2(readings.size() >= 50 && readings.size() <= 90,
             qPrintable(QString::number(readings.size())));
    QVector<int> steps;
    int bursts = 1;
    for (int i = 1; i < readings.size(); ++i) {
        steps.append(scanOf(readings[i]) - scanOf(readings[i - 1]));
        bursts += readings[i][5].toInt() - readings[i - 1][5].toInt() > 100;
    }
    std::sort(steps.begin(), steps.end());
    QVERIFY2(steps.first() >= 3 && steps[steps.size() / 2] == 4,
             qPrintable(QStringLiteral("steps of %1 to %2 scans, median %3")
                            .arg(steps.first())
                            .arg(steps.last())
                            .arg(steps[steps.size() / 2])));
    if (bufferSize > 1)
        QVERIFY2(bursts >= 5 && bursts <= 9, qPrintable(QString::number(bursts)));
    // Once at the start, before the watermark is written, then once a wake.
    const int wakes = bufferSize > 1 ? bursts : readings.size();
    if (wokenAtTheRate)
        QVERIFY2(reads <= wakes + 3,
                 qPrintable(QStringLiteral("%1 reads for %2 wakes").arg(reads).arg(wakes)));
}

// A read of the node that a stall of the machine makes slow (200 ms) moves nothing to a reading
// thread, whose ticks would make the readings late: the node is read only when it has scans, and
// such a read never waits for them.
void tst_DeviceWakes::stalledReadKeepsTheSensorsThread()
{
    const UmockdevAccelerometer device = sampling("5");
    UmockdevRun umockdev;
    umockdev.environment.insert(QStringLiteral("GENERATED_STALL_MS"), QStringLiteral("200"));
    int reads = 0;
    QVERIFY(runGenerated(device.description(0), 5,
                         QStringLiteral("--sensor 5 --seconds 3 --count-threads"), QString(),
                         &umockdev, &reads));
    QVERIFY2(!umockdev.errors.contains("Could not"), umockdev.errors.constData());
    const SensorGroupOutput output = SensorGroupOutput::of(umockdev.output);
    QVERIFY2(output.count(0) >= 8, output.notes.join('\n').constData());
    QVERIFY2(output.threadsBefore() > 0, output.notes.join('\n').constData());
    QCOMPARE(output.threadsAtTheEnd(), output.threadsBefore());
}

// A device whose buffer is refused reads its attributes on a reading thread. When its link then
// names a device whose buffer can be set up, as udev does after a re-plug, that buffer is read as
// its node wakes, on the sensor's thread again: the reading thread ends.
void tst_DeviceWakes::regainedBufferIsWokenAgain()
{
    const UmockdevAccelerometer device = sampling("100");
    UmockdevRun umockdev;
    umockdev.meanwhile = QStringLiteral(
        "ln -s iio:device1 \"$UMOCKDEV_DIR/dev/accel-display.new\" "
        "&& mv -T \"$UMOCKDEV_DIR/dev/accel-display.new\" \"$UMOCKDEV_DIR/dev/accel-display\"");
    const QString prepare = QStringLiteral(
        "chmod a-w \"$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device0/buffer/length\" "
        "&& ln -s iio:device0 \"$UMOCKDEV_DIR/dev/accel-display\"");
    int reads = 0;
    QVERIFY(runGenerated(device.description(0) + device.description(1), 100,
                         QStringLiteral("--sensor 25 --seconds 4 --count-threads"), prepare,
                         &umockdev, &reads, QStringLiteral("/dev/accel-display")));
    QVERIFY2(umockdev.errors.count("Permission denied, reading its attributes instead") == 1,
             umockdev.errors.constData());
    const SensorGroupOutput output = SensorGroupOutput::of(umockdev.output);
    const QVector<QList<QByteArray>> readings = output.readings.value(0);
    QVERIFY2(readings.size() > 20, output.notes.join('\n').constData());
    // The first device's attributes hold x = 7 counts; the second device's scans count up.
    QVERIFY(std::lround(readings.first()[2].toDouble() / scale) == 7);
    QVERIFY2(scanOf(readings.last()) > 3, readings.last().join(' ').constData());
    QVERIFY2(output.threadsBefore() > 0, output.notes.join('\n').constData());
    QCOMPARE(output.threadsAtTheEnd(), output.threadsBefore());
}

void tst_DeviceWakes::brokenNodeIsLeft_data()
{
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<QByteArray>("warning");

    const QByteArray noData = "Could not read the device's buffer: no data for 1000 ms, reading "
                              "its attributes instead";
    QTest::newRow("EAGAIN") << QByteArray("EAGAIN") << noData;
    QTest::newRow("nothing read") << QByteArray("0") << noData;
    QTest::newRow("EIO") << QByteArray("EIO")
                         << QByteArray("Could not read the device's buffer Input/output error, "
                                       "reading its attributes instead");
    QTest::newRow("ENODEV") << QByteArray("ENODEV")
                            << QByteArray("Could not read the device's buffer No such device, "
                                          "reading its attributes instead");
}

// After a second of scans, the node stays readable and every read fails, also once it is opened
// anew: it is read no more than a tick's worth, not in a loop, and the readings come from the
// attributes.
void tst_DeviceWakes::brokenNodeIsLeft()
{
    QFETCH(QByteArray, failure);
    QFETCH(QByteArray, warning);

    const UmockdevAccelerometer device = sampling("20");
    UmockdevRun umockdev;
    umockdev.environment.insert(QStringLiteral("GENERATED_FAILURE"), QString::fromLatin1(failure));
    umockdev.environment.insert(QStringLiteral("GENERATED_FAILURE_AFTER"), QStringLiteral("20"));
    int reads = 0;
    int failedReads = 0;
    QVERIFY(runGenerated(device.description(0), 20, QStringLiteral("--sensor 20 --seconds 4"),
                         QString(), &umockdev, &reads, QStringLiteral("/dev/iio:device0"),
                         &failedReads));
    QVERIFY2(umockdev.errors.count(warning) == 1 && umockdev.errors.count("Could not") == 1,
             umockdev.errors.constData());
    // 3 s at 20 Hz at the most, where a loop would read hundreds of thousands of times.
    QVERIFY2(failedReads >= 1 && failedReads <= 70, qPrintable(QString::number(failedReads)));
    const QVector<QList<QByteArray>> readings
        = SensorGroupOutput::of(umockdev.output).readings.value(0);
    // The attributes hold x = 7 counts; the scans count up from 1.
    QVERIFY2(!readings.isEmpty() && std::lround(readings.last()[2].toDouble() / scale) == 7,
             umockdev.output.constData());
    QVERIFY(std::lround(readings.first()[2].toDouble() / scale) != 7);
    QCOMPARE(umockdev.after, umockdev.before);
}

void tst_DeviceWakes::stalledApplicationKeepsTheStamps_data()
{
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("stallMs");

    // Several times the 40 ms four reads' scans take; the kernel's kfifo drops the scans that
    // come while it is full.
    QTest::newRow("300 ms, one reading a tick") << 1 << 300;
    QTest::newRow("300 ms, bursts of 10") << 10 << 300;
    // Longer than the buffer holds: the read after it finds it full, of old scans.
    QTest::newRow("1500 ms, one reading a tick") << 1 << 1500;
    QTest::newRow("1500 ms, bursts of 10") << 10 << 1500;
}

// A 100 Hz device whose application's thread is busy for a while, as with a page load: the device's
// timestamps stay, without a word, and the readings after the stall are fresh again.
void tst_DeviceWakes::stalledApplicationKeepsTheStamps()
{
    QFETCH(int, bufferSize);
    QFETCH(int, stallMs);

    const UmockdevAccelerometer device = sampling("100");
    UmockdevRun umockdev;
    int reads = 0;
    QVERIFY(runGenerated(
        device.description(0), 100,
        QStringLiteral("--sensor 100,%1 --seconds 4 --stall-at-ms 1000 --stall-main-ms %2")
            .arg(bufferSize)
            .arg(stallMs),
        QString(), &umockdev, &reads));
    QVERIFY2(!umockdev.errors.contains("Could not"), umockdev.errors.constData());
    const SensorGroupOutput output = SensorGroupOutput::of(umockdev.output);
    QVERIFY2(output.notes.contains(QByteArray::number(stallMs) + " ms stall begins"),
             umockdev.output.constData());
    const QVector<QList<QByteArray>> readings = output.readings.value(0);
    QVERIFY2(readings.size() > 100, qPrintable(QString::number(readings.size())));
    // The device's stamps: whole periods apart, in order. Stamped when read, they would not be.
    for (int i = 1; i < readings.size(); ++i) {
        const qint64 stepUs = readings[i][1].toLongLong() - readings[i - 1][1].toLongLong();
        QVERIFY2(stepUs > 0 && stepUs % 10000 == 0,
                 (readings[i - 1].join(' ') + " then " + readings[i].join(' ')).constData());
    }
    // The last second's readings are scans of a moment ago, not of the stall.
    QVector<qint64> agesUs;
    for (const QList<QByteArray> &reading : readings) {
        if (reading[5].toLongLong() > readings.last()[5].toLongLong() - 1000)
            agesUs.append(reading[6].toLongLong() - reading[1].toLongLong());
    }
    std::sort(agesUs.begin(), agesUs.end());
    QVERIFY2(agesUs.size() > 50 && agesUs[agesUs.size() / 2] < 100000 * bufferSize,
             qPrintable(QStringLiteral("%1 readings, median age %2 us")
                            .arg(agesUs.size())
                            .arg(agesUs.value(agesUs.size() / 2))));
    QCOMPARE(umockdev.after, umockdev.before);
}

void tst_DeviceWakes::slowerScansKeepTheDataRate_data()
{
    QTest::addColumn<QByteArray>("frequency");
    QTest::addColumn<int>("bufferSize");

    QTest::newRow("said 200 Hz") << QByteArray("200") << 1;
    QTest::newRow("said 400 Hz") << QByteArray("400") << 1;
    QTest::newRow("said 1600 Hz") << QByteArray("1600") << 1;
    QTest::newRow("said 400 Hz, bursts of 10") << QByteArray("400") << 10;
}

// A device that says it samples at 200 Hz or more gives 100 scans a second, as a chip behind a hub
// with a pace of its own may: asked for 50 Hz, a watermark from what it says would wake the
// reader a half, a quarter or a sixteenth as often. Its scans are counted, and the readings keep
// the data rate.
void tst_DeviceWakes::slowerScansKeepTheDataRate()
{
    QFETCH(QByteArray, frequency);
    QFETCH(int, bufferSize);

    const UmockdevAccelerometer device = sampling(frequency);
    UmockdevRun umockdev;
    int reads = 0;
    QVERIFY(runGenerated(device.description(0), 100,
                         QStringLiteral("--sensor 50,%1 --seconds 5").arg(bufferSize), QString(),
                         &umockdev, &reads));
    QVERIFY2(!umockdev.errors.contains("Could not"), umockdev.errors.constData());
    const QVector<QList<QByteArray>> readings
        = SensorGroupOutput::of(umockdev.output).readings.value(0);
    QVERIFY(!readings.isEmpty());
    // The last two seconds, by arrival: 100 readings at 50 Hz.
    int lastTwoSeconds = 0;
    for (const QList<QByteArray> &reading : readings)
        lastTwoSeconds += reading[5].toLongLong() > readings.last()[5].toLongLong() - 2000;
    QVERIFY2(lastTwoSeconds >= 65 && lastTwoSeconds <= 135,
             qPrintable(QStringLiteral("%1 readings in the last two seconds").arg(lastTwoSeconds)));
    QCOMPARE(umockdev.after, umockdev.before);
}

void tst_DeviceWakes::gapsShorterThanTheLimitAreNoSilence_data()
{
    QTest::addColumn<QByteArray>("frequencies");
    QTest::addColumn<bool>("followsFrequency");
    QTest::addColumn<QString>("gapMs");
    QTest::addColumn<QString>("everyMs");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("seconds");
    // A 100 Hz device that gives its scans for 200 ms of every second, then none for 800 ms, less
    // than the second that makes a device silent; the limit is a second at least: at 20 Hz, ten
    // intervals would be half of it.
    QTest::newRow("20 Hz") << QByteArray("100") << false << QStringLiteral("800")
                           << QStringLiteral("1000") << QStringLiteral("--sensor 20") << 5;
    QTest::newRow("20 Hz, bursts of 4")
        << QByteArray("100") << false << QStringLiteral("800") << QStringLiteral("1000")
        << QStringLiteral("--sensor 20,4") << 5;
    QTest::newRow("50 Hz") << QByteArray("100") << false << QStringLiteral("800")
                           << QStringLiteral("1000") << QStringLiteral("--sensor 50") << 5;
    // Slowed from 100 Hz to 1 Hz, the device to 1 Hz with it: three scans, then none for three
    // seconds, less than the ten of its new period (a second was the limit at 100 Hz).
    QTest::newRow("slowed to 1 Hz")
        << QByteArray("1 100") << true << QStringLiteral("3000") << QStringLiteral("6000")
        << QStringLiteral("--sensor 100 --then-rate 1 --at-ms 300") << 8;
}

// A device whose scans come with gaps shorter than its no-data limit is read from its buffer to
// the end, without a word.
void tst_DeviceWakes::gapsShorterThanTheLimitAreNoSilence()
{
    QFETCH(QByteArray, frequencies);
    QFETCH(bool, followsFrequency);
    QFETCH(QString, gapMs);
    QFETCH(QString, everyMs);
    QFETCH(QString, arguments);
    QFETCH(int, seconds);

    UmockdevAccelerometer device;
    device.samplingFrequency = frequencies.split(' ').last();
    device.frequencies = frequencies;
    UmockdevRun umockdev;
    umockdev.generatedFollowsFrequency = followsFrequency;
    umockdev.environment.insert(QStringLiteral("GENERATED_GAP_MS"), gapMs);
    umockdev.environment.insert(QStringLiteral("GENERATED_GAP_EVERY_MS"), everyMs);
    int reads = 0;
    QVERIFY(runGenerated(device.description(0), 100,
                         arguments + QStringLiteral(" --seconds %1").arg(seconds), QString(),
                         &umockdev, &reads));
    QVERIFY2(!umockdev.errors.contains("Could not"), umockdev.errors.constData());
    const QVector<QList<QByteArray>> readings
        = SensorGroupOutput::of(umockdev.output).readings.value(0);
    // Scans to the end (the attributes would give x = 7 counts), after the last gap.
    QVERIFY2(!readings.isEmpty() && readings.last()[5].toInt() > seconds * 1000 - 1500,
             umockdev.output.constData());
    QVERIFY2(std::lround(readings.last()[2].toDouble() / scale) != 7,
             readings.last().join(' ').constData());
    QCOMPARE(umockdev.after, umockdev.before);
}

QTEST_GUILESS_MAIN(tst_DeviceWakes)
#include "tst_devicewakes.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Drivers that answer slowly, never, or only now and then: whatever they do, the application's
// thread goes on, and the application hears of it once in a while, not on every tick.

#include "childprocess.h"
#include "fakeiiodevice.h"
#include "linuxsysaccelerometer.h"
#include "messagelog.h"
#include "processthreads.h"
#include "readfaults.h"
#include "recordingbackendfactory.h"
#include "samplefile.h"
#include "scheduling/readscheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <linux/magic.h>
#include <memory>
#include <sys/statfs.h>

class tst_DeviceReads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void whereReadsHappen_data();
    void whereReadsHappen();
    void localFileMeasuredSlowMovesOffTheThread();
    void readingThreadKeepsTheTime_data();
    void readingThreadKeepsTheTime();
    void replacedFileIsReadAtTheNextTick();
    void deviceOnSysfsIsReadOffTheThread();
    void deviceStartsWithoutWaitingForItsSettings();
    void deviceOfferIsReadOnce();
    void deviceSettingsThatFailLaterStopTheSensor();
    void manyStartsThatFailLaterLeaveNoThreads();
    void slowReadDoesNotStallTheApplication();
    void slowReadsDoNotRunBackToBack();
    void hungRead_data();
    void hungRead();
    void secondHungReadIsReportedToo();
    void slowButAnsweringReadsAreNoHang_data();
    void slowButAnsweringReadsAreNoHang();
    void slowFileThatHangsIsReportedFromTheHang();
    void exitWhileAReadHangs();
    void noDataIsNoFailure_data();
    void noDataIsNoFailure();
    void noDataDoesNotEndAFailingRun();
    void flakyDriverIsReportedOnceInAWhile();
    void oneFailingAxisPublishesNothing();
    void watchLimitsPartlyUsedUp();
    void replacedFolderIsWatchedAgain_data();
    void replacedFolderIsWatchedAgain();

private:
    QSensorBackend *bind(QAccelerometer &sensor, const QByteArray &path,
                         const QByteArray &delimiter = QByteArray())
    {
        qputenv("QT_ACCEL_FILEPATH", path);
        qputenv("QT_ACCEL_DELIMITER", delimiter);
        return m_factory->bind(sensor);
    }

    std::unique_ptr<RecordingBackendFactory> m_factory;
};

namespace {

// A file of a pseudo file system whose driver is asked on each read, with three numbers first.
const QByteArray procFile = QByteArrayLiteral("/proc/loadavg");

QString warning(const char *text, int error)
{
    return QLatin1String(text) + QLatin1Char(' ') + QString::fromLocal8Bit(strerror(error));
}

// What a sensor's application does while its sensor starts, reads and stops.
int runOnHungRead()
{
    ReadFaults::hangReads(procFile);
    RecordingBackendFactory factory;
    QAccelerometer sensor;
    qputenv("QT_ACCEL_FILEPATH", procFile);
    qputenv("QT_ACCEL_DELIMITER", " ");
    if (!factory.bind(sensor) || !sensor.start())
        return 3;
    QTimer::singleShot(200, QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}

} // namespace

void tst_DeviceReads::initTestCase()
{
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
    m_factory = std::make_unique<RecordingBackendFactory>();
}

void tst_DeviceReads::cleanup()
{
    ReadFaults::reset();
    qunsetenv("QT_ACCEL_FILEPATH");
    qunsetenv("QT_ACCEL_DELIMITER");
}

void tst_DeviceReads::whereReadsHappen_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("delimiter");
    QTest::addColumn<bool>("offTheThread");

    QTest::newRow("procfs: a driver answers each read") << procFile << QByteArray(" ") << true;
    QTest::newRow("sysfs attribute")
        << QByteArray("/sys/class/net/lo/address") << QByteArray(":") << true;
    QTest::newRow("regular file on a local disk: inline") << QByteArray() << QByteArray() << false;
    // Memory, whatever the disk under the temporary folder is.
    QTest::newRow("regular file on tmpfs: inline")
        << QByteArray("/dev/shm") << QByteArray() << false;
}

void tst_DeviceReads::whereReadsHappen()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, delimiter);
    QFETCH(bool, offTheThread);

    const SampleFile file("(1,2,3)\n");
    std::unique_ptr<QTemporaryDir> memory;
    if (path.isEmpty()) {
        path = QFile::encodeName(file.path());
    } else if (path == "/dev/shm") {
        struct statfs system;
        if (statfs(path.constData(), &system) != 0 || system.f_type != TMPFS_MAGIC)
            QSKIP("needs /dev/shm on tmpfs");
        memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_devicereads-XXXXXX"));
        path = QFile::encodeName(memory->filePath(QStringLiteral("sample")));
        QVERIFY(SampleFile::writeTo(QFile::decodeName(path), "(1,2,3)\n"));
    }
    ReadFaults::track(path);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, path, delimiter));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QTRY_VERIFY(readings.count() >= 5);
    sensor.stop();

    // The readings reach the application on its own thread, whoever read them.
    QCOMPARE(readings.count() > 0, true);
    if (offTheThread) {
        QCOMPARE(ReadFaults::readsOnMainThread(), 0);
        QVERIFY(ReadFaults::readsOnOtherThreads() >= 5);
    } else {
        QVERIFY(ReadFaults::readsOnMainThread() >= 5);
        QCOMPARE(ReadFaults::readsOnOtherThreads(), 0);
    }
}

void tst_DeviceReads::localFileMeasuredSlowMovesOffTheThread()
{
    const SampleFile file("(1,2,3)\n");
    const QByteArray path = QFile::encodeName(file.path());
    ReadFaults::delayReads(path, 2 * ReadScheduler::slowReadMs);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, path));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QTRY_VERIFY(readings.count() >= 4);
    sensor.stop();
    // The first read showed it: the others went elsewhere.
    QCOMPARE(ReadFaults::readsOnMainThread(), 1);
    QVERIFY(ReadFaults::readsOnOtherThreads() >= 3);
    QCOMPARE(sensor.reading()->x(), -1.);
}

namespace {

// Counts the timer events an object gets.
class TimerEventCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

} // namespace

// The sensor's thread runs no timer at the poll rate: it wakes for the readings only, and checks
// on its reads now and then.
void tst_DeviceReads::readingThreadKeepsTheTime_data()
{
    QTest::addColumn<bool>("slowFirstRead");

    QTest::newRow("procfs: read on the thread from the start") << false;
    QTest::newRow("local file: moved there after a slow read") << true;
}

void tst_DeviceReads::readingThreadKeepsTheTime()
{
    QFETCH(bool, slowFirstRead);

    const SampleFile file("(1,2,3)\n");
    const QByteArray path = slowFirstRead ? QFile::encodeName(file.path()) : procFile;
    if (slowFirstRead)
        ReadFaults::delayReads(path, 2 * ReadScheduler::slowReadMs);
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, path, slowFirstRead ? QByteArray() : " ");
    QVERIFY(backend);
    sensor.setDataRate(100);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    if (slowFirstRead)
        ReadFaults::reset();

    const QList<QAbstractEventDispatcher::TimerInfo> timers
        = QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend));
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().interval, ReadScheduler::hungReadSeconds * 1000);
    TimerEventCounter timerEvents;
    backend->installEventFilter(&timerEvents);
    const int before = readings.count();
    QTRY_VERIFY(readings.count() >= before + 20);
    sensor.stop();
    QCOMPARE(timerEvents.count, 0);
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend)).size(),
             0);
}

// At 1 Hz: the tick after a file is replaced reads the new one, not the old one once more.
void tst_DeviceReads::replacedFileIsReadAtTheNextTick()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample"));
    QVERIFY(SampleFile::writeTo(path, "(1,2,3)\n"));
    ReadFaults::delayReads(QFile::encodeName(path), 2 * ReadScheduler::slowReadMs);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(path)));
    sensor.setDataRate(1);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait(3000));
    ReadFaults::reset();
    // Right after a reading: the next tick is most of a second away.
    QVERIFY(readings.wait(3000));
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    QVERIFY(SampleFile::writeTo(fresh, "(4,5,6)\n"));
    QCOMPARE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()),
             0);
    QVERIFY(readings.wait(3000));
    QCOMPARE(sensor.reading()->x(), -4.);
    sensor.stop();
}

// A device whose raw attributes are a driver's, as under /sys: each read may wait for the chip.
void tst_DeviceReads::deviceOnSysfsIsReadOffTheThread()
{
    const FakeIioDevice device;
    QVERIFY(device.linkRawTo(QStringLiteral("/sys/class/net/lo/mtu")));
    const QByteArray path = QFile::encodeName(device.path());
    ReadFaults::track(path + "/in_accel_x_raw");
    QAccelerometer sensor;
    QVERIFY(bind(sensor, path));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QTRY_VERIFY(readings.count() >= 3);
    sensor.stop();
    QCOMPARE(ReadFaults::readsOnMainThread(), 0);
    QVERIFY(ReadFaults::readsOnOtherThreads() >= 3);
}

namespace {

// A device on sysfs, as far as the backend can tell, with a scale of its own beside: its raw
// attributes lead to a driver's.
bool makeDriverDevice(const FakeIioDevice &device)
{
    return device.isValid() && device.linkRawTo(QStringLiteral("/sys/class/net/lo/mtu"))
        && device.write("in_accel_scale", "0.5");
}

} // namespace

// A scale that takes a second to read, shared by the three axes: start() does not wait for it,
// and it is read once.
void tst_DeviceReads::deviceStartsWithoutWaitingForItsSettings()
{
    const FakeIioDevice device;
    QVERIFY(makeDriverDevice(device));
    const QByteArray scale = QFile::encodeName(device.attribute("in_accel_scale"));
    ReadFaults::delayReads(scale, 1000);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(device.path())));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sensor.start());
    // Loosely: the second the scale takes is not spent here.
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(readings.wait(10000));
    QVERIFY(clock.elapsed() >= 1000);
    const QFileInfo mtu(QStringLiteral("/sys/class/net/lo/mtu"));
    QFile mtuFile(mtu.filePath());
    QVERIFY(mtuFile.open(QIODevice::ReadOnly));
    QCOMPARE(sensor.reading()->x(), mtuFile.readAll().trimmed().toDouble() * 0.5);
    sensor.stop();
    QCOMPARE(ReadFaults::readsOnMainThread(), 0);
    QCOMPARE(ReadFaults::readsOnOtherThreads(), 1);
}

// What a device offers before start(), its range among it, is read once, when the sensor is made:
// a scale that the three axes share is read once, and so is each channel's type.
void tst_DeviceReads::deviceOfferIsReadOnce()
{
    const FakeIioDevice device(FakeIioDevice::raw("1", "2", "3"));
    QVERIFY(device.isValid() && device.write("in_accel_scale", "0.5"));
    for (const char *axis : { "x", "y", "z" })
        QVERIFY(device.write(QByteArray("scan_elements/in_accel_") + axis + "_type",
                             "le:s12/16>>4"));
    ReadFaults::track(QFile::encodeName(device.attribute("in_accel_scale")));
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(device.path())));
    QCOMPARE(ReadFaults::readsOnMainThread(), 1);
    // 12 bits, 0.5 m/s² a count.
    QCOMPARE(sensor.outputRanges().value(0).maximum, 2047 * 0.5);
    ReadFaults::reset();
    ReadFaults::track(QFile::encodeName(device.attribute("scan_elements/in_accel_x_type")));
    QAccelerometer another;
    QVERIFY(bind(another, QFile::encodeName(device.path())));
    QCOMPARE(ReadFaults::readsOnMainThread(), 1);
}

// Failed where start() could not wait for it: told as a start that failed, and the sensor stops.
void tst_DeviceReads::deviceSettingsThatFailLaterStopTheSensor()
{
    const FakeIioDevice device;
    QVERIFY(makeDriverDevice(device));
    ReadFaults::failEveryNthRead(QFile::encodeName(device.attribute("in_accel_scale")), 1, EIO);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(device.path())));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    QSignalSpy active(&sensor, &QSensor::activeChanged);
    const MessageLog log;
    QVERIFY(sensor.start());
    QTRY_VERIFY(!sensor.isActive());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EIO);
    QCOMPARE(log.messages(),
             QStringList(warning("Could not read the device's in_accel_scale", EIO)));
    QTest::qWait(100);
    QCOMPARE(readings.count(), 0);
    // A start after it tries again.
    ReadFaults::reset();
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
}

// Each start's settings fail on the reading thread, and the sensor stops: every reading thread
// ends and goes with it (the sanitizers' leak check sees a QThread left behind).
void tst_DeviceReads::manyStartsThatFailLaterLeaveNoThreads()
{
    const FakeIioDevice device;
    QVERIFY(makeDriverDevice(device));
    ReadFaults::failEveryNthRead(QFile::encodeName(device.attribute("in_accel_scale")), 1, EIO);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(device.path())));
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const int before = processThreads();
    const MessageLog log;
    for (int start = 0; start < 30; ++start) {
        QVERIFY(sensor.start());
        QTRY_VERIFY(!sensor.isActive());
        sensor.stop();
    }
    QCOMPARE(errors.count(), 30);
    QStringList expected;
    for (int start = 0; start < 30; ++start)
        expected.append(warning("Could not read the device's in_accel_scale", EIO));
    QCOMPARE(log.messages(), expected);
    // A thread of a test before may still be ending: no more, then.
    QTRY_VERIFY2(processThreads() <= before, qPrintable(QString::number(processThreads())));
}

void tst_DeviceReads::slowReadDoesNotStallTheApplication()
{
    // Each read takes 200 ms, as a driver that waits for a fresh sample on every read.
    constexpr int readMs = 200;
    ReadFaults::delayReads(procFile, readMs);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, procFile, " "));
    sensor.setDataRate(100);
    QList<quint64> timestamps;
    connect(&sensor, &QSensor::readingChanged, this,
            [&] { timestamps.append(sensor.reading()->timestamp()); });

    // The application's own timer, as a GUI's animation would run.
    QElapsedTimer sinceLastTick;
    qint64 longestGapMs = 0;
    QTimer animation;
    animation.setInterval(5);
    connect(&animation, &QTimer::timeout, this,
            [&] { longestGapMs = qMax(longestGapMs, sinceLastTick.restart()); });
    QVERIFY(sensor.start());
    sinceLastTick.start();
    animation.start();
    QTest::qWait(1500);
    animation.stop();
    sensor.stop();

    // Loosely: a shared machine may pause us, but not for the length of a read every time.
    QVERIFY2(longestGapMs < readMs / 2, qPrintable(QString::number(longestGapMs)));
    // One read at a time: the ticks that fell due meanwhile were dropped, not queued, and each
    // reading is stamped when its read completed.
    QVERIFY2(timestamps.size() >= 3 && timestamps.size() <= 1500 / readMs + 1,
             qPrintable(QString::number(timestamps.size())));
    for (int i = 1; i < timestamps.size(); ++i)
        QVERIFY2(timestamps[i] - timestamps[i - 1] >= quint64(readMs) * 1000 * 9 / 10,
                 qPrintable(QString::number(timestamps[i] - timestamps[i - 1])));
}

// Reads of 150 ms polled at 10 Hz: a tick that falls due while a read is going is dropped, so a
// read starts every other tick, 200 ms apart, not as soon as the last one is done.
void tst_DeviceReads::slowReadsDoNotRunBackToBack()
{
    constexpr int readMs = 150;
    ReadFaults::delayReads(procFile, readMs);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, procFile, " "));
    sensor.setDataRate(10);
    QList<quint64> timestamps;
    connect(&sensor, &QSensor::readingChanged, this,
            [&] { timestamps.append(sensor.reading()->timestamp()); });
    QVERIFY(sensor.start());
    QTest::qWait(3000);
    sensor.stop();

    QVERIFY2(timestamps.size() >= 4, qPrintable(QString::number(timestamps.size())));
    QList<quint64> gaps;
    for (int i = 1; i < timestamps.size(); ++i)
        gaps.append(timestamps[i] - timestamps[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    // The middle gap: a late tick or two may shorten single gaps, but not most of them.
    const quint64 median = gaps[gaps.size() / 2];
    QVERIFY2(median >= 175000, qPrintable(QString::number(median)));
}

void tst_DeviceReads::hungRead_data()
{
    QTest::addColumn<bool>("destroy");

    QTest::newRow("stopped") << false;
    QTest::newRow("destroyed") << true;
}

void tst_DeviceReads::hungRead()
{
    QFETCH(bool, destroy);

    ReadFaults::hangReads(procFile);
    auto hung = std::make_unique<QAccelerometer>();
    QVERIFY(bind(*hung, procFile, " "));
    QSignalSpy errors(hung.get(), &QSensor::sensorError);
    // Another sensor of the application, on a file that answers.
    const SampleFile file("(4,5,6)\n");
    QAccelerometer other;
    QVERIFY(bind(other, QFile::encodeName(file.path())));
    QSignalSpy otherReadings(&other, &QSensor::readingChanged);

    const MessageLog log;
    QVERIFY(hung->start());
    QVERIFY(other.start());
    QTest::qWait(100);
    QTRY_VERIFY(otherReadings.count() >= 5);
    QCOMPARE(ReadFaults::readsOnOtherThreads(), 1);

    // Once it has not answered for long, it says so, once.
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, (ReadScheduler::hungReadSeconds + 5) * 1000);
    QCOMPARE(errors.first().first().toInt(), ETIMEDOUT);
    QCOMPARE(log.messages(),
             QStringList(QStringLiteral("Could not read file: no answer for %1 seconds")
                             .arg(ReadScheduler::hungReadSeconds)));
    QVERIFY(otherReadings.count() > 20);

    QElapsedTimer clock;
    clock.start();
    if (destroy)
        hung.reset();
    else
        hung->stop();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(50);
    QCOMPARE(errors.count(), 1);

    // When the read returns at last, nothing reaches the sensor that went on.
    ReadFaults::releaseHungReads();
    QTest::qWait(100);
    if (!destroy)
        QCOMPARE(hung->reading()->timestamp(), quint64(0));
    QCOMPARE(log.messages().size(), 1);
}

void tst_DeviceReads::slowButAnsweringReadsAreNoHang_data()
{
    QTest::addColumn<QByteArray>("slowAttribute");
    QTest::addColumn<int>("readMs");
    QTest::addColumn<int>("seconds");

    // The scale is read once, when the sensor starts; a raw value at every tick.
    QTest::newRow("opening reads of 4.5 s") << QByteArray("in_accel_scale") << 4500 << 8;
    QTest::newRow("every read 900 ms") << QByteArray("in_accel_x_raw") << 900 << 12;
}

// A device on sysfs read at 1 Hz whose reads are slow, but each shorter than a hang: however long
// it runs, no read is taken for hung.
void tst_DeviceReads::slowButAnsweringReadsAreNoHang()
{
    QFETCH(QByteArray, slowAttribute);
    QFETCH(int, readMs);
    QFETCH(int, seconds);

    const FakeIioDevice device;
    QVERIFY(makeDriverDevice(device));
    ReadFaults::delayReads(QFile::encodeName(device.attribute(slowAttribute)), readMs);
    QAccelerometer sensor;
    sensor.setDataRate(1);
    QVERIFY(bind(sensor, QFile::encodeName(device.path())));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());
    QTest::qWait(seconds * 1000);
    QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join(QLatin1Char('\n'))));
    QCOMPARE(errors.count(), 0);
    QVERIFY2(readings.count() >= 2, qPrintable(QString::number(readings.count())));
    QVERIFY(sensor.isActive());
    sensor.stop();
}

// A local file whose first read was slow is read on a reading thread; when a later read hangs,
// the hang is counted from that read's start, not from the thread's.
void tst_DeviceReads::slowFileThatHangsIsReportedFromTheHang()
{
    const SampleFile file("(1,2,3)\n");
    const QByteArray path = QFile::encodeName(file.path());
    ReadFaults::delayReads(path, 2 * ReadScheduler::slowReadMs);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, path));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());
    QTRY_VERIFY(readings.count() >= 2);
    QTest::qWait(3000);
    QCOMPARE(errors.count(), 0);
    QElapsedTimer sinceTheHang;
    // The file stays open: its reads hang from now on.
    ReadFaults::hangReadsAgain();
    sinceTheHang.start();
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, (2 * ReadScheduler::hungReadSeconds + 5) * 1000);
    // The read that hangs began after this test's mark.
    QVERIFY2(sinceTheHang.elapsed() >= ReadScheduler::hungReadSeconds * 1000,
             qPrintable(QString::number(sinceTheHang.elapsed())));
    QCOMPARE(errors.first().first().toInt(), ETIMEDOUT);
    QCOMPARE(log.messages(),
             QStringList(QStringLiteral("Could not read file: no answer for %1 seconds")
                             .arg(ReadScheduler::hungReadSeconds)));
    sensor.stop();
    ReadFaults::releaseHungReads();
}

// Hung, reported, answered, hung again: the second hang is reported as well.
void tst_DeviceReads::secondHungReadIsReportedToo()
{
    ReadFaults::hangReads(procFile);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, procFile, " "));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());
    const int limitMs = (ReadScheduler::hungReadSeconds + 5) * 1000;
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, limitMs);

    ReadFaults::releaseHungReads();
    QTRY_VERIFY(readings.count() >= 1);
    ReadFaults::hangReadsAgain();
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, limitMs);
    for (const QList<QVariant> &error : errors)
        QCOMPARE(error.first().toInt(), ETIMEDOUT);
    const QString hung = QStringLiteral("Could not read file: no answer for %1 seconds")
                             .arg(ReadScheduler::hungReadSeconds);
    QCOMPARE(log.messages(), QStringList({ hung, hung }));
    ReadFaults::releaseHungReads();
}

void tst_DeviceReads::exitWhileAReadHangs()
{
    ChildProcess child(QCoreApplication::applicationFilePath(), { QStringLiteral("--hung-read") },
                       QProcessEnvironment::systemEnvironment());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(child.waitForFinished(20000));
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitedNormally() && child.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("QThread"), errors.constData());
    // 200 ms of work, and the exit does not wait for the read.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void tst_DeviceReads::noDataIsNoFailure_data()
{
    QTest::addColumn<int>("error");

    QTest::newRow("EAGAIN: no data yet") << EAGAIN;
    QTest::newRow("EINTR: a read interrupted") << EINTR;
}

void tst_DeviceReads::noDataIsNoFailure()
{
    QFETCH(int, error);

    ReadFaults::failEveryNthRead(procFile, 2, error);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, procFile, " "));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());
    QTRY_VERIFY(readings.count() >= 5);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(log.messages(), QStringList());
}

// A tick with nothing to read between two failing ones: still one run of failures.
void tst_DeviceReads::noDataDoesNotEndAFailingRun()
{
    ReadFaults::failReadsInTurn(procFile, { EIO, EAGAIN });
    QAccelerometer sensor;
    QVERIFY(bind(sensor, procFile, " "));
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());
    QTest::qWait(500);
    QVERIFY(ReadFaults::readsOnOtherThreads() >= 6);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EIO);
    QCOMPARE(log.messages(), QStringList(warning("Could not read file", EIO)));
}

void tst_DeviceReads::flakyDriverIsReportedOnceInAWhile()
{
    // Busy on every third read, as while another program has the device's buffer enabled.
    ReadFaults::failEveryNthRead(procFile, 3, EBUSY);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, procFile, " "));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    // For each failure, how many warnings there were once it was reported: each failure here is
    // a run of its own, and its warning, if any, comes before its error.
    QList<int> warningsAtError;
    connect(&sensor, &QSensor::sensorError, this,
            [&] { warningsAtError.append(log.messages().size()); });
    QVERIFY(sensor.start());

    QTest::qWait(2000);
    const QStringList once { warning("Could not read file", EBUSY) };
    QCOMPARE(log.messages(), once);
    // The application hears of every run of failures, and the readings go on between them.
    QVERIFY2(errors.count() >= 10, qPrintable(QString::number(errors.count())));
    QVERIFY(readings.count() >= 2 * errors.count() - 2);

    // Once the interval has passed, the next failure is logged, with those left unsaid since.
    QTRY_COMPARE_WITH_TIMEOUT(log.messages().size(), 2,
                              (LinuxSysAccelerometer::readWarningIntervalSeconds + 5) * 1000);
    const QRegularExpression unsaid(
        QStringLiteral("^Could not read file %1 \\((\\d+) more failed reads since the last "
                       "warning\\)$")
            .arg(QRegularExpression::escape(QString::fromLocal8Bit(strerror(EBUSY)))));
    const QRegularExpressionMatch later = unsaid.match(log.messages().last());
    QVERIFY2(later.hasMatch(), qPrintable(log.messages().last()));
    QVERIFY(later.captured(1).toInt() >= 10);
    // The failures it names are those after the first warning's.
    QCOMPARE(later.captured(1).toInt(), int(warningsAtError.count(1)) - 1);

    // And the third names only those since the second.
    QTRY_COMPARE_WITH_TIMEOUT(log.messages().size(), 3,
                              (LinuxSysAccelerometer::readWarningIntervalSeconds + 5) * 1000);
    const QRegularExpressionMatch third = unsaid.match(log.messages().last());
    QVERIFY2(third.hasMatch(), qPrintable(log.messages().last()));
    QCOMPARE(third.captured(1).toInt(), int(warningsAtError.count(2)) - 1);
}

void tst_DeviceReads::oneFailingAxisPublishesNothing()
{
    // An industrial-I/O device whose y axis fails to answer: never a reading of fresh x and z
    // with a stale or zero y.
    const QTemporaryDir dir;
    for (const char axis : { 'x', 'y', 'z' })
        QVERIFY(SampleFile::writeTo(dir.filePath(QStringLiteral("in_accel_%1_raw").arg(axis)),
                                    "100\n"));
    QVERIFY(SampleFile::writeTo(dir.filePath(QStringLiteral("in_accel_scale")), "0.5\n"));
    const QByteArray failing = QFile::encodeName(dir.filePath(QStringLiteral("in_accel_y_raw")));
    ReadFaults::failEveryNthRead(failing, 1, EIO);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(dir.path())));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());
    QTest::qWait(200);
    QCOMPARE(readings.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EIO);
    QCOMPARE(log.messages(), QStringList(warning("Could not read file", EIO)));

    // The next good tick publishes all three.
    ReadFaults::reset();
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), 50.);
    QCOMPARE(sensor.reading()->y(), 50.);
    QCOMPARE(sensor.reading()->z(), 50.);
    QCOMPARE(errors.count(), 1);
}

void tst_DeviceReads::watchLimitsPartlyUsedUp()
{
    // The path is a link to a file in a folder that cannot be watched, as when the user's
    // inotify watches are nearly used up: the link's folder is, the target's is not.
    const QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
    const QByteArray target = folder + "/target/sample";
    const QByteArray link = folder + "/link";
    QVERIFY(SampleFile::writeTo(QFile::decodeName(target), "(1,2,3)\n"));
    QVERIFY(QFile::link(QFile::decodeName(target), QFile::decodeName(link)));
    ReadFaults::failWatchesOf(folder + "/target");

    QAccelerometer sensor;
    QVERIFY(bind(sensor, link));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());

    // Each tick looks the path up instead.
    QVERIFY(SampleFile::writeTo(QFile::decodeName(target + ".new"), "(7,8,9)\n"));
    QCOMPARE(::rename((target + ".new").constData(), target.constData()), 0);
    QTRY_COMPARE(sensor.reading()->x(), -7.);
}

void tst_DeviceReads::replacedFolderIsWatchedAgain_data()
{
    QTest::addColumn<int>("goneMs");

    // For a while there is none, as a device's folder goes and comes back.
    QTest::newRow("gone for a while") << 200;
    // Between two ticks: the path's route reads the same, but what is watched is the old folder,
    // and must be the new one.
    QTest::newRow("replaced within a tick") << 0;
}

void tst_DeviceReads::replacedFolderIsWatchedAgain()
{
    QFETCH(int, goneMs);

    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("device"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/sample");
    QVERIFY(SampleFile::writeTo(path, "(1,2,3)\n"));
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(path)));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());

    // Without a wait no tick can come in between: this thread is the sensor's.
    QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
    if (goneMs > 0)
        QTest::qWait(goneMs);
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(SampleFile::writeTo(path, "(4,5,6)\n"));
    QTRY_COMPARE(sensor.reading()->x(), -4.);

    // Settled: the ticks no longer look the path up.
    ReadFaults::track(QFile::encodeName(dir.path()));
    QTest::qWait(200);
    QCOMPARE(ReadFaults::lookUps(), 0);

    // And the new folder's changes are followed: the file written anew, then replaced by a
    // rename, as a writer does.
    QVERIFY(QFile::remove(path));
    QVERIFY(SampleFile::writeTo(path, "(7,8,9)\n"));
    QTRY_COMPARE(sensor.reading()->x(), -7.);
    QVERIFY(SampleFile::writeTo(path + QStringLiteral(".new"), "(10,11,12)\n"));
    QCOMPARE(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                      QFile::encodeName(path).constData()),
             0);
    QTRY_COMPARE(sensor.reading()->x(), -10.);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--hung-read") == 0) {
        qputenv("QT_SENSORS_LOAD_PLUGINS", "0");
        return runOnHungRead();
    }
    tst_DeviceReads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicereads.moc"

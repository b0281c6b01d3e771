// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "fakeiiodevice.h"
#include "filedescriptors.h"
#include "linuxsysaccelerometer.h"
#include "messagelog.h"
#include "recordingbackendfactory.h"
#include "samplefile.h"
#include "scheduling/readscheduler.h"

#include <QAbstractEventDispatcher>
#include <QAccelerometer>
#include <QDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

// Runs a QAccelerometer on the backend with real files, FIFOs and devices named in environment
// variables, and checks the readings, poll timers, open descriptors and log messages that come of
// it. The backend reads the variables when it is made, so a test sets them first, then binds, then
// starts the sensor. Waits such as QSignalSpy::wait() run the event loop that lets the poll timer
// tick. A line's three values come out negated and divided by the divisor, which is 1 unless set.
// cleanup() takes the variables away again, so that a test or data row starts from the defaults.
class tst_LinuxSysAccelerometer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void advertisedRatesAndRange();
    void rateChangedWhileRunning_data();
    void rateChangedWhileRunning();
    void divisor_data();
    void divisor();
    void delimiter_data();
    void delimiter();
    void mountMatrix_data();
    void mountMatrix();
    void invalidMountMatrixFailsStart_data();
    void invalidMountMatrixFailsStart();
    void environmentReadAtConstruction();
    void interval_data();
    void interval();
    void secondStartWhilePolling();
    void stopWithoutStart();
    void stopKillsTimerAndClosesFile();
    void openFailure_data();
    void openFailure();
    void startRetriesAfterFailure();
    void nonAsciiPath_data();
    void nonAsciiPath();
    void emptyPathAtConstruction();

    void publishesFileValues();
    void changedFileIsReadWithoutReopening();
    void invalidLineKeepsPreviousReading_data();
    void invalidLineKeepsPreviousReading();
    void timestampsAreRawMonotonicMicroseconds();
    void endlessDeviceNeitherHangsNorGrows();
    void writerThatNeverPausesIsRead();

private:
    QSensorBackend *bind(QAccelerometer &sensor) { return m_factory->bind(sensor); }
    // Binds with the file named in the environment, as the backend reads it when it is made.
    QSensorBackend *bind(QAccelerometer &sensor, const SampleFile &file)
    {
        // Has to come before the bind: a path set afterwards would not reach this backend.
        qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(file.path()));
        return m_factory->bind(sensor);
    }

    // Made in initTestCase() and shared by the tests; the sensors and their backends are made anew
    // in each.
    std::unique_ptr<RecordingBackendFactory> m_factory;
};

namespace {

// Asks the event dispatcher of the calling thread, so it sees the timers registered there. The
// tests pass it pollTimerOwner(backend), the object that holds the poll timer, and expect one
// timer while polling and none otherwise.
QList<QAbstractEventDispatcher::TimerInfo> timersOf(QObject *object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object);
}

// The same clock and unit as the readings' timestamps, for comparing with them. Nanoseconds are
// cut to whole microseconds: 3 s and 1999 ns give 3000001.
quint64 rawMonotonicUs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return quint64(now.tv_sec) * 1000000 + quint64(now.tv_nsec) / 1000;
}

// The second field of statm is the resident set in pages, counted here as 4096 bytes each: 2500
// pages give 10240000. Returns -1 if the file cannot be opened.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

} // namespace

void tst_LinuxSysAccelerometer::initTestCase()
{
    // The test has to be run with this variable already set to 0, which keeps Qt Sensors from
    // loading plugins. If the check fails, QtTest runs none of the tests, so they can rely on
    // m_factory being there.
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
    m_factory = std::make_unique<RecordingBackendFactory>();
}

// QtTest calls this after each test function and data row, also after one that failed, so a
// divisor or matrix left set cannot change the next one's readings.
void tst_LinuxSysAccelerometer::cleanup()
{
    qunsetenv("QT_ACCEL_FILEPATH");
    qunsetenv("QT_ACCEL_DATADIVISOR");
    qunsetenv("QT_ACCEL_DELIMITER");
    qunsetenv("QT_ACCEL_MOUNT_MATRIX");
}

void tst_LinuxSysAccelerometer::advertisedRatesAndRange()
{
    // The sensor is not started: the rates, the range and the reading's type have to be there once
    // it is bound.
    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    QCOMPARE(sensor.availableDataRates(), qrangelist({ qrange(1, 100) }));
    const qoutputrangelist ranges = sensor.outputRanges();
    QCOMPARE(ranges.size(), 1);
    QCOMPARE(ranges.first().minimum, -22.418);
    QCOMPARE(ranges.first().maximum, 22.418);
    QCOMPARE(ranges.first().accuracy, 0.17651);
    QVERIFY(qobject_cast<QAccelerometerReading *>(sensor.reading()));
}

void tst_LinuxSysAccelerometer::divisor_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("warned");

    // The sample line is "1000,-2000,4000": x is -1000 / divisor.
    QTest::newRow("unset") << false << QByteArray() << -1000. << false;
    QTest::newRow("empty") << true << QByteArray() << -1000. << false;
    QTest::newRow("1000") << true << QByteArray("1000") << -1. << false;
    // The backend negates what it reads, so -1000 / -1 gives 1000, the value as the file has it.
    QTest::newRow("-1 cancels the negation") << true << QByteArray("-1") << 1000. << false;
    QTest::newRow("blanks and plus sign") << true << QByteArray(" +8 ") << -125. << false;
    // Dividing by 0 would give infinite values; it counts as 1, and since that is a documented
    // value, nothing is logged.
    QTest::newRow("0: documented as 1") << true << QByteArray("0") << -1000. << false;
    // Anything else that is no whole number counts as 1 too, but not silently.
    QTest::newRow("not a number") << true << QByteArray("fast") << -1000. << true;
    QTest::newRow("fraction") << true << QByteArray("2.5") << -1000. << true;
    // The fraction is not cut off to divide by 101: the whole text is refused, and x stays at
    // -1000.
    QTest::newRow("milli-g as a decimal") << true << QByteArray("101.97") << -1000. << true;
    QTest::newRow("exponent") << true << QByteArray("1e2") << -1000. << true;
    QTest::newRow("hexadecimal") << true << QByteArray("0x66") << -1000. << true;
    // This is 2 to the power of 32, which would wrap to 0 in 32 bits and then pass silently as the
    // documented 0. It has to be refused with a warning instead.
    QTest::newRow("beyond int") << true << QByteArray("4294967296") << -1000. << true;
}

void tst_LinuxSysAccelerometer::divisor()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(double, x);
    QFETCH(bool, warned);

    const SampleFile file("1000,-2000,4000\n");
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(file.path()));
    // An unset variable and one set to nothing are different states of the environment, and both
    // have rows, hence the flag beside the value.
    if (set)
        qputenv("QT_ACCEL_DATADIVISOR", value);

    QAccelerometer sensor;
    {
        // The log covers the bind alone, since the divisor is read and complained about when the
        // backend is made, not at start.
        const MessageLog log;
        QVERIFY(bind(sensor));
        const QStringList expected { QStringLiteral(
                                         "Could not use the divisor \"%1\": not a whole number, "
                                         "dividing by 1")
                                         .arg(QString::fromLatin1(value)) };
        QCOMPARE(log.messages(), warned ? expected : QStringList());
    }
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), x);
    QCOMPARE(sensor.reading()->y(), -2 * x);
    QCOMPARE(sensor.reading()->z(), 4 * x);
}

void tst_LinuxSysAccelerometer::delimiter_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("line");

    // The parentheses around the line are skipped, so the first field is 1 and not "(1".
    QTest::newRow("unset: comma") << false << QByteArray() << QByteArray("(1,2,3)\n");
    QTest::newRow("empty: comma") << true << QByteArray() << QByteArray("(1,2,3)\n");
    QTest::newRow("semicolon") << true << QByteArray(";") << QByteArray("1;2;3\n");
    // The whole string separates the fields, its blanks included, not any one of its characters.
    QTest::newRow("several characters") << true << QByteArray(" | ") << QByteArray("1 | 2 | 3\n");
    QTest::newRow("tab") << true << QByteArray("\t") << QByteArray("1\t2\t3\n");
    // The line's literal is split after each delimiter because a hexadecimal escape takes in all
    // hexadecimal digits that follow: the 2 would otherwise become part of the escape before it.
    QTest::newRow("non-ASCII, UTF-8") << true << QByteArray("\xc2\xa7")
                                      << QByteArray("1\xc2\xa7"
                                                    "2\xc2\xa7"
                                                    "3\n");
}

void tst_LinuxSysAccelerometer::delimiter()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, line);

    const SampleFile file(line);
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(file.path()));
    if (set)
        qputenv("QT_ACCEL_DELIMITER", value);

    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -1.);
    QCOMPARE(sensor.reading()->y(), -2.);
    QCOMPARE(sensor.reading()->z(), -3.);
}

void tst_LinuxSysAccelerometer::mountMatrix_data()
{
    QTest::addColumn<QByteArray>("matrix");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");

    // The sample line is "1000,-2000,4000": without a matrix -1000, 2000, -4000.
    QTest::newRow("empty: as without") << QByteArray() << -1000. << 2000. << -4000.;
    QTest::newRow("identity") << QByteArray("1,0,0;0,1,0;0,0,1") << -1000. << 2000. << -4000.;
    // Rows are parted by semicolons, and each is multiplied with the negated values -1000, 2000,
    // -4000. The first row gives -1 * 2000 = -2000 for x, the second 1 * -1000 = -1000 for y.
    QTest::newRow("rotated 90 degrees about z")
        << QByteArray("0, -1, 0; 1, 0, 0; 0, 0, 1") << -2000. << -1000. << -4000.;
    QTest::newRow("upside down") << QByteArray("1,0,0; 0,-1,0; 0,0,-1") << -1000. << -2000.
                                 << 4000.;
    // The matrix need not be a pure rotation: a row may scale its axis, here z by 0.25, from -4000
    // to -1000.
    QTest::newRow("scaled") << QByteArray("0.5,0,0;0,0.5,0;0,0,0.25") << -500. << 1000. << -1000.;
    // Two kinds of overflow meet here. The first and last rows run to infinity, while the second
    // adds an infinity of each sign and gets not a number. Neither may reach the reading.
    QTest::newRow("huge entries: what overflows counts as 0")
        << QByteArray("1e308,0,0; 1e308,1e308,0; 0,0,1e308") << 0. << 0. << 0.;
}

void tst_LinuxSysAccelerometer::mountMatrix()
{
    QFETCH(QByteArray, matrix);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);

    const SampleFile file("1000,-2000,4000\n");
    // Set before bind(), which makes the backend. The divisor is left unset, so that the matrix
    // alone changes the values.
    qputenv("QT_ACCEL_MOUNT_MATRIX", matrix);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, file));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), x);
    QCOMPARE(sensor.reading()->y(), y);
    QCOMPARE(sensor.reading()->z(), z);
}

void tst_LinuxSysAccelerometer::invalidMountMatrixFailsStart_data()
{
    QTest::addColumn<QByteArray>("matrix");

    // Six entries where nine are needed.
    QTest::newRow("two rows") << QByteArray("1,0,0;0,1,0");
    // "nan" can be parsed as a floating-point number, so the matrix has its nine entries and is
    // refused for the value of one.
    QTest::newRow("not finite") << QByteArray("nan,0,0;0,1,0;0,0,1");
}

void tst_LinuxSysAccelerometer::invalidMountMatrixFailsStart()
{
    QFETCH(QByteArray, matrix);

    const SampleFile file("1,2,3\n");
    qputenv("QT_ACCEL_MOUNT_MATRIX", matrix);
    QAccelerometer sensor;
    // A bad matrix does not keep the backend from being made. The failure shows at start, where
    // the application gets it as an error.
    QSensorBackend *backend = bind(sensor, file);
    QVERIFY(backend);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    // Counted after the bind and before the start, so that the comparison at the end shows whether
    // the failed start left a file open.
    const int descriptors = openFileDescriptors();
    {
        const MessageLog log;
        QVERIFY(!sensor.start());
        QCOMPARE(log.messages(),
                 QStringList(QStringLiteral("Could not use the mount matrix ")
                             + QString::fromLocal8Bit(strerror(EINVAL))));
    }
    QVERIFY(!sensor.isActive());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EINVAL);
    // A failed start has to leave nothing behind: no timer that would go on polling, and no open
    // descriptor.
    QCOMPARE(timersOf(pollTimerOwner(backend)).size(), 0);
    QCOMPARE(openFileDescriptors(), descriptors);
}

void tst_LinuxSysAccelerometer::environmentReadAtConstruction()
{
    const SampleFile first("1,1,1\n");
    const SampleFile second("2,2,2\n");
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(first.path()));
    qputenv("QT_ACCEL_DATADIVISOR", "1");

    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(second.path()));
    qputenv("QT_ACCEL_DATADIVISOR", "2");
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -1.);
}

void tst_LinuxSysAccelerometer::interval_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("interval");
    QTest::addColumn<Qt::TimerType>("timerType");

    // Qt itself makes coarse timers of 20 ms and less precise.
    QTest::newRow("100 Hz") << 100 << 10 << Qt::PreciseTimer;
    QTest::newRow("1 Hz") << 1 << 1000 << Qt::CoarseTimer;
    // 1000 / 3 is 333.3 ms; the fraction is dropped, which makes the timer slightly fast rather
    // than slow.
    QTest::newRow("3 Hz: truncated") << 3 << 333 << Qt::CoarseTimer;
    // A data rate of 0 means that the application set none; the fastest advertised rate, 100 Hz,
    // gives 10 ms. The tests that set no rate therefore poll about 100 times a second.
    QTest::newRow("none: fastest advertised") << 0 << 10 << Qt::PreciseTimer;
    // Above the advertised 100 Hz, yet not held to it: 1000 / 1000 is 1 ms.
    QTest::newRow("1000 Hz: 1 ms") << 1000 << 1 << Qt::PreciseTimer;
}

void tst_LinuxSysAccelerometer::interval()
{
    QFETCH(int, rate);
    QFETCH(int, interval);
    QFETCH(Qt::TimerType, timerType);

    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, file);
    QVERIFY(backend);
    {
        // The framework itself may warn about a rate the sensor does not advertise.
        const MessageLog log;
        sensor.setDataRate(rate);
        QVERIFY(sensor.start());
    }

    // The interval is read from the dispatcher instead of measured, so a slow machine does not
    // change the result.
    const QList<QAbstractEventDispatcher::TimerInfo> timers = timersOf(pollTimerOwner(backend));
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().interval, interval);
    QCOMPARE(timers.first().timerType, timerType);

    sensor.stop();
    QCOMPARE(timersOf(pollTimerOwner(backend)).size(), 0);
}

void tst_LinuxSysAccelerometer::secondStartWhilePolling()
{
    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, file);
    QVERIFY(backend);
    QVERIFY(sensor.start());
    const QList<QAbstractEventDispatcher::TimerInfo> before = timersOf(pollTimerOwner(backend));
    QCOMPARE(before.size(), 1);
    const int descriptors = openFileDescriptors();

    const MessageLog log;
    // Called on the backend itself, since QSensor::start() returns early for a sensor that is
    // active and the call would not get here.
    backend->start();
    QCOMPARE(log.messages(), QStringList());
    const QList<QAbstractEventDispatcher::TimerInfo> after = timersOf(pollTimerOwner(backend));
    QCOMPARE(after.size(), 1);
    // The same id means that the timer went on running and was not replaced by a new one, and the
    // descriptors below show that the file was not opened a second time.
    QCOMPARE(after.first().timerId, before.first().timerId);
    QCOMPARE(openFileDescriptors(), descriptors);
}

void tst_LinuxSysAccelerometer::stopWithoutStart()
{
    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, file);
    QVERIFY(backend);
    const int descriptors = openFileDescriptors();

    const MessageLog log;
    // Called directly for the same reason as a second start: QSensor::stop() does nothing for a
    // sensor that is not active. The backend has to take it quietly and still start afterwards.
    backend->stop();
    QCOMPARE(log.messages(), QStringList());
    QCOMPARE(timersOf(pollTimerOwner(backend)).size(), 0);
    QCOMPARE(openFileDescriptors(), descriptors);
    QVERIFY(sensor.start());
    QCOMPARE(timersOf(pollTimerOwner(backend)).size(), 1);
}

void tst_LinuxSysAccelerometer::stopKillsTimerAndClosesFile()
{
    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, file);
    QVERIFY(backend);
    const int descriptors = openFileDescriptors();

    QVERIFY(sensor.start());
    // A running line file costs one descriptor, which stop() has to give back.
    QCOMPARE(openFileDescriptors(), descriptors + 1);
    sensor.stop();
    QCOMPARE(openFileDescriptors(), descriptors);
    QCOMPARE(timersOf(pollTimerOwner(backend)).size(), 0);

    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    // Ten ticks' time at the default 10 ms. The spy is made after the stop, so it would count only
    // readings that come too late.
    QTest::qWait(100);
    QCOMPARE(readings.count(), 0);
}

void tst_LinuxSysAccelerometer::openFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");

    // The kind is also the name looked up in the temporary folder, so "missing/folder" fails at
    // its parent.
    QTest::newRow("missing file") << QStringLiteral("missing") << ENOENT;
    QTest::newRow("missing folder") << QStringLiteral("missing/folder") << ENOENT;
    // Opening a folder for reading succeeds on Linux, so this error does not come from a plain
    // open() but has to be found out after it.
    QTest::newRow("directory") << QStringLiteral("directory") << EISDIR;
}

void tst_LinuxSysAccelerometer::openFailure()
{
    QFETCH(QString, kind);
    QFETCH(int, error);

    const QTemporaryDir dir;
    const QString path = kind == QLatin1String("directory") ? dir.path() : dir.filePath(kind);
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(path));
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor);
    QVERIFY(backend);
    // The spies have to be there before the start, because the error is sent while start() runs.
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);

    {
        const MessageLog log;
        QVERIFY(!sensor.start());
        QCOMPARE(log.messages(),
                 QStringList(QStringLiteral("Could not open file ")
                             + QString::fromLocal8Bit(strerror(error))));
    }
    QVERIFY(!sensor.isActive());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), error);
    // The error reaches the application in two ways, by the signal and by error(), and both have
    // to carry the same errno value.
    QCOMPARE(sensor.error(), error);
    QCOMPARE(timersOf(pollTimerOwner(backend)).size(), 0);
    QTest::qWait(50);
    QCOMPARE(readings.count(), 0);
}

void tst_LinuxSysAccelerometer::startRetriesAfterFailure()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("late"));
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(path));
    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    {
        const MessageLog log;
        // The file does not exist yet. The failure must not stick: the same backend tries the same
        // path again at the next start.
        QVERIFY(!sensor.start());
    }

    QFile late(path);
    QVERIFY(late.open(QIODevice::WriteOnly));
    late.write("4,5,6\n");
    late.close();
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(sensor.isActive());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->z(), -6.);
}

void tst_LinuxSysAccelerometer::nonAsciiPath_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("UTF-8") << QByteArray("beschleunigung-\xc3\xa4\xe2\x82\xac");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9");
}

void tst_LinuxSysAccelerometer::nonAsciiPath()
{
    QFETCH(QByteArray, name);

    // The path's bytes name the file, whatever they spell in the locale's encoding.
    const QTemporaryDir dir;
    // Put together as bytes and opened with open(), not QFile: a name that is not valid UTF-8
    // would not survive being turned into a QString and back.
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    // The six bytes of the line, without the literal's closing NUL.
    QCOMPARE(::write(fd, "7,8,9\n", 6), ssize_t(6));
    ::close(fd);
    qputenv("QT_ACCEL_FILEPATH", path);
    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    // Start has to succeed with the bytes as they were set in the environment, and without a
    // message, also for the name that is not UTF-8.
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -7.);
    QCOMPARE(log.messages(), QStringList());
}

void tst_LinuxSysAccelerometer::emptyPathAtConstruction()
{
    qputenv("QT_ACCEL_FILEPATH", "");
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor);
    QVERIFY(backend);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    // Unlike a path that cannot be opened, this one lets the sensor start and its timer run; there
    // are just no readings, and nothing is logged.
    QVERIFY(sensor.start());
    QCOMPARE(timersOf(pollTimerOwner(backend)).size(), 1);
    QTest::qWait(100);
    QCOMPARE(readings.count(), 0);
    QCOMPARE(log.messages(), QStringList());
}

void tst_LinuxSysAccelerometer::publishesFileValues()
{
    const SampleFile file("(12,-34,980)\n");
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(file.path()));
    qputenv("QT_ACCEL_DATADIVISOR", "4");
    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -3.);
    // 34 / 4 keeps its fraction: the divisor is a whole number, but the division is not.
    QCOMPARE(sensor.reading()->y(), 8.5);
    QCOMPARE(sensor.reading()->z(), -245.);
}

void tst_LinuxSysAccelerometer::changedFileIsReadWithoutReopening()
{
    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    QVERIFY(bind(sensor, file));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -1.);

    // Under its old name the file can no longer be opened; only the open file gives the values.
    const QString moved = file.folder() + QStringLiteral("/moved");
    QVERIFY(QFile::rename(file.path(), moved));
    QFile rewritten(moved);
    // Truncating keeps the same file under its new name, so the descriptor the backend holds sees
    // the new line. Replacing the file by another would leave it with the old one.
    QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rewritten.write("-40,50,-60\n");
    rewritten.close();

    // Retried until it holds, since a tick may come before the new line is written; that tick
    // leaves the last reading in place.
    QTRY_COMPARE(sensor.reading()->x(), 40.);
    QCOMPARE(sensor.reading()->y(), -50.);
    QCOMPARE(sensor.reading()->z(), 60.);

    // The same content again: published again, each time with its own timestamp.
    const quint64 stamp = sensor.reading()->timestamp();
    // Forgets the readings counted so far, then waits for a fresh one. An unchanged value is still
    // a reading of its own, so the application keeps getting them at its rate.
    readings.clear();
    QVERIFY(readings.wait());
    QVERIFY(sensor.reading()->timestamp() > stamp);
    QCOMPARE(sensor.reading()->x(), 40.);
}

void tst_LinuxSysAccelerometer::invalidLineKeepsPreviousReading_data()
{
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("two fields") << QByteArray("1,2\n");
    QTest::newRow("only whitespace") << QByteArray("   \n");
    QTest::newRow("single wrapping character") << QByteArray("(\n");
    // The size of 7 is the NUL and the six bytes after it; without it the array would end at the
    // NUL and be empty. The literal is split so that the digit 1 does not become part of the octal
    // escape.
    QTest::newRow("NUL first") << QByteArray("\0"
                                             "1,2,3\n",
                                             7);
}

void tst_LinuxSysAccelerometer::invalidLineKeepsPreviousReading()
{
    QFETCH(QByteArray, line);

    const SampleFile file("5,6,7\n");
    QAccelerometer sensor;
    QVERIFY(bind(sensor, file));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());

    QVERIFY(file.write(line));
    QTest::qWait(30); // a tick may still read the old line
    // Taken after the pause, when the old line can no longer be read, so that a late but valid
    // reading does not count as a change.
    const quint64 stamp = sensor.reading()->timestamp();
    readings.clear();
    // About fifteen ticks at 10 ms, none of which may publish: a line without three values neither
    // sends a signal nor touches the values or the timestamp.
    QTest::qWait(150);
    QCOMPARE(readings.count(), 0);
    QCOMPARE(sensor.reading()->timestamp(), stamp);
    QCOMPARE(sensor.reading()->x(), -5.);
    QCOMPARE(sensor.reading()->z(), -7.);
}

void tst_LinuxSysAccelerometer::timestampsAreRawMonotonicMicroseconds()
{
    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    QVERIFY(bind(sensor, file));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);

    // The clock is read before the start and again after the first reading, so the timestamp has
    // to lie between the two. A stamp from another clock or in another unit would fall outside.
    const quint64 before = rawMonotonicUs();
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    const quint64 first = sensor.reading()->timestamp();
    const quint64 afterFirst = rawMonotonicUs();
    QVERIFY2(before <= first && first <= afterFirst,
             qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(before).arg(first).arg(afterFirst)));

    QVERIFY(readings.wait());
    const quint64 second = sensor.reading()->timestamp();
    // Strictly later: two ticks must not share a timestamp, even though the file's line is the
    // same.
    QVERIFY(second > first);
    QVERIFY(second <= rawMonotonicUs());
}

void tst_LinuxSysAccelerometer::endlessDeviceNeitherHangsNorGrows()
{
    // Gives NUL bytes without end and never a line feed, so a read that waited for the end of the
    // line or of the file would not return.
    qputenv("QT_ACCEL_FILEPATH", "/dev/zero");
    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    QVERIFY(sensor.start());
    QTest::qWait(50);
    // Measured after the first ticks, so that what the start itself allocates does not count as
    // growth.
    const qint64 resident = residentBytes();
    // Longer than a hang takes to be told of: each read takes a bounded share and returns.
    QTest::qWait((ReadScheduler::hungReadSeconds + 1) * 1000);
    QCOMPARE(readings.count(), 0);
    QCOMPARE(log.messages(), QStringList());
    QVERIFY(sensor.isActive());
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps freed memory in quarantine, so resident memory grows with
    // any allocation; its leak check runs at exit.
    Q_UNUSED(resident);
#else
    QVERIFY2(residentBytes() - resident < 4 * 1024 * 1024,
             qPrintable(QString::number(residentBytes() - resident)));
#endif
    QElapsedTimer clock;
    clock.start();
    sensor.stop();
    // Stopping must not wait for a read that does not end; a second leaves room for a slow
    // machine.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// A FIFO whose writer never pauses: each tick takes its bounded share and the newest line in it,
// and the sensor stops at once.
void tst_LinuxSysAccelerometer::writerThatNeverPausesIsRead()
{
    const QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    QCOMPARE(mkfifo(path.constData(), 0600), 0);
    // Opened for both ends, so that it never waits for a reader.
    const int writer = open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    std::atomic<bool> writing { true };
    // Writes whole lines in a loop: at 6 bytes a line it takes 683 of them, 4098 bytes, to pass
    // 4096. When the FIFO is full, the write fails at once instead of blocking, and the thread
    // yields and tries again, so it still notices when writing becomes false.
    std::thread feeder([&] {
        QByteArray lines;
        while (lines.size() < 4096)
            lines += "1,2,3\n";
        while (writing) {
            if (write(writer, lines.constData(), size_t(lines.size())) < 0)
                std::this_thread::yield();
        }
    });
    qputenv("QT_ACCEL_FILEPATH", path);
    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    QVERIFY(sensor.start());
    // Ten readings show that ticks keep finding a whole line while the writer goes on, not just
    // once at the start.
    QTRY_VERIFY(readings.count() >= 10);
    QCOMPARE(sensor.reading()->x(), -1.);
    QCOMPARE(sensor.reading()->z(), -3.);
    QElapsedTimer clock;
    clock.start();
    // Stopped while the thread is still writing, since the stop has to be quick without the FIFO
    // running dry first.
    sensor.stop();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The order matters: the flag ends the loop that join() waits for, and the descriptor is
    // closed only when the thread can no longer write to it.
    writing = false;
    feeder.join();
    close(writer);
    QCOMPARE(log.messages(), QStringList());
}

void tst_LinuxSysAccelerometer::rateChangedWhileRunning_data()
{
    QTest::addColumn<bool>("onSysfs");
    // The column chooses which path the backend gets. Both rows run the same steps, because a new
    // rate has to reach the inline timer and the reading thread alike.
    QTest::newRow("a line file, read inline") << false;
    // Its raw values lead to a driver's attribute: read on the reading thread.
    QTest::newRow("a device on sysfs, read on its reading thread") << true;
}

// 20 Hz, then 50 Hz from the moment it is set: about 20 readings in the first second, 50 in the
// next.
void tst_LinuxSysAccelerometer::rateChangedWhileRunning()
{
    QFETCH(bool, onSysfs);
    const SampleFile file("1,2,3\n");
    const FakeIioDevice device(FakeIioDevice::raw("1", "2", "3"));
    if (onSysfs)
        QVERIFY(device.linkRawTo(QStringLiteral("/sys/class/net/lo/mtu")));
    // Both the file and the fake device exist in both rows; only the path set here decides which
    // one is read.
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(onSysfs ? device.path() : file.path()));
    QAccelerometer sensor;
    QVERIFY(bind(sensor));
    sensor.setDataRate(20);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QTest::qWait(1000);
    const int atTwenty = readings.count();
    // Set without a stop and start: the running sensor has to take the new rate over by itself.
    sensor.setDataRate(50);
    QCOMPARE(sensor.dataRate(), 50);
    QTest::qWait(1000);
    // Only the second second's readings. The bounds are wide for a busy machine but still tell the
    // rates apart: staying at 20 Hz gives about 20, below 35, and the fastest rate would give
    // about 100, above 65.
    const int atFifty = readings.count() - atTwenty;
    QVERIFY2(atTwenty >= 12 && atTwenty <= 26, qPrintable(QString::number(atTwenty)));
    QVERIFY2(atFifty >= 35 && atFifty <= 65, qPrintable(QString::number(atFifty)));
    QVERIFY(sensor.isActive());
}

// Makes a QCoreApplication, whose event loop the poll timers and the spies' waits need, but no
// GUI.
QTEST_GUILESS_MAIN(tst_LinuxSysAccelerometer)
#include "tst_linuxsysaccelerometer.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The backend runs inside other people's applications: no sample content, no trouble with the
// file and no order of calls may crash, hang, leak or corrupt what the application gets.

#include "fakeiiodevice.h"
#include "filedescriptors.h"
#include "linuxsysaccelerometer.h"
#include "messagelog.h"
#include "ordinaryuser.h"
#include "recordingbackendfactory.h"
#include "samplefile.h"
#include "samplefilewriter.h"
#include "scheduling/readscheduler.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Runs the accelerometer backend on files, links, FIFOs, a pseudo-terminal and device paths that
// change, fail or stall under it, and checks the readings, sensor errors, log messages,
// descriptors, timers and heap that result. A test puts the sample path into the environment, then
// binds a sensor through the shared factory, then starts it, in that order, and disturbs the file
// while ticks go on. The ticks come from the event loop inside the waiting macros, or from tick(),
// which sends them directly where thousands are needed. Functions ending in _data supply the rows
// for the test of the same name. Published values are the line's fields with the sign turned, so
// "(1,2,3)" is expected as -1, -2, -3.
class tst_BackendFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fileChangesWhilePolling_data();
    void fileChangesWhilePolling();
    void followsThroughLinks_data();
    void followsThroughLinks();
    void awkwardContent_data();
    void awkwardContent();
    void unreadableLineIsTold_data();
    void unreadableLineIsTold();
    void goodLineEndsTheRunOfBadOnes();
    void awkwardPaths_data();
    void awkwardPaths();
    void unreadableFile();
    void fifoWithoutWriterNeitherBlocksNorLogs();
    void fifoLongLineStaysOneLine_data();
    void fifoLongLineStaysOneLine();
    void fifoLineInPiecesIsReadWhole();
    void fifoFasterWriterGivesTheNewestLine();
    void replacedFifoStartsItsOwnLine();
    void fifoWriterThatGoes_data();
    void fifoWriterThatGoes();
    void serialLineInLineModeIsDrained();
    void readErrorsReportedOncePerRun_data();
    void readErrorsReportedOncePerRun();
    void unusableTimer_data();
    void unusableTimer();
    void replacingWriterIsNeverTorn();

    void manySensorsAtOnce();
    void startStopCyclesKeepNoDescriptor_data();
    void startStopCyclesKeepNoDescriptor();
    void sensorDestroyedWhilePolling_data();
    void sensorDestroyedWhilePolling();
    void heapStaysFlatOverManyAcquisitions();

private:
    // Sets the environment before the factory binds, since that is how the path reaches the
    // backend. The returned backend is checked for null by the tests; the sensor stays the
    // caller's.
    QSensorBackend *bind(QAccelerometer &sensor, const QString &path)
    {
        qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(path));
        return m_factory->bind(sensor);
    }

    // Made once in initTestCase() and shared by all tests. Its bind() hands back the backend,
    // which pollTimerOwner() needs to find the object that gets the timer events.
    std::unique_ptr<RecordingBackendFactory> m_factory;
};

namespace {

// The environment half of bind(), for tests that call the factory themselves. The next call
// overwrites the path, so a sensor has to be bound before the path of another is set.
void usePath(const QString &path)
{
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(path));
}

// The fixed seed gives the same 64 KiB on every call. A failure can so be repeated, and
// awkwardContent() can recognise its binary row by comparing with a second call.
QByteArray binaryContent()
{
    QByteArray bytes(65536, Qt::Uninitialized);
    QRandomGenerator generator(4711);
    // bounded(256) gives 0 to 255, so NUL bytes, line feeds and bytes above 127 can all turn up.
    // Every byte is written here, which is why the array may start uninitialized.
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Returns an empty string when mkfifo() fails; callers check for that before they use the path.
QString fifoIn(const QTemporaryDir &dir)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    return mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 ? fifo : QString();
}

// Truncates and rewrites the file in place, so a process that has it open sees the new content
// through its old descriptor. A replacement needs a rename on top. The file is closed on return,
// which also writes out what QFile had buffered.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// Points the link elsewhere in one step, as udev does: a new link renamed over the old one.
void retarget(const QString &link, const QString &target)
{
    const QString fresh = link + QStringLiteral(".new");
    // QFile::link() does not replace an existing name, so a leftover from an earlier call has to
    // go first.
    QFile::remove(fresh);
    // In a helper these macros return from the helper alone: the test counts as failed, but its
    // caller goes on.
    QVERIFY(QFile::link(target, fresh));
    // rename() swaps the name atomically: a tick finds the old link or the new one, and at no
    // moment a missing path.
    QCOMPARE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()),
             0);
}

// Builds the message the log is expected to hold: the text, a blank and the system's words for the
// error. The words come from strerror(), so the comparison holds whatever the locale.
QString warning(const char *text, int error)
{
    return QLatin1String(text) + QLatin1Char(' ') + QString::fromLocal8Bit(strerror(error));
}

// Delivers one poll tick to the backend straight away, as the event loop would.
void tick(QSensorBackend *backend, int timerId)
{
    // sendEvent() returns after the handler has run, so the event can live on the stack and a
    // reading published by the tick is there on return. It goes to the object that owns the timer
    // and must carry that timer's id.
    QTimerEvent event(timerId);
    QCoreApplication::sendEvent(pollTimerOwner(backend), &event);
}

} // namespace

void tst_BackendFaults::initTestCase()
{
    // The variable has to be set by whoever runs the test. With "0" Qt Sensors loads no plugins,
    // so an installed backend cannot take the place of the one under test.
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
    m_factory = std::make_unique<RecordingBackendFactory>();
}

// Runs after each test function and each of its data rows, after failed ones too, so that no path
// is left over for the next.
void tst_BackendFaults::cleanup()
{
    qunsetenv("QT_ACCEL_FILEPATH");
}

// `change` picks the branch in the test. Where `published` is false the three values are not
// looked at.
void tst_BackendFaults::fileChangesWhilePolling_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("published");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");

    // The file first holds "(111111,222222,333333)"; the path is a link to it for "retarget".
    QTest::newRow("deleted: the open file keeps answering")
        << QStringLiteral("delete") << QByteArray() << true << -111111. << -222222. << -333333.;
    QTest::newRow("truncated to empty")
        << QStringLiteral("write") << QByteArray() << false << 0. << 0. << 0.;
    // The new line has 8 bytes and the old one 23. A read that kept the old length would still see
    // digits of the old line after the first line feed.
    QTest::newRow("rewritten shorter: no remnants of the old line")
        << QStringLiteral("write") << QByteArray("(1,2,3)\n") << true << -1. << -2. << -3.;
    // The fourth field, 777, is left out of the reading: the first three count.
    QTest::newRow("rewritten longer")
        << QStringLiteral("write") << QByteArray("(44444444,5555555,6666666,777)\n") << true
        << -44444444. << -5555555. << -6666666.;
    QTest::newRow("only the new first line counts")
        << QStringLiteral("write") << QByteArray("7,8,9\n111111,222222,333333\n") << true << -7.
        << -8. << -9.;
    QTest::newRow("replaced: a new file renamed over it")
        << QStringLiteral("rename") << QByteArray("(1,2,3)\n") << true << -1. << -2. << -3.;
    QTest::newRow("deleted and created again")
        << QStringLiteral("recreate") << QByteArray("(4,5,6)\n") << true << -4. << -5. << -6.;
    // Differs from the row before by a tick that finds no file at the path, so the backend has to
    // look for it again later instead of going straight from one file to the next.
    QTest::newRow("deleted, one tick, created again")
        << QStringLiteral("recreate after a tick") << QByteArray("(4,5,6)\n") << true << -4. << -5.
        << -6.;
    QTest::newRow("link retargeted to another file")
        << QStringLiteral("retarget") << QByteArray("(7,8,9)\n") << true << -7. << -8. << -9.;
    QTest::newRow("the link's target replaced by rename")
        << QStringLiteral("rename target") << QByteArray("(1,2,3)\n") << true << -1. << -2. << -3.;
}

// Gets a first reading from the original file, changes the file in the way the row names, and then
// judges only the readings that come after the change.
void tst_BackendFaults::fileChangesWhilePolling()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, content);
    QFETCH(bool, published);

    const SampleFile file("(111111,222222,333333)\n");
    const QString other = file.folder() + QStringLiteral("/other");
    const QString link = file.folder() + QStringLiteral("/link");
    QVERIFY(QFile::link(file.path(), link));
    QAccelerometer sensor;
    // In these two rows the sensor is bound to the link. In the others it is bound to the file
    // itself, and the link just lies unused beside it.
    const bool throughLink
        = change == QLatin1String("retarget") || change == QLatin1String("rename target");
    QVERIFY(bind(sensor, throughLink ? link : file.path()));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    // Makes sure that the original file is open and being polled before it changes; otherwise the
    // row could pass by simply opening the new one.
    QVERIFY(readings.wait());

    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(file.path()));
    } else if (change == QLatin1String("write")) {
        QVERIFY(file.write(content));
    } else if (change == QLatin1String("rename") || change == QLatin1String("rename target")) {
        // The new file is complete before it takes over the name. The descriptor the backend
        // already holds still leads to the old content, so the new values show that it opened the
        // path again.
        QVERIFY(writeFile(other, content));
        QCOMPARE(::rename(QFile::encodeName(other).constData(),
                          QFile::encodeName(file.path()).constData()),
                 0);
    } else if (change.startsWith(QLatin1String("recreate"))) {
        QVERIFY(QFile::remove(file.path()));
        if (change.endsWith(QLatin1String("after a tick")))
            QTest::qWait(30); // the tick sees the path name nothing
        QVERIFY(writeFile(file.path(), content));
    } else {
        QVERIFY(writeFile(other, content));
        retarget(link, other);
    }
    QTest::qWait(30); // a tick may still have read the old line
    // Drops the readings of the old content. At least one must come in the next 150 ms, in the
    // deleted row as well, where the values stay the same: a tick publishes even when nothing
    // changed.
    readings.clear();
    QTest::qWait(150);

    QCOMPARE(readings.count() > 0, published);
    if (published) {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, z);
        QCOMPARE(sensor.reading()->x(), x);
        QCOMPARE(sensor.reading()->y(), y);
        QCOMPARE(sensor.reading()->z(), z);
    }
}

void tst_BackendFaults::followsThroughLinks_data()
{
    QTest::addColumn<QString>("change");

    // The path is "link", which leads to "t/f", or "chain", which leads there through "middle".
    QTest::newRow("the link's target deleted, then created again") << QStringLiteral("target");
    QTest::newRow("the target's folder removed, then made again") << QStringLiteral("folder");
    QTest::newRow("the middle link of a chain retargeted") << QStringLiteral("chain");
}

// Breaks the way from the path to the file at the target, at its folder or at a link in the
// middle. The path the backend was given stays as it is in all three rows.
void tst_BackendFaults::followsThroughLinks()
{
    QFETCH(QString, change);

    const QTemporaryDir dir;
    QDir folder(dir.path());
    QVERIFY(folder.mkdir(QStringLiteral("t")));
    const QString target = dir.filePath(QStringLiteral("t/f"));
    const QString other = dir.filePath(QStringLiteral("t/g"));
    const QString middle = dir.filePath(QStringLiteral("middle"));
    QVERIFY(writeFile(target, "(1,2,3)\n"));
    QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(target, middle));
    QVERIFY(QFile::link(middle, dir.filePath(QStringLiteral("chain"))));
    QAccelerometer sensor;
    QVERIFY(bind(sensor,
                 dir.filePath(change == QLatin1String("chain") ? QStringLiteral("chain")
                                                               : QStringLiteral("link"))));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());

    if (change == QLatin1String("target")) {
        QVERIFY(QFile::remove(target));
        QTest::qWait(300); // the link leads nowhere for many ticks
        QVERIFY(writeFile(target, "(4,5,6)\n"));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QDir(dir.filePath(QStringLiteral("t"))).removeRecursively());
        QTest::qWait(300);
        QVERIFY(folder.mkdir(QStringLiteral("t")));
        QVERIFY(writeFile(target, "(4,5,6)\n"));
    } else {
        QVERIFY(writeFile(other, "(4,5,6)\n"));
        // "chain" leads to "middle" and that to "t/f". Neither the name "chain" nor the file "t/f"
        // changes here, so looking at those two alone would miss it.
        retarget(middle, other);
    }
    // Tried repeatedly, as the moment the backend notices the new file is not fixed.
    QTRY_COMPARE(sensor.reading()->x(), -4.);
    QCOMPARE(sensor.reading()->z(), -6.);
    // A link that leads nowhere for a while is waited out without a message.
    QCOMPARE(log.messages(), QStringList());
}

void tst_BackendFaults::awkwardContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("published");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("z");

    // Three fields stand at the head of a line of about a million bytes. The reading has to come
    // from the head, whatever the rest holds.
    QTest::newRow("first line of 1 MiB") << QByteArray("1,2,3,") + QByteArray(1 << 20, '0') + '\n'
                                         << true << -1. << -3.;
    QTest::newRow("1 MiB without a line feed")
        << QByteArray("4,5,6,") + QByteArray(1 << 20, '9') << true << -4. << -6.;
    QTest::newRow("no line feed at all") << QByteArray("(7,8,9)") << true << -7. << -9.;
    QTest::newRow("binary") << binaryContent() << false << 0. << 0.;
    QTest::newRow("NUL bytes only") << QByteArray(8192, '\0') << false << 0. << 0.;
}

// A true row must publish its values and log nothing. A false row is looser: it allows one
// warning, and for the binary content readings too, as random bytes may happen to form three
// fields.
void tst_BackendFaults::awkwardContent()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, published);
    QFETCH(double, x);
    QFETCH(double, z);

    const SampleFile file(content);
    QAccelerometer sensor;
    QVERIFY(bind(sensor, file.path()));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    QVERIFY(sensor.start());
    if (published) {
        QVERIFY(readings.wait());
        QCOMPARE(sensor.reading()->x(), x);
        QCOMPARE(sensor.reading()->z(), z);
    } else {
        // Random bytes: whatever the line makes, it is three fields or nothing, never a crash;
        // and at most one word of it.
        QTest::qWait(100);
        // Only the binary row may have published. In the NUL row any reading fails here, because
        // its content differs from binaryContent().
        if (readings.count() > 0)
            QCOMPARE(content, binaryContent());
        QVERIFY(log.messages().size() <= 1);
        for (const QString &message : log.messages())
            QVERIFY2(message.startsWith(QLatin1String("Could not read a sample from the line \"")),
                     qPrintable(message));
        return;
    }
    QCOMPARE(log.messages(), QStringList());
}

void tst_BackendFaults::unreadableLineIsTold_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("published");
    QTest::addColumn<QString>("warning");

    const QString expected = QStringLiteral(
        "Could not read a sample from the line \"%1\": expected three numbers separated by \"%2\"");
    QTest::newRow("words") << QByteArray("hello world\n") << QString() << false
                           << expected.arg(QStringLiteral("hello world"), QStringLiteral(","));
    QTest::newRow("the wrong delimiter")
        << QByteArray("12;-34;980\n") << QString() << false
        << expected.arg(QStringLiteral("12;-34;980"), QStringLiteral(","));
    // Three fields are there, so a reading goes out with zeros for what is no number, and the
    // warning comes as well. "hello world" has just one field between commas and publishes
    // nothing.
    QTest::newRow("fields that are no numbers: zeros, told")
        << QByteArray("a,b,c\n") << QString() << true
        << expected.arg(QStringLiteral("a,b,c"), QStringLiteral(","));
    QTest::newRow("one field no number")
        << QByteArray("1,2,x\n") << QString() << true
        << expected.arg(QStringLiteral("1,2,x"), QStringLiteral(","));
    QTest::newRow("its own delimiter") << QByteArray("1 2\n") << QStringLiteral(" ") << false
                                       << expected.arg(QStringLiteral("1 2"), QStringLiteral(" "));
    // The limit counts bytes of the line before escaping: the escape byte and the tab are one
    // each, "[1mhello" is 8 more, "world," brings it to 16, and " this line goes on and o" fills
    // it up to 40. In the message the two control bytes then take four characters each.
    QTest::newRow("control bytes escaped, 40 bytes at most")
        << QByteArray("\x1b[1mhello\tworld, this line goes on and on and on\n") << QString()
        << false
        << expected.arg(QStringLiteral("\\x1b[1mhello\\x09world, this line goes on and o"),
                        QStringLiteral(","));
    QTest::newRow("a good line") << QByteArray("(12,-34,980)\n") << QString() << true << QString();
    // An empty line, or one of blanks, counts as no sample yet: no reading and no warning.
    QTest::newRow("an empty file") << QByteArray() << QString() << false << QString();
    QTest::newRow("blanks only") << QByteArray("  \n") << QString() << false << QString();
}

// One warning for the run of ticks that read the line, whatever it publishes.
void tst_BackendFaults::unreadableLineIsTold()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, delimiter);
    QFETCH(bool, published);
    QFETCH(QString, warning);

    if (!delimiter.isEmpty())
        qputenv("QT_ACCEL_DELIMITER", delimiter.toUtf8());
    const SampleFile file(content);
    QAccelerometer sensor;
    sensor.setDataRate(100);
    const bool bound = bind(sensor, file.path()) != nullptr;
    // The backend has taken the delimiter over while it was bound. The variable goes before the
    // check below, since a failed check returns at once and cleanup() removes only the path.
    qunsetenv("QT_ACCEL_DELIMITER");
    QVERIFY(bound);
    QCOMPARE(sensor.description(), QStringLiteral("sample file ") + file.path());
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());
    // Some ten ticks.
    QTest::qWait(150);
    QCOMPARE(readings.count() > 0, published);
    // Compares the whole list, so a second warning from a later tick fails just as a missing one
    // does.
    QCOMPARE(log.messages(), warning.isEmpty() ? QStringList() : QStringList { warning });
    // A line that makes no sense is a matter for the log. The application gets no sensor error for
    // it.
    QCOMPARE(errors.count(), 0);
}

// A bad line, then a good one, then a bad one again once the warnings' interval is over: the
// good line ended the first run, so the second is told as well. Without it, the run would go on
// for ever, untold.
void tst_BackendFaults::goodLineEndsTheRunOfBadOnes()
{
    const SampleFile file("hello world\n");
    QAccelerometer sensor;
    sensor.setDataRate(50);
    QVERIFY(bind(sensor, file.path()));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    QVERIFY(sensor.start());
    const QString told = QStringLiteral("Could not read a sample from the line \"hello world\": "
                                        "expected three numbers separated by "
                                        "\",\"");
    QTRY_COMPARE(log.messages(), QStringList { told });
    QVERIFY(writeFile(file.path(), "(1,2,3)\n"));
    QVERIFY(readings.wait());
    // Waits out the interval between warnings plus 200 ms, with the good line in place. If the bad
    // line came back sooner, the interval could hold its warning back and the test would say
    // nothing about runs.
    QTest::qWait(LinuxSysAccelerometer::readWarningIntervalSeconds * 1000 + 200);
    QVERIFY(writeFile(file.path(), "hello world\n"));
    // The parentheses around the list keep the preprocessor from taking its comma for one between
    // macro arguments.
    QTRY_COMPARE_WITH_TIMEOUT(log.messages(), (QStringList { told, told }), 5000);
}

void tst_BackendFaults::awkwardPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error"); // 0: starts, publishes nothing

    QTest::newRow("directory") << QStringLiteral("/") << EISDIR;
    QTest::newRow("file in a missing folder")
        << QStringLiteral("/nonexistent-folder/nonexistent/accel") << ENOENT;
    // Reading never comes to an end here and no line feed ever arrives, so a tick must stop by
    // itself after a bounded amount.
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << 0;
    QTest::newRow("empty device") << QStringLiteral("/dev/null") << 0;
}

// A path with an error must fail at start(), with one message and one sensor error carrying the
// errno. The others start and then stay silent for 100 ms of ticks.
void tst_BackendFaults::awkwardPaths()
{
    QFETCH(QString, path);
    QFETCH(int, error);

    usePath(path);
    QAccelerometer sensor;
    QSensorBackend *backend = m_factory->bind(sensor);
    QVERIFY(backend);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QCOMPARE(sensor.start(), error == 0);
    QTest::qWait(100);
    QCOMPARE(readings.count(), 0);
    if (error == 0) {
        QCOMPARE(log.messages(), QStringList());
        QCOMPARE(errors.count(), 0);
    } else {
        QCOMPARE(log.messages(),
                 QStringList(QStringLiteral("Could not open file ")
                             + QString::fromLocal8Bit(strerror(error))));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toInt(), error);
    }
}

void tst_BackendFaults::unreadableFile()
{
    const SampleFile file("1,2,3\n");
    // Leaves the owner the right to write but not to read. Root may read the file all the same, so
    // the start below is made as an ordinary user.
    QVERIFY(QFile::setPermissions(file.path(), QFileDevice::WriteOwner));
    QAccelerometer sensor;
    QVERIFY(bind(sensor, file.path()));
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;

    QVERIFY(!startAsOrdinaryUser(sensor));
    QCOMPARE(log.messages(),
             QStringList(QStringLiteral("Could not open file ")
                         + QString::fromLocal8Bit(strerror(EACCES))));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EACCES);
}

void tst_BackendFaults::fifoWithoutWriterNeitherBlocksNorLogs()
{
    const QTemporaryDir dir;
    const QString fifo = fifoIn(dir);
    QVERIFY(!fifo.isEmpty());
    usePath(fifo);
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;

    QElapsedTimer clock;
    clock.start();
    QVERIFY(sensor.start()); // opening a FIFO blocks until a writer comes, unless told not to
    QTest::qWait(100);
    // A generous bound for a loaded machine: it tells a start that returns from one that hangs,
    // and measures nothing finer.
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(readings.count(), 0);

    // Once a writer comes, its line is read.
    QFile writer(fifo);
    // Opening the write end blocks until somebody has the read end open, so this also shows that
    // the backend holds the FIFO open.
    QVERIFY(writer.open(QIODevice::WriteOnly));
    writer.write("(3,2,1)\n");
    // QFile buffers small writes; without the flush the line would stay in this process.
    writer.flush();
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -3.);
    QCOMPARE(log.messages(), QStringList());
}

void tst_BackendFaults::fifoLongLineStaysOneLine_data()
{
    QTest::addColumn<int>("tailLength");

    QTest::newRow("a little over the limit") << 4100;
    // 204800 bytes, where a Linux FIFO holds 65536 by default: the write can end only after the
    // backend has read several times.
    QTest::newRow("200 KiB: discarded over several ticks") << 200 * 1024;
}

void tst_BackendFaults::fifoLongLineStaysOneLine()
{
    QFETCH(int, tailLength);

    const QTemporaryDir dir;
    const QString fifo = fifoIn(dir);
    QVERIFY(!fifo.isEmpty());
    usePath(fifo);
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QList<std::array<qreal, 3>> published;
    // Keeps every reading in order, since the test is about which lines were published and not
    // only about the last one.
    connect(&sensor, &QSensor::readingChanged, this, [&] {
        const QAccelerometerReading *reading = sensor.reading();
        published.append({ reading->x(), reading->y(), reading->z() });
    });
    const MessageLog log;
    QVERIFY(sensor.start());

    // More than a FIFO holds: the writer waits for the backend to drain it.
    const QByteArray longLine = "9,9,9," + QByteArray(tailLength, '7') + ",5,6,7\n";
    QFile writer(fifo);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    std::atomic<qint64> written { 0 };
    // The write blocks until the backend drains the FIFO, and the backend's ticks need this
    // thread's event loop. Written from here, it would wait for ever.
    std::unique_ptr<QThread> writing(QThread::create([&] { written = writer.write(longLine); }));
    writing->start();
    // Runs the event loop while it waits, which lets the ticks drain the FIFO. The writer is used
    // from this thread again only after the other one has finished.
    QTRY_VERIFY_WITH_TIMEOUT(writing->isFinished(), 20000);
    QCOMPARE(written.load(), qint64(longLine.size()));
    QCOMPARE(writer.write("(1,2,3)\n"), qint64(8));

    // The head of the long line counts, unless the next line came in the same tick: then only
    // the newer one does. Never a piece of the long line's tail.
    const std::array<qreal, 3> head { -9., -9., -9. };
    const std::array<qreal, 3> next { -1., -2., -3. };
    QTRY_VERIFY(!published.isEmpty() && published.last() == next);
    QTest::qWait(100);
    const QList<std::array<qreal, 3>> newerOnly { next };
    const QList<std::array<qreal, 3>> both { head, next };
    // Comparing whole lists catches anything extra. If the tail were taken for a line of its own,
    // a run of sevens followed by 5 and 6 would turn up as a third reading.
    QVERIFY(published == newerOnly || published == both);
    QCOMPARE(log.messages(), QStringList());
}

void tst_BackendFaults::fifoLineInPiecesIsReadWhole()
{
    // A serial port, or a helper whose output is block-buffered, hands out a line in pieces.
    const QTemporaryDir dir;
    const QString fifo = fifoIn(dir);
    QVERIFY(!fifo.isEmpty());
    usePath(fifo);
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QFile writer(fifo);
    // Unbuffered, so that each write reaches the FIFO at once and the backend really meets the
    // half line.
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));

    QCOMPARE(writer.write("(12,-34,98"), qint64(10));
    QTest::qWait(300);
    // Read too early, the piece would already make three fields, with a z of -98 in place of -980.
    QCOMPARE(readings.count(), 0);
    QCOMPARE(writer.write("0)\n"), qint64(3));
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -12.);
    QCOMPARE(sensor.reading()->y(), 34.);
    QCOMPARE(sensor.reading()->z(), -980.);
    QTest::qWait(100);
    // One line gives one reading. Unlike a regular file, which is read anew at each tick, a FIFO
    // has nothing more to give once its line is taken.
    QCOMPARE(readings.count(), 1);
}

// The half line of a FIFO that was replaced is not the start of the new one's first line.
void tst_BackendFaults::replacedFifoStartsItsOwnLine()
{
    const QTemporaryDir dir;
    const QString fifo = fifoIn(dir);
    QVERIFY(!fifo.isEmpty());
    usePath(fifo);
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QFile writer(fifo);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Joined to the next line, this half would make "(1,2,3(7,8,9)" and publish a reading that
    // begins with -1.
    QCOMPARE(writer.write("(1,2,3"), qint64(6));
    QTest::qWait(200);

    const QString fresh = dir.filePath(QStringLiteral("fifo.new"));
    QCOMPARE(mkfifo(QFile::encodeName(fresh).constData(), 0600), 0);
    // The first writer stays open, so the old FIFO reports no end of file. The backend has to
    // notice that the path now names another one.
    QCOMPARE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(fifo).constData()),
             0);
    // A writer's open succeeds once the backend has the new FIFO open for reading.
    int newWriter = -1;
    // With O_NONBLOCK the open fails at once while nobody reads the FIFO, instead of blocking this
    // thread and with it the ticks that would open the read end. So it can be tried again until it
    // succeeds.
    QTRY_VERIFY(
        (newWriter = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC))
        >= 0);
    QCOMPARE(::write(newWriter, "(7,8,9)\n", 8), ssize_t(8));
    QVERIFY(readings.wait());
    ::close(newWriter);
    QCOMPARE(sensor.reading()->x(), -7.);
    QCOMPARE(sensor.reading()->y(), -8.);
    QCOMPARE(sensor.reading()->z(), -9.);
    QCOMPARE(readings.count(), 1);
}

// `writes` has one entry per writer, and `zs` lists the z values expected in order, with repeats
// left out.
void tst_BackendFaults::fifoWriterThatGoes_data()
{
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QList<double>>("zs");

    // Each write is one writer's: it opens the FIFO, writes and goes.
    QTest::newRow("dies in the middle of a line: the half is never read")
        << QByteArrayList { QByteArray("(1000,2000,3000)\n").repeated(5) + "(1000,2000,3" }
        << QList<double> { -3000 };
    // Without a line feed, the writer's closing is what ends the line.
    QTest::newRow("one value per writer, without a line feed, as printf writes it")
        << QByteArrayList { "1,2,3", "4,5,6" } << QList<double> { -3, -6 };
    QTest::newRow("lines, then one without a line feed from the next writer")
        << QByteArrayList { "1,2,3\n", "4,5,6" } << QList<double> { -3, -6 };
}

void tst_BackendFaults::fifoWriterThatGoes()
{
    QFETCH(QByteArrayList, writes);
    QFETCH(QList<double>, zs);

    const QTemporaryDir dir;
    const QString fifo = fifoIn(dir);
    QVERIFY(!fifo.isEmpty());
    usePath(fifo);
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QList<double> seen;
    // Notes only changes of z, so it does not matter whether equal lines are read in one tick or
    // over several.
    connect(&sensor, &QSensor::readingChanged, this, [&] {
        if (seen.isEmpty() || seen.last() != sensor.reading()->z())
            seen.append(sensor.reading()->z());
    });
    QVERIFY(sensor.start());
    for (const QByteArray &write : writes) {
        QFile writer(fifo);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(writer.write(write), qint64(write.size()));
        writer.close();
        const int before = seen.size();
        // The next writer waits until this one's line was read; otherwise "1,2,3" and "4,5,6"
        // would run together in the FIFO as "1,2,34,5,6". Taking the count after the write misses
        // nothing, as readings arrive while this macro runs the event loop.
        QTRY_VERIFY(seen.size() > before);
    }
    // Leaves time for a late reading of a half line to show up before the list is compared.
    QTest::qWait(200);
    QCOMPARE(seen, zs);
}

// A serial port in its default line mode hands out one line per read: each tick reads what is
// waiting to the end, so that the reading is the newest line, however many came since.
void tst_BackendFaults::serialLineInLineModeIsDrained()
{
    int controller = -1;
    int line = -1;
    char name[256];
    // Gives a pair of connected ends: what is written to `controller` comes out at `line`, and
    // `name` is the path of that end, which the backend opens for itself.
    QCOMPARE(openpty(&controller, &line, name, nullptr, nullptr), 0);
    // Echo off, as an integrator's stty does; the line mode stays.
    termios settings {};
    QCOMPARE(tcgetattr(line, &settings), 0);
    // The test rests on the line mode: without it one read could return many lines, and draining
    // would prove nothing.
    QVERIFY(settings.c_lflag & ICANON);
    // With echo on, the terminal would send each line back to the controller, where nobody reads.
    settings.c_lflag &= ~tcflag_t(ECHO);
    QCOMPARE(tcsetattr(line, TCSANOW, &settings), 0);
    usePath(QFile::decodeName(name));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    sensor.setDataRate(10);
    QList<double> xs;
    connect(&sensor, &QSensor::readingChanged, this, [&] { xs.append(sensor.reading()->x()); });
    QVERIFY(sensor.start());

    // 100 lines at once, each one read of its own.
    for (int i = 1; i <= 100; ++i) {
        const QByteArray text = "(" + QByteArray::number(i) + ",0,0)\n";
        // The 100 lines come to 892 bytes: 7 fixed ones each, and 192 digits. That fits into a
        // Linux terminal's input queue, so the writes need no reader in between.
        QCOMPARE(::write(controller, text.constData(), size_t(text.size())), ssize_t(text.size()));
    }
    QTRY_VERIFY(!xs.isEmpty() && xs.last() == -100.);
    // One tick for all, or two where one fell in the middle of the writing.
    QVERIFY2(xs.size() <= 2, qPrintable(QString::number(xs.size())));
    // Polling ends before the two ends are closed, so that no tick meets a terminal that has hung
    // up.
    sensor.stop();
    ::close(line);
    ::close(controller);
}

void tst_BackendFaults::fifoFasterWriterGivesTheNewestLine()
{
    const QTemporaryDir dir;
    const QString fifo = fifoIn(dir);
    QVERIFY(!fifo.isEmpty());
    usePath(fifo);
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    sensor.setDataRate(10);
    QVERIFY(sensor.start());
    QFile writer(fifo);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));

    // About 92 lines a second against 10 ticks.
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    std::unique_ptr<QThread> writing(QThread::create([&] {
        for (int i = 1; !stop; ++i) {
            const QByteArray line = '(' + QByteArray::number(i) + ",0,0)\n";
            if (writer.write(line) != line.size())
                return;
            // Set after the write, so the number stands for a line that is already in the FIFO.
            written = i;
            QThread::msleep(11);
        }
    }));
    writing->start();
    QTest::qWait(3000);
    const int newest = written;
    const double read = -sensor.reading()->x();
    // The thread uses the writer and the counters on this stack, so it must have ended before the
    // function returns.
    stop = true;
    QVERIFY(writing->wait(10000));

    // Never older than a tick and what was written meanwhile, whatever the machine's pauses.
    QVERIFY2(newest > 100, qPrintable(QString::number(newest)));
    // 30 lines at 11 ms are 330 ms, a little more than three ticks at 10 Hz.
    QVERIFY2(read >= newest - 30 && read <= newest,
             qPrintable(QStringLiteral("read %1, newest %2").arg(read).arg(newest)));
}

void tst_BackendFaults::readErrorsReportedOncePerRun_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("error");

    // Offset 0 of the process's memory is never mapped.
    QTest::newRow("I/O error") << QStringLiteral("/proc/self/mem") << EIO;
    // A driver that refuses to answer: the loopback device has no link speed.
    QTest::newRow("driver refuses") << QStringLiteral("/sys/class/net/lo/speed") << EINVAL;
}

// Points a link at a failing file, then a good one, then the failing one again, and at last
// restarts the sensor. Each new run of failures reaches the application as one error, while the
// log stays at its first message.
void tst_BackendFaults::readErrorsReportedOncePerRun()
{
    QFETCH(QString, failing);
    QFETCH(int, error);

    {
        QFile probe(failing);
        char byte;
        // Tries the same kind of read first. Unless it fails with exactly the row's errno, the
        // machine cannot show the case and the row is skipped. The block closes the probe before
        // the sensor starts.
        if (!probe.open(QIODevice::ReadOnly) || pread(probe.handle(), &byte, 1, 0) >= 0
            || errno != error)
            QSKIP("this machine's file does not fail that way");
    }

    // The path is a link, so that the test can point the backend at a good file and back.
    const SampleFile good("(1,2,3)\n");
    const QString link = good.folder() + QStringLiteral("/link");
    QVERIFY(QFile::link(failing, link));
    QAccelerometer sensor;
    QVERIFY(bind(sensor, link));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(sensor.start());

    QTest::qWait(150);
    const QStringList once { warning("Could not read file", error) };
    QCOMPARE(log.messages(), once);
    // Several ticks have failed by now, yet one error was sent: the run is reported and not each
    // read.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), error);
    QCOMPARE(readings.count(), 0);
    // A failing read does not stop the sensor, which is what lets it recover below.
    QVERIFY(sensor.isActive());

    // Polling went on: the first good read ends the run without a word.
    retarget(link, good.path());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), -1.);
    QCOMPARE(log.messages(), once);
    QCOMPARE(errors.count(), 1);

    // A new run is reported to the application again; the log hears of it once the interval
    // since the last warning has passed (tested with a driver that fails now and then).
    retarget(link, failing);
    QTRY_COMPARE(errors.count(), 2);
    QCOMPARE(log.messages(), once);

    // So is the first failing read after a restart.
    sensor.stop();
    QVERIFY(sensor.start());
    QTRY_COMPARE(errors.count(), 3);
    QCOMPARE(log.messages(), once);
}

void tst_BackendFaults::unusableTimer_data()
{
    QTest::addColumn<int>("rate");
    // Empty: the sensor's own.
    QTest::addColumn<QString>("startedIn");

    // 1000 ms divided by 1001 is 0 in whole milliseconds, which leaves no usable interval.
    QTest::newRow("1001 Hz: interval 0") << 1001 << QString();
    QTest::newRow("negative rate") << -5 << QString();
    // Rate 0 leaves the sensor at its default, so in this row the thread alone is what makes the
    // start fail.
    QTest::newRow("started from another thread") << 0 << QStringLiteral("QThread");
    // Qt warns of anything such a thread makes for its event loop: nothing is made.
    QTest::newRow("started from a thread Qt did not start") << 0 << QStringLiteral("std::thread");
}

// Whatever the reason, a refused start must look the same: false, one EINVAL for the application,
// one message, and no timer, descriptor or reading left behind.
void tst_BackendFaults::unusableTimer()
{
    QFETCH(int, rate);
    QFETCH(QString, startedIn);

    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    // Before the sensor is bound the framework takes any rate.
    sensor.setDataRate(rate);
    QSensorBackend *backend = bind(sensor, file.path());
    QVERIFY(backend);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    // Counted after the binding and before the start, so the comparison below shows what the
    // failed start itself left open.
    const int descriptors = openFileDescriptors();

    // Begins as true, so that only a start() that ran and returned false can pass the check below.
    bool started = true;
    {
        const MessageLog log;
        if (startedIn == QLatin1String("QThread")) {
            std::unique_ptr<QThread> thread(QThread::create([&] { started = sensor.start(); }));
            thread->start();
            // This thread does nothing until the other has finished, so the sensor is not used by
            // two at once.
            QVERIFY(thread->wait(10000));
        } else if (startedIn == QLatin1String("std::thread")) {
            std::thread([&] { started = sensor.start(); }).join();
        } else {
            started = sensor.start();
        }
        QCOMPARE(log.messages(), QStringList(warning("Could not start polling", EINVAL)));
    }
    QVERIFY(!started);
    QVERIFY(!sensor.isActive());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EINVAL);
    // A timer still registered to the backend's owner object would go on ticking for a sensor that
    // reports itself inactive.
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend)).size(),
             0);
    QCOMPARE(openFileDescriptors(), descriptors);
    QTest::qWait(50);
    QCOMPARE(readings.count(), 0);
}

// One thread keeps replacing the file with two lines in turn while this one sends ticks as fast as
// it can for 3 s. Every reading must be wholly one line or the other, and every tick must bring
// one.
void tst_BackendFaults::replacingWriterIsNeverTorn()
{
    // Two lines of different lengths, so that a mix of them would show.
    const QByteArray lines[2] = { "(1,1,1)\n", "(-22222,-33333,-44444,-55555)\n" };
    const SampleFile file(lines[0]);
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, file.path());
    QVERIFY(backend);
    sensor.setDataRate(1); // the ticks below are sent, not waited for
    QVERIFY(sensor.start());
    // The ticks sent below must carry the id of the timer the backend started, so it is looked up
    // from the event dispatcher.
    const int timerId = QAbstractEventDispatcher::instance()
                            ->registeredTimers(pollTimerOwner(backend))
                            .first()
                            .timerId;

    int reads = 0;
    int torn = 0;
    int switches = 0;
    // The file starts with the first line, whose x comes out as -1, so the first reading does not
    // count as a switch.
    qreal last = -1;
    connect(&sensor, &QSensor::readingChanged, this, [&] {
        ++reads;
        const QAccelerometerReading *reading = sensor.reading();
        // All three axes are checked: a mix such as -1 for x with 33333 for y fits neither line
        // and counts as torn.
        const bool first = reading->x() == -1. && reading->y() == -1. && reading->z() == -1.;
        const bool second
            = reading->x() == 22222. && reading->y() == 33333. && reading->z() == 44444.;
        if (!first && !second)
            ++torn;
        if (reading->x() != last)
            ++switches;
        last = reading->x();
    });

    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };
    std::atomic<bool> writeFailed { false };
    std::unique_ptr<QThread> writer(QThread::create([&] {
        SampleFileWriter replacing(file.path());
        for (int i = 0; !stop; ++i) {
            if (!replacing.write(lines[i % 2])) {
                // Noted in a flag and checked by the test's own thread after the wait, since
                // leaving this lambda ends the writer and not the test.
                writeFailed = true;
                return;
            }
            ++writes;
        }
    }));
    writer->start();
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    int silentTicks = 0;
    // A read the loaded machine held up for 50 ms moves the sensor to its reading thread, as it
    // should: the ticks sent here reach nothing from then on. Asked of the scheduler itself: a
    // timer's id, freed, is soon another timer's.
    const auto *scheduler = static_cast<const ReadScheduler *>(pollTimerOwner(backend));
    // Both must hold: the scheduler still works by ticks, and the id still belongs to a timer of
    // its own. Otherwise a tick sent with it says nothing about the backend.
    const auto stillInline = [&] {
        const auto timers
            = QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend));
        return scheduler->mode() == ReadScheduler::Mode::Ticked
            && std::any_of(timers.cbegin(), timers.cend(),
                           [&](const auto &timer) { return timer.timerId == timerId; });
    };
    bool moved = false;
    while (clock.elapsed() < 3000) {
        QCoreApplication::processEvents(); // news of the replacements
        const int readsBefore = reads;
        tick(backend, timerId);
        // Asked after the tick and before it is counted, so that the one that moved the sensor is
        // not taken for a silent one.
        if (!stillInline()) {
            moved = true;
            break;
        }
        ++ticks;
        if (reads == readsBefore)
            ++silentTicks;
    }
    // The writer is stopped and waited for before any check, as it uses locals of this function
    // that a failing check would destroy on return.
    stop = true;
    QVERIFY(writer->wait(10000));
    QVERIFY(!writeFailed);

    qInfo("%d replacements, %d ticks, %d reads, %d switches between the lines, %d torn%s",
          writes.load(), ticks, reads, switches, torn,
          moved ? ", then moved to its reading thread after a slow read" : "");
    QCOMPARE(torn, 0);
    // The path always names a whole file: no tick may find it empty.
    QCOMPARE(silentTicks, 0);
    if (moved)
        return;
    // Shows that the ticks really followed the replacements. A backend stuck on the first file
    // would also have no torn reading.
    QVERIFY(switches > 100);

    // The last replacement is followed too, once its news has come, however late on a loaded
    // machine.
    SampleFileWriter(file.path()).write("(5,6,7)\n");
    QElapsedTimer followed;
    followed.start();
    while (sensor.reading()->x() != -5. && followed.elapsed() < 10000 && stillInline()) {
        QCoreApplication::processEvents();
        tick(backend, timerId);
    }
    if (stillInline())
        QCOMPARE(sensor.reading()->x(), -5.);
}

// Each file holds its own number as x, so a reading tells which file it came from. The files are
// declared before the sensors and so outlive them: no sensor polls a deleted file at the end.
void tst_BackendFaults::manySensorsAtOnce()
{
    constexpr int sensorCount = 200;
    std::vector<std::unique_ptr<SampleFile>> files;
    std::vector<std::unique_ptr<QAccelerometer>> sensors;
    for (int i = 0; i < sensorCount; ++i) {
        files.push_back(std::make_unique<SampleFile>(QByteArray::number(i) + ",0,0\n"));
        // One environment variable serves all 200 in turn; each sensor is bound and started before
        // the next path replaces it.
        usePath(files.back()->path());
        sensors.push_back(std::make_unique<QAccelerometer>());
        QVERIFY(m_factory->bind(*sensors.back()));
        QVERIFY(sensors.back()->start());
    }

    // Every sensor reads its own file.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sensors.cbegin(), sensors.cend(),
                                         [](const std::unique_ptr<QAccelerometer> &sensor) {
                                             // The timestamp tells that a reading has come. The
                                             // values could not: sensor 0 publishes zeros, just
                                             // like a reading that was never filled.
                                             return sensor->reading()->timestamp() != 0;
                                         }),
                             20000);
    for (int i = 0; i < sensorCount; ++i)
        QCOMPARE(sensors[size_t(i)]->reading()->x(), -double(i));
}

void tst_BackendFaults::startStopCyclesKeepNoDescriptor_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<bool>("readEachCycle");

    QTest::newRow("a line file, started and stopped at once") << false << 10000 << false;
    // Its settings, and its matrix, read at each start.
    QTest::newRow("a device's folder, read at each start") << true << 5 << true;
}

// Counts descriptors and timers around many starts and stops, then starts once more to see that
// the sensor still reads.
void tst_BackendFaults::startStopCyclesKeepNoDescriptor()
{
    QFETCH(bool, device);
    QFETCH(int, cycles);
    QFETCH(bool, readEachCycle);

    const SampleFile file("1,2,3\n");
    const FakeIioDevice iio(
        FakeIioDevice::raw("1", "2", "3")
        + FakeIioDevice::Attributes { { "in_accel_scale", "0.5" },
                                      { "in_accel_offset", "1" },
                                      { "in_accel_mount_matrix", "1, 0, 0; 0, 1, 0; 0, 0, 1" } });
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, device ? iio.path() : file.path());
    QVERIFY(backend);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    if (readEachCycle) {
        // The first start sets up what a sensor's thread keeps for good.
        QVERIFY(sensor.start());
        QVERIFY(readings.wait());
        sensor.stop();
    }
    // The baseline for the cycles. One descriptor lost per cycle would show as 5 more in the
    // device row and as 10000 more in the other, if start() had not failed before that.
    const int descriptors = openFileDescriptors();

    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (!sensor.start())
            QFAIL(qPrintable(QStringLiteral("start %1 failed").arg(cycle)));
        if (readEachCycle)
            QVERIFY(readings.wait());
        sensor.stop();
    }
    QCOMPARE(openFileDescriptors(), descriptors);
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend)).size(),
             0);

    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    // (1 + 1) × 0.5 for the device, the line's negated first field for the file.
    QCOMPARE(sensor.reading()->x(), device ? 1. : -1.);
}

void tst_BackendFaults::sensorDestroyedWhilePolling_data()
{
    QTest::addColumn<bool>("fromReadingSignal");
    QTest::newRow("between ticks") << false;
    QTest::newRow("deleteLater from readingChanged") << true;
}

void tst_BackendFaults::sensorDestroyedWhilePolling()
{
    QFETCH(bool, fromReadingSignal);

    const SampleFile file("1,2,3\n");
    usePath(file.path());
    const int descriptors = openFileDescriptors();
    // The QPointer turns null when the object dies, which is how the test sees that sensor and
    // backend are really gone.
    QPointer<QAccelerometer> sensor = new QAccelerometer;
    QPointer<QSensorBackend> backend = m_factory->bind(*sensor);
    QVERIFY(backend);
    // deleteLater() destroys the sensor once control is back in the event loop, so the backend can
    // finish the tick that emitted the signal.
    if (fromReadingSignal)
        connect(sensor, &QSensor::readingChanged, sensor, &QObject::deleteLater);
    QVERIFY(sensor->start());
    if (fromReadingSignal) {
        QTRY_VERIFY(sensor.isNull());
    } else {
        QSignalSpy readings(sensor.data(), &QSensor::readingChanged);
        QVERIFY(readings.wait());
        delete sensor.data();
    }
    // The backend must die with its sensor and take its descriptor along; the count was made
    // before either existed.
    QVERIFY(backend.isNull());
    QCOMPARE(openFileDescriptors(), descriptors);
    // Ticks that were due must not reach the dead backend.
    QTest::qWait(50);
}

void tst_BackendFaults::heapStaysFlatOverManyAcquisitions()
{
    const SampleFile file("(12,-34,980)\n");
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, file.path());
    QVERIFY(backend);
    sensor.setDataRate(1); // the ticks below are sent, not waited for
    QVERIFY(sensor.start());
    int published = 0;
    connect(&sensor, &QSensor::readingChanged, this, [&published] { ++published; });

    const QList<QAbstractEventDispatcher::TimerInfo> timers
        = QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend));
    // Exactly one timer drives the polling; its id goes into every tick sent below.
    QCOMPARE(timers.size(), 1);
    const int timerId = timers.first().timerId;

    // Lets whatever is allocated once and then kept settle before the first measurement.
    for (int i = 0; i < 1000; ++i)
        tick(backend, timerId);
    // uordblks is the number of bytes malloc has handed out and not got back, so memory that is
    // freed and used again does not count as growth.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100000; ++i)
        tick(backend, timerId);
    const size_t after = mallinfo2().uordblks;

    // 1000 + 100000 ticks: each must have published, or the flat heap would prove nothing about
    // acquisitions.
    QVERIFY(published >= 101000);
    QCOMPARE(sensor.reading()->x(), -12.);
#if defined(__SANITIZE_ADDRESS__)
    Q_UNUSED(before);
    Q_UNUSED(after);
    qInfo("heap figures come from the sanitizer's allocator here; its leak check runs at exit");
#else
    // 65536 bytes over 100000 ticks is less than one byte a tick. Losing even 16 bytes each time
    // would add 1.6 MB and fail.
    QVERIFY2(after <= before + 64 * 1024,
             qPrintable(QStringLiteral("heap grew from %1 to %2 bytes").arg(before).arg(after)));
#endif
}

QTEST_GUILESS_MAIN(tst_BackendFaults)
#include "tst_backendfaults.moc"

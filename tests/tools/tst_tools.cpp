// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The monitor against the feeder, as a user runs them: separate processes, the plugin loaded by
// the framework from the build's plugin folder.

#include "childprocess.h"
#include "fakeiiodevice.h"
#include "samplefile.h"
#include "shaping/mountmatrix.h"
#include "umockdevtestbed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Raw values come from the feeder, from a fixed sample file or from a fake device; a tool reads
// them, and the test checks its output, its messages and its exit code. The programs, the plugin
// folder and the expected version come from environment variables such as ACCEL_MONITOR and
// SENSOR_PLUGINS_DIR, so the test program needs these set to run. QTest calls a slot named with
// _data before the slot of the same name and runs that one once per row.
class tst_Tools : public QObject
{
    Q_OBJECT

private slots:
    void replayedValuesArrive_data();
    void replayedValuesArrive();
    void gaugeWithoutTerminalPrintsPlainLines();
    void errors_data();
    void errors();
    void monitorShapesReadings_data();
    void monitorShapesReadings();
    void monitorStopsWhenNobodyReads();
    void monitorSaysWhenNothingArrived();
    void repluggedDeviceIsFollowed();
    void toolsTellTheirVersion_data();
    void toolsTellTheirVersion();
    void feederUsageErrors_data();
    void feederUsageErrors();
    void feederKeepsItsRate();
    void feederPlaysTheMountedChip_data();
    void feederPlaysTheMountedChip();
    void mountedBoardReadsTrueAxes_data();
    void mountedBoardReadsTrueAxes();
    void calibrationRejects_data();
    void calibrationRejects();
    void calibratingACoarseChip();
    void calibratingAtHumanSpeed_data();
    void calibratingAtHumanSpeed();
    void calibratingAnIioDevice_data();
    void calibratingAnIioDevice();
    void calibratingADeviceWithOneAxisScaled();
    void calibratingADeviceTurnedTooSoon();
    void calibratingAnIioDeviceByItsNode_data();
    void calibratingAnIioDeviceByItsNode();
    void monitorReadsAnIioDevice_data();
    void monitorReadsAnIioDevice();
    void listsIioAccelerometers();
    void listWithoutAccelerometers();
    void listOfAMissingFolder();
    void feederStopsOnTermination_data();
    void feederStopsOnTermination();
    void shakeIsRecognised();
};

namespace {

// One line of the monitor's output: microseconds, then m/s² along the three axes.
struct Reading
{
    quint64 timestamp;
    double x, y, z;
};

// The environment a tool runs in: the caller's own, with the settings that would change how lines
// are parsed removed or fixed. The divisor 1000 makes a raw 1500 count as 1.5 m/s², before the
// sign is turned. An empty sampleFile unsets QT_ACCEL_FILEPATH, which leaves the plugin without a
// source; tests that need other settings change the returned copy.
QProcessEnvironment toolEnvironment(const QString &sampleFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_ACCEL_DELIMITER"));
    environment.remove(QStringLiteral("QT_SENSORS_LOAD_PLUGINS"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"),
                       qEnvironmentVariable("SENSOR_PLUGINS_DIR"));
    environment.insert(QStringLiteral("QT_ACCEL_DATADIVISOR"), QStringLiteral("1000"));
    if (sampleFile.isEmpty())
        environment.remove(QStringLiteral("QT_ACCEL_FILEPATH"));
    else
        environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), sampleFile);
    return environment;
}

using Process = std::unique_ptr<ChildProcess>;

// The first argument names the environment variable that holds the program's path, not the
// program. The caller owns the child through the returned pointer and keeps it for as long as the
// process is needed.
Process startTool(const char *variable, const QStringList &arguments,
                  const QProcessEnvironment &environment)
{
    return std::make_unique<ChildProcess>(qEnvironmentVariable(variable), arguments, environment);
}

// Children end by themselves (--duration), so that none outlives a test whose child ids are not
// known (see ChildProcess).

// A tool that hangs fails its own test, named, long before CTest's limit for the whole program.
bool ended(ChildProcess &child, const char *tool, int seconds = 30)
{
    // Callers wrap this in QVERIFY, so a false ends their test at once, before they read an exit
    // code that does not exist yet.
    if (child.waitForFinished(seconds * 1000))
        return true;
    // What the tool wrote to its standard error so far is the best hint at where it hangs, so it
    // goes into the test log.
    qWarning("%s did not end within %d s; it wrote: %s", tool, seconds,
             child.readAllStandardError().constData());
    return false;
}

// Waits for the feeder's first line, so that the monitor never starts on an empty file.
bool waitForContent(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    // Looks about every 20 ms for up to 20 s. A file that does not exist yet fails to open, which
    // counts as not ready and not as an error; an existing but empty file is waited for as well.
    while (clock.elapsed() < 20000) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() > 0)
            return true;
        QTest::qWait(20);
    }
    return false;
}

// The backend computes in single precision.
bool matches(const Reading &reading, const QVector<double> &row)
{
    // The row needs at least three values. Near 9.8 neighbouring single-precision numbers lie
    // about 0.000001 apart, so 1e-5 forgives that rounding but still tells raw values apart that
    // differ by one count at the divisor 1000, which is 0.001.
    return qAbs(reading.x - row[0]) < 1e-5 && qAbs(reading.y - row[1]) < 1e-5
        && qAbs(reading.z - row[2]) < 1e-5;
}

// Turns lines such as "readings: 150" into a map from "readings" to "150". The split is at the
// first colon followed by a blank, so a later one stays in the value. When a key comes twice, the
// later line replaces the earlier.
QMap<QString, QString> summaryOf(const QByteArray &errors)
{
    QMap<QString, QString> summary;
    for (const QByteArray &line : errors.split('\n')) {
        const int colon = line.indexOf(": ");
        // A line without the separator gives -1 and one that begins with it gives 0; both have no
        // key and are left out.
        if (colon > 0)
            summary.insert(QString::fromUtf8(line.left(colon)),
                           QString::fromUtf8(line.mid(colon + 2)));
    }
    return summary;
}

// Parses the monitor's whole output. At the first malformed line it describes that line in
// problem, stops, and returns what it has read so far. On success problem is left alone, so
// callers pass an empty string and check it before they look at the readings.
QVector<Reading> readingsOf(const QByteArray &output, const QString &format, QString *problem)
{
    QVector<Reading> readings;
    // split() gives at least one element, even for empty output, so last() is valid here. The
    // newline that ends the output leaves an empty last element, which is dropped; any other empty
    // line stays and is reported as bad.
    QList<QByteArray> lines = output.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    if (format == QLatin1String("csv")) {
        // takeFirst() removes the header while comparing it, so that the loop sees data lines
        // alone. The isEmpty() test must come first, as takeFirst() needs an element.
        if (lines.isEmpty() || lines.takeFirst() != "timestamp_us,x,y,z")
            *problem = QStringLiteral("no CSV header");
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split(',');
            if (fields.size() != 4) {
                *problem = QStringLiteral("bad CSV line: ") + QString::fromUtf8(line);
                break;
            }
            readings.append({ fields[0].toULongLong(), fields[1].toDouble(), fields[2].toDouble(),
                              fields[3].toDouble() });
        }
    } else {
        for (const QByteArray &line : lines) {
            // Text that is not JSON parses to an empty object, so the size check catches broken
            // lines as well as lines with missing or additional keys.
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.size() != 4) {
                *problem = QStringLiteral("bad JSON line: ") + QString::fromUtf8(line);
                break;
            }
            // JSON numbers are read as doubles, which hold whole numbers exactly up to 2 to the
            // power of 53: ample for microseconds, where an int would overflow after some 36
            // minutes.
            readings.append({ quint64(object.value(QStringLiteral("timestamp_us")).toDouble()),
                              object.value(QStringLiteral("x")).toDouble(),
                              object.value(QStringLiteral("y")).toDouble(),
                              object.value(QStringLiteral("z")).toDouble() });
        }
    }
    return readings;
}

} // namespace

// feedFormat holds additional arguments for the feeder. The monitor's side has to match:
// replayedValuesArrive() derives its delimiter from the same list.
void tst_Tools::replayedValuesArrive_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("feedFormat");

    QTest::newRow("csv") << QStringLiteral("csv") << QStringList();
    QTest::newRow("json, brackets and semicolons")
        << QStringLiteral("json")
        << QStringList { QStringLiteral("--wrap"), QStringLiteral("brackets"),
                         QStringLiteral("--delimiter"), QStringLiteral(";") };
}

// The feeder loops over three rows that change every 0.4 s while the monitor reads at 50 Hz for 3
// s. Each row is thus read many times over, and the sequence of readings shows whether a row was
// lost, altered or out of turn.
void tst_Tools::replayedValuesArrive()
{
    QFETCH(QString, format);
    QFETCH(QStringList, feedFormat);

    // No value has more than three decimals, so the feeder's whole raw units at 1000 per m/s² lose
    // nothing and the rows can be compared as they stand.
    const SampleFile replay("t_seconds,x,y,z\n0,1,2,3\n0.4,-4.5,6,-7.25\n0.8,0.125,-9.807,10\n",
                            QStringLiteral("replay.csv"));
    const QVector<QVector<double>> rows { { 1, 2, 3 }, { -4.5, 6, -7.25 }, { 0.125, -9.807, 10 } };
    const QString sample = replay.folder() + QStringLiteral("/sample");
    QProcessEnvironment environment = toolEnvironment(sample);
    // Without the same delimiter on the reading side, lines with semicolons would not parse. The
    // brackets need no setting here.
    if (feedFormat.contains(QStringLiteral(";")))
        environment.insert(QStringLiteral("QT_ACCEL_DELIMITER"), QStringLiteral(";"));

    Process feeder = startTool(
        "ACCEL_FEED",
        QStringList { sample, QStringLiteral("--replay"), replay.path(), QStringLiteral("--loop") }
            + feedFormat,
        environment);
    QVERIFY(waitForContent(sample));
    Process monitor
        = startTool("ACCEL_MONITOR",
                    { QStringLiteral("--format"), format, QStringLiteral("--rate"),
                      QStringLiteral("50"), QStringLiteral("--duration"), QStringLiteral("3") },
                    environment);
    QVERIFY(ended(*monitor, "accel-monitor", 60));
    QCOMPARE(monitor->exitCode(), 0);

    QString problem;
    const QVector<Reading> readings
        = readingsOf(monitor->readAllStandardOutput(), format, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // 3 s at 50 Hz would give about 150 readings; asking for more than 10 leaves room for a slow
    // machine.
    QVERIFY(readings.size() > 10);

    // Every reading is one of the rows, and the rows come round in their order.
    int previousRow = -1;
    QSet<int> seen;
    for (const Reading &reading : readings) {
        int row = 0;
        // When no row matches, the search ends with row equal to rows.size(), and the check below
        // fails with the values that were read.
        while (row < rows.size() && !matches(reading, rows[row]))
            ++row;
        QVERIFY2(
            row < rows.size(),
            qPrintable(QStringLiteral("%1 %2 %3").arg(reading.x).arg(reading.y).arg(reading.z)));
        // The same row again is normal, as the monitor reads faster than the rows change. A change
        // must lead to the next row, with row 2 followed by row 0. The first reading may be any
        // row, because the monitor starts at an arbitrary point of the loop; previousRow is still
        // -1 then.
        if (previousRow >= 0 && row != previousRow)
            QCOMPARE(row, (previousRow + 1) % int(rows.size()));
        previousRow = row;
        seen.insert(row);
    }
    QCOMPARE(seen.size(), rows.size());

    // The summary goes to standard error, so that standard output holds readings alone. Its count
    // and its timestamps must agree with the lines parsed from there.
    const QMap<QString, QString> summary = summaryOf(monitor->readAllStandardError());
    QCOMPARE(summary.value(QStringLiteral("readings")), QString::number(readings.size()));
    QCOMPARE(summary.value(QStringLiteral("first timestamp")),
             QStringLiteral("%1 us").arg(readings.first().timestamp));
    QCOMPARE(summary.value(QStringLiteral("last timestamp")),
             QStringLiteral("%1 us").arg(readings.last().timestamp));
    // n readings span n - 1 intervals: 151 readings over 3000000 us give 150 * 1e6 / 3000000 =
    // 50.00 Hz. The summary is compared as text, so the two decimals have to match too.
    const double meanRate = (readings.size() - 1) * 1e6
        / double(readings.last().timestamp - readings.first().timestamp);
    QCOMPARE(summary.value(QStringLiteral("mean rate")),
             QStringLiteral("%1 Hz").arg(meanRate, 0, 'f', 2));
}

// The child's standard output is read by this test and is no terminal, so the gauge has to fall
// back to one plain line per reading. The raw 1500, -2000 and 9810 are divided by 1000 and
// negated, which gives -1.5, 2 and -9.81.
void tst_Tools::gaugeWithoutTerminalPrintsPlainLines()
{
    const SampleFile file("(1500,-2000,9810)\n");
    Process monitor
        = startTool("ACCEL_MONITOR",
                    { QStringLiteral("--gauge"), QStringLiteral("--count"), QStringLiteral("3") },
                    toolEnvironment(file.path()));
    QVERIFY(ended(*monitor, "accel-monitor"));
    QCOMPARE(monitor->exitCode(), 0);
    const QByteArray output = monitor->readAllStandardOutput();
    // 0x1b is the escape character that begins terminal control sequences; in a pipe or a log file
    // these would be rubbish.
    QVERIFY2(!output.contains('\x1b'), output.constData());
    QCOMPARE(output.count('\n'), 3);
    QVERIFY2(output.contains("x   -1.5000  y    2.0000  z   -9.8100"), output.constData());
}

// With configured false no sample file is named at all; with true one is named that does not
// exist. The codes expected are 1 for bad arguments, 2 for no usable backend, 3 for a rate not
// offered and 4 for a sensor that could not start. As the configured rows share the missing file,
// codes 1 to 3 there also show that those checks come before the sensor is started.
void tst_Tools::errors_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("no backend") << false << QStringList() << 2
                                << QStringList { QStringLiteral("no accelerometer backend: "
                                                                "QT_ACCEL_FILEPATH must name") };
    // The newline at the end of the message is part of the check: nothing else may follow in the
    // list of backends.
    QTest::newRow("unknown identifier")
        << true << QStringList { QStringLiteral("--identifier"), QStringLiteral("nothing.here") }
        << 2
        << QStringList { QStringLiteral("no accelerometer backend named 'nothing.here'; there are: "
                                        "linuxsys.accelerometer\n") };
    // Both messages have to be there, the reason and what came of it; errors() looks for each by
    // itself, so their order does not matter.
    QTest::newRow("missing file")
        << true << QStringList() << 4
        << QStringList { QStringLiteral("Could not open file No such file or directory"),
                         QStringLiteral("the sensor could not start: No such file or directory") };
    QTest::newRow("rate not offered")
        << true << QStringList { QStringLiteral("--rate"), QStringLiteral("500") } << 3
        << QStringList { QStringLiteral(
               "500 Hz is not offered by linuxsys.accelerometer, which offers 1 to 100 Hz") };
    QTest::newRow("unknown format")
        << true << QStringList { QStringLiteral("--format"), QStringLiteral("xml") } << 1
        << QStringList { QStringLiteral("unknown format 'xml'") };
    // A Qt timer counts whole milliseconds in an int: longer runs would never end.
    for (const char *duration : { "3000000", "1e10", "inf", "nan", "-1" })
        QTest::newRow(qPrintable(QStringLiteral("--duration %1").arg(QLatin1String(duration))))
            << true << QStringList { QStringLiteral("--duration"), QLatin1String(duration) } << 1
            << QStringList { QStringLiteral("--duration takes a number of seconds up to 2147483") };
    // An int ends at 2147483647, so this count must be refused and not cut down to some other
    // number.
    QTest::newRow("--count beyond int")
        << true << QStringList { QStringLiteral("--count"), QStringLiteral("99999999999") } << 1
        << QStringList { QStringLiteral("--count takes a number of readings") };
    QTest::newRow("unknown mode")
        << true << QStringList { QStringLiteral("--mode"), QStringLiteral("still") } << 1
        << QStringList { QStringLiteral("unknown mode 'still': combined, gravity or user") };
    // -90 and 360 name real turns but are refused too: the four listed values are the ones
    // accepted, with no reduction to the range below 360.
    for (const char *degrees : { "45", "-90", "360", "up" })
        QTest::newRow(qPrintable(QStringLiteral("--orientation %1").arg(QLatin1String(degrees))))
            << true << QStringList { QStringLiteral("--orientation"), QLatin1String(degrees) } << 1
            << QStringList { QStringLiteral("--orientation takes 0, 90, 180 or 270") };
}

// The values column is what each reading must be, and readings is their exact number, which also
// decides how monitorShapesReadings() limits the run.
void tst_Tools::monitorShapesReadings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("readings");

    // "(1500,-2000,9810)" with the divisor 1000, at rest: all of it gravity.
    QTest::newRow("combined") << QStringList() << QVector<double> { -1.5, 2, -9.81 } << 3;
    QTest::newRow("gravity") << QStringList { QStringLiteral("--mode"), QStringLiteral("gravity") }
                             << QVector<double> { -1.5, 2, -9.81 } << 3;
    // User acceleration is what remains without gravity. The sample never changes, so the
    // remainder is zero on all three axes.
    QTest::newRow("user") << QStringList { QStringLiteral("--mode"), QStringLiteral("user") }
                          << QVector<double> { 0, 0, 0 } << 3;
    // A turn in the screen's plane, so z stays. From x = -1.5 and y = 2, 90 degrees gives x = -y =
    // -2 and y = x = -1.5; 270 degrees turns the other way and gives x = y = 2 and y = -x = 1.5.
    QTest::newRow("orientation 90")
        << QStringList { QStringLiteral("--orientation"), QStringLiteral("90") }
        << QVector<double> { -2, -1.5, -9.81 } << 3;
    QTest::newRow("orientation 270")
        << QStringList { QStringLiteral("--orientation"), QStringLiteral("270") }
        << QVector<double> { 2, 1.5, -9.81 } << 3;
    // The file does not change: one reading in a second.
    QTest::newRow("skip duplicates") << QStringList { QStringLiteral("--skip-duplicates") }
                                     << QVector<double> { -1.5, 2, -9.81 } << 1;
}

void tst_Tools::monitorShapesReadings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVector<double>, values);
    QFETCH(int, readings);

    const SampleFile file("(1500,-2000,9810)\n");
    // Where several readings are expected, the monitor stops after that many. For the single
    // reading of the row without duplicates a count of 1 would prove nothing, as the run would end
    // before a duplicate could come; it runs for a whole second instead.
    const QStringList limit = readings > 1
        ? QStringList { QStringLiteral("--count"), QString::number(readings) }
        : QStringList { QStringLiteral("--duration"), QStringLiteral("1") };
    Process monitor = startTool("ACCEL_MONITOR",
                                QStringList { QStringLiteral("--format"), QStringLiteral("csv") }
                                    + limit + arguments,
                                toolEnvironment(file.path()));
    QVERIFY(ended(*monitor, "accel-monitor"));
    QCOMPARE(monitor->exitCode(), 0);
    QString problem;
    const QVector<Reading> got
        = readingsOf(monitor->readAllStandardOutput(), QStringLiteral("csv"), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(got.size(), readings);
    for (const Reading &reading : got)
        QVERIFY2(
            matches(reading, values),
            qPrintable(QStringLiteral("%1 %2 %3").arg(reading.x).arg(reading.y).arg(reading.z)));
    // The monitor must not warn that the backend lacks the mode, the orientation or the skipping
    // of duplicates it was asked for; a reading could be right by chance without them.
    QCOMPARE(monitor->readAllStandardError().contains("does not say it supports"), false);
}

void tst_Tools::errors()
{
    QFETCH(bool, configured);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);

    const QTemporaryDir dir;
    // The folder exists but nothing is put into it, so opening the file fails for the reason given
    // in the table. For an unconfigured row the empty path makes toolEnvironment() unset the
    // variable.
    Process monitor = startTool(
        "ACCEL_MONITOR", arguments,
        toolEnvironment(configured ? dir.filePath(QStringLiteral("missing")) : QString()));
    QVERIFY(ended(*monitor, "accel-monitor", 60));
    QCOMPARE(monitor->exitCode(), exitCode);
    const QString errors = QString::fromUtf8(monitor->readAllStandardError());
    for (const QString &message : messages)
        QVERIFY2(errors.contains(message), qPrintable(errors));
    // A failed run leaves standard output empty, so that a program reading it never takes an error
    // for data.
    QCOMPARE(monitor->readAllStandardOutput(), QByteArray());
}

void tst_Tools::monitorStopsWhenNobodyReads()
{
    // As under systemd, and behind `| head -1`: a write into a closed pipe fails instead of
    // killing the writer.
    const SampleFile file("(1500,-2000,9810)\n");
    // An ignored signal stays ignored across fork and exec, so the child starts with SIGPIPE
    // ignored. The test's own handling is put back straight after the start. The order matters:
    // restored any earlier, the child would be killed by its first write and exitedNormally()
    // would fail.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Process monitor
        = startTool("ACCEL_MONITOR", { QStringLiteral("--duration"), QStringLiteral("30") },
                    toolEnvironment(file.path()));
    std::signal(SIGPIPE, previous);
    // With the reading end closed, the child's next write fails and it has to notice that by
    // itself.
    monitor->closeStandardOutput();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(ended(*monitor, "accel-monitor", 60));
    // Well below the 30 s of --duration, so that a monitor which merely ran out its time does not
    // pass. The limit of 60 s above lies beyond that duration, so such a run fails here and not as
    // a hang.
    QVERIFY(clock.elapsed() < 25000);
    QVERIFY(monitor->exitedNormally());
    QCOMPARE(monitor->exitCode(), 5);
    const QString errors = QString::fromUtf8(monitor->readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("accel-monitor: cannot write to standard output: ")),
             qPrintable(errors));
}

// An unreadable sample is no failure of the monitor: it runs out its time and exits with 0, but
// says that no reading came.
void tst_Tools::monitorSaysWhenNothingArrived()
{
    const SampleFile file("1,2\n"); // two fields: never a reading
    Process monitor
        = startTool("ACCEL_MONITOR", { QStringLiteral("--duration"), QStringLiteral("0.5") },
                    toolEnvironment(file.path()));
    QVERIFY(ended(*monitor, "accel-monitor"));
    QCOMPARE(monitor->exitCode(), 0);
    // The text is compared as a whole, so the warning about the bad line must come once, although
    // the file is there to be read during the whole half second.
    QCOMPARE(monitor->readAllStandardError(),
             QByteArray("Could not read a sample from the line \"1,2\": expected three numbers "
                        "separated by \",\"\nreadings: 0 (none arrived)\n"));
    QCOMPARE(monitor->readAllStandardOutput(), QByteArray());
}

// The outer part prepares paths and settings, a shell script in its own namespaces runs the
// monitor and removes and recreates the device, and the rest judges the two files the monitor
// wrote. Where the machine lacks root, the programs or the namespaces, the test is skipped and not
// failed.
void tst_Tools::repluggedDeviceIsFollowed()
{
    // A device's sysfs folder that goes and comes back, as when a USB device is plugged in again
    // or a driver reloaded: a network bridge of a network namespace of the test's own, whose
    // "address" attribute gives three numbers with ":" between them.
    if (geteuid() != 0)
        QSKIP("making a network namespace and its devices takes root");
    // Where root's programs are, whatever the PATH says.
    const QStringList systemFolders { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                      QStringLiteral("/usr/bin"), QStringLiteral("/bin") };
    const QString unshare
        = QStandardPaths::findExecutable(QStringLiteral("unshare"), systemFolders);
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), systemFolders);
    if (unshare.isEmpty() || ip.isEmpty())
        QSKIP("needs unshare and ip");
    const QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("readings"));
    const QString errors = dir.filePath(QStringLiteral("errors"));
    // A bridge address such as 12:34:56:00:00:00 is used as a sample line: split at the colons,
    // its first three fields are the axes. The addresses here have decimal digits alone, so that
    // the fields read as plain numbers.
    QProcessEnvironment environment
        = toolEnvironment(QStringLiteral("/sys/class/net/accel0/address"));
    environment.insert(QStringLiteral("QT_ACCEL_DELIMITER"), QStringLiteral(":"));
    // Replaces the 1000 set by toolEnvironment(), so that a field of 12 is read as -12 and not as
    // -0.012.
    environment.insert(QStringLiteral("QT_ACCEL_DATADIVISOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ACCEL_MONITOR"), qEnvironmentVariable("ACCEL_MONITOR"));
    // Paths reach the script as variables and not as part of its text, so that a blank or a quote
    // in them cannot break it.
    environment.insert(QStringLiteral("IP"), ip);
    environment.insert(QStringLiteral("OUTPUT"), output);
    environment.insert(QStringLiteral("ERRORS"), errors);
    // Mounting sysfs afresh is what makes /sys show the new network namespace's devices. Exit code
    // 77 means that the setup is impossible here, 3 that no reading came in 400 tries of 0.05 s,
    // about 20 s. While the bridge is gone for 0.5 s, a monitor at 50 Hz meets some 25 failing
    // reads. $TEST_LAUNCHER stands without quotes so that it may be empty or several words. The
    // last command waits for the monitor, so the script's exit code is the monitor's.
    const QString script = QStringLiteral(R"(
        mount -t sysfs sysfs /sys || exit 77
        "$IP" link add accel0 type bridge || exit 77
        "$IP" link set accel0 address 12:34:56:00:00:00
        $TEST_LAUNCHER "$ACCEL_MONITOR" --format csv --rate 50 --duration 60 >"$OUTPUT" 2>"$ERRORS" &
        monitor=$!
        tries=0
        until grep -q ',-12,' "$OUTPUT"; do
            tries=$((tries + 1)); [ $tries -lt 400 ] || exit 3; sleep 0.05
        done
        "$IP" link del accel0
        sleep 0.5
        "$IP" link add accel0 type bridge
        "$IP" link set accel0 address 22:44:66:00:00:00
        sleep 1.5
        kill -TERM $monitor
        wait $monitor
    )");
    // The two namespaces keep the bridge and the mount away from the host, and both vanish when
    // the script has ended, whether it got to its last line or not.
    ChildProcess namespaced(unshare,
                            { QStringLiteral("--net"), QStringLiteral("--mount"),
                              QStringLiteral("sh"), QStringLiteral("-c"), script },
                            environment, ChildProcess::Launch::Directly);
    QVERIFY(ended(namespaced, "unshare", 60));
    const QByteArray said = namespaced.readAllStandardError();
    // Either the script gave up with 77 or unshare itself was refused, as in many containers. This
    // has to come before the monitor's files are opened, because they may not exist then.
    if (namespaced.exitCode() == 77 || said.contains("unshare failed"))
        QSKIP(qPrintable(QStringLiteral("no network namespace with a bridge here: ")
                         + QString::fromLocal8Bit(said)));
    QFile monitorErrors(errors);
    QVERIFY2(monitorErrors.open(QIODevice::ReadOnly), said.constData());
    const QByteArray warnings = monitorErrors.readAll();
    // Catches the script's own 3 as well as a monitor that did not end cleanly on SIGTERM; both
    // sources of messages are shown, as either may hold the reason.
    QVERIFY2(namespaced.exitCode() == 0, (said + warnings).constData());

    QFile monitorOutput(output);
    QVERIFY(monitorOutput.open(QIODevice::ReadOnly));
    QString problem;
    const QVector<Reading> readings
        = readingsOf(monitorOutput.readAll(), QStringLiteral("csv"), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!readings.isEmpty());
    // The monitor starts after the first address is set, so its very first reading must be from
    // it: 12 at the divisor 1, negated. Of what follows the last reading alone is checked, by
    // which time the second address has been in place for over a second.
    QCOMPARE(readings.first().x, -12.);
    // Back within 1.5 s of the device's return, with the one warning the failing reads gave.
    const Reading &last = readings.last();
    QVERIFY2(last.x == -22. && last.y == -44. && last.z == -66.,
             qPrintable(QStringLiteral("%1 %2 %3").arg(last.x).arg(last.y).arg(last.z)));
    QCOMPARE(warnings.count("Could not read file"), 1);
}

// variable names the environment variable with the program's path, and tool is the name the
// program must print for itself.
void tst_Tools::toolsTellTheirVersion_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("tool");

    QTest::newRow("accel-monitor")
        << QByteArray("ACCEL_MONITOR") << QStringLiteral("accel-monitor");
    QTest::newRow("accel-feed") << QByteArray("ACCEL_FEED") << QStringLiteral("accel-feed");
    QTest::newRow("accel-calibrate")
        << QByteArray("ACCEL_CALIBRATE") << QStringLiteral("accel-calibrate");
}

// No sample file is configured: a tool has to tell its version without a device or a backend. The
// output is exactly its name, a blank, the version and a newline.
void tst_Tools::toolsTellTheirVersion()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, tool);

    Process process
        = startTool(variable.constData(), { QStringLiteral("--version") }, toolEnvironment({}));
    QVERIFY(ended(*process, variable.constData()));
    QCOMPARE(process->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()),
             tool + QLatin1Char(' ') + qEnvironmentVariable("PROJECT_VERSION") + QLatin1Char('\n'));
}

void tst_Tools::feederUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The empty string is passed as an argument of its own, unlike a --delimiter that has nothing
    // after it.
    QTest::newRow("empty delimiter") << QStringList { QStringLiteral("--delimiter"), QString() }
                                     << QStringLiteral("--delimiter takes a text of one character");
    QTest::newRow("loop without replay")
        << QStringList { QStringLiteral("--loop") } << QStringLiteral("--loop goes with --replay");
}

void tst_Tools::feederUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample"));
    Process feeder
        = startTool("ACCEL_FEED", QStringList { sample } + arguments, toolEnvironment(sample));
    QVERIFY(ended(*feeder, "accel-feed"));
    QCOMPARE(feeder->exitCode(), 1);
    const QString errors = QString::fromUtf8(feeder->readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
    // The arguments have to be checked before the output file is touched, so that a mistyped
    // command does not leave an empty sample behind or overwrite one.
    QVERIFY(!QFile::exists(sample));
}

// Readings 3.33 ms apart cannot come from a timer with whole milliseconds alone: 3 ms would give
// 333 Hz and 4 ms 250 Hz. Both lie outside the range accepted below, so the feeder has to even out
// the steps over time.
void tst_Tools::feederKeepsItsRate()
{
    // 300 Hz is no whole number of milliseconds apart.
    const QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample"));
    Process feeder = startTool("ACCEL_FEED",
                               { sample, QStringLiteral("--rate"), QStringLiteral("300"),
                                 QStringLiteral("--duration"), QStringLiteral("2") },
                               toolEnvironment(sample));
    QVERIFY(ended(*feeder, "accel-feed"));
    QCOMPARE(feeder->exitCode(), 0);
    const QString errors = QString::fromUtf8(feeder->readAllStandardError());
    // Captures the number of samples, the seconds and the rate from the feeder's closing line; the
    // rate is the one that is judged.
    const QRegularExpressionMatch summary
        = QRegularExpression(
              QStringLiteral("wrote (\\d+) samples in ([0-9.]+) s \\(([0-9.]+) Hz\\)"))
              .match(errors);
    QVERIFY2(summary.hasMatch(), qPrintable(errors));
    const double rate = summary.captured(3).toDouble();
    QVERIFY2(rate > 270 && rate < 310, qPrintable(errors));
}

// Each row gives the exact line for one pose and one mounting, with the feeder's default format of
// parentheses, commas and 1000 units per m/s²: 9.80665 becomes 9806.65, so 9807.
void tst_Tools::feederPlaysTheMountedChip_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("mounting");
    QTest::addColumn<QByteArray>("line");

    // Upright the device reads y = +g, on its side x = +g; the chip feels that through the
    // inverse of its mounting, and a driver writes it negated.
    const QString upright = QStringLiteral("upright");
    QTest::newRow("identity") << upright << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1")
                              << QByteArray("(0,-9807,0)\n");
    // The matrix turns chip axes into device axes, so its inverse is needed to find what the chip
    // feels. For a rotation that is the transpose, which makes (0, g, 0) into (-g, 0, 0); negated
    // and in raw units the line has +9807 for x.
    QTest::newRow("rotated 90 degrees about z")
        << upright << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << QByteArray("(9807,0,0)\n");
    QTest::newRow("on its side") << QStringLiteral("side")
                                 << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1")
                                 << QByteArray("(-9807,0,0)\n");
}

void tst_Tools::feederPlaysTheMountedChip()
{
    QFETCH(QString, pattern);
    QFETCH(QString, mounting);
    QFETCH(QByteArray, line);

    const QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample"));
    Process feeder = startTool("ACCEL_FEED",
                               { sample, QStringLiteral("--pattern"), pattern,
                                 QStringLiteral("--mount-matrix"), mounting,
                                 QStringLiteral("--duration"), QStringLiteral("0.2") },
                               toolEnvironment(sample));
    QVERIFY(ended(*feeder, "accel-feed"));
    QCOMPARE(feeder->exitCode(), 0);
    QFile file(sample);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The pose does not change, so the one line left behind is known exactly. That there is just
    // one also shows that the feeder replaces the file's content and does not append to it.
    QCOMPARE(file.readAll(), line);
}

// The units differ between rows so that the calibration has to find the divisor: 1671 is not the
// 1000 that toolEnvironment() sets, and a tool that merely repeated its setting would fail.
void tst_Tools::mountedBoardReadsTrueAxes_data()
{
    QTest::addColumn<QString>("mounting");
    QTest::addColumn<int>("units");

    QTest::newRow("identity, 1000") << QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1") << 1000;
    QTest::newRow("rotated 90 degrees about z, 1671")
        << QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1") << 1671;
    QTest::newRow("upside down, 1000") << QStringLiteral("1, 0, 0; 0, -1, 0; 0, 0, -1") << 1000;
    // Lying flat and standing upright both have x = 0, so a flipped x does not show in the
    // readings of this test. The row checks that such a chip does not upset the other axes;
    // calibratingAnIioDevice() has a third pose for x itself.
    QTest::newRow("mirrored by the driver, 1671")
        << QStringLiteral("-1, 0, 0; 0, 1, 0; 0, 0, 1") << 1671;
    // 0.9396926 and 0.3420201 are the cosine and the sine of 20 degrees, so that the mounting is
    // no exchange of axes and every gravity reading is shared between y and z.
    QTest::newRow("tilted 20 degrees about x, 1000")
        << QStringLiteral("1, 0, 0; 0, 0.9396926, -0.3420201; 0, 0.3420201, 0.9396926") << 1000;
}

// Two stages: the calibration tool measures a chip that the feeder plays and prints its settings,
// then the monitor runs with just these settings against the same chip. The replay lies flat up to
// 1.4 s and is upright from 1.5 s; the row at 30 s keeps it there beyond the feeder's 20 s.
void tst_Tools::mountedBoardReadsTrueAxes()
{
    QFETCH(QString, mounting);
    QFETCH(int, units);

    // The feeder plays the board's chip: lying flat, then standing upright.
    const SampleFile poses("t_seconds,x,y,z\n0,0,0,9.80665\n1.4,0,0,9.80665\n1.5,0,9.80665,0\n"
                           "30,0,9.80665,0\n",
                           QStringLiteral("poses.csv"));
    const QString sample = poses.folder() + QStringLiteral("/sample");
    QProcessEnvironment environment = toolEnvironment(sample);
    // Shared by the replay and the later patterns, so that the settings found in the first stage
    // are tried on a chip with the same mounting and units.
    const QStringList mounted { QStringLiteral("--mount-matrix"), mounting,
                                QStringLiteral("--units"),        QString::number(units),
                                QStringLiteral("--duration"),     QStringLiteral("20") };
    // Declared outside the block because they outlive it. The first feeder's process object is
    // destroyed at the closing brace, before another feeder is started on the same sample file.
    QString divisor;
    QString matrix;
    {
        Process feeder
            = startTool("ACCEL_FEED",
                        QStringList { sample, QStringLiteral("--replay"), poses.path() } + mounted,
                        environment);
        QVERIFY(waitForContent(sample));
        // Whatever the shell says, the tool reads the plain values.
        environment.insert(QStringLiteral("QT_ACCEL_MOUNT_MATRIX"), QStringLiteral("nonsense"));
        // The poses are asked for in the order in which the replay shows them. With windows of
        // half a second the flat pose can be measured before the replay turns upright at 1.5 s.
        Process calibrate = startTool("ACCEL_CALIBRATE",
                                      { QStringLiteral("--pose"), QStringLiteral("flat"),
                                        QStringLiteral("--pose"), QStringLiteral("upright"),
                                        QStringLiteral("--seconds"), QStringLiteral("0.5") },
                                      environment);
        QVERIFY(ended(*calibrate, "accel-calibrate", 20));
        const QString output = QString::fromUtf8(calibrate->readAllStandardOutput());
        QVERIFY2(calibrate->exitCode() == 0,
                 qPrintable(output + QString::fromUtf8(calibrate->readAllStandardError())));
        // Anchored at the end of the output: the two lines to paste come last, in this order, with
        // nothing behind them. The divisor may carry a minus sign.
        const QRegularExpressionMatch paste
            = QRegularExpression(QStringLiteral("\nQT_ACCEL_DATADIVISOR=(-?\\d+)\n"
                                                "QT_ACCEL_MOUNT_MATRIX=\"([^\"]+)\"\n$"))
                  .match(output);
        QVERIFY2(paste.hasMatch(), qPrintable(output));
        divisor = paste.captured(1);
        matrix = paste.captured(2);
    }
    // The divisor has to come out exactly, although the file holds whole counts: at 1000 units
    // gravity is written as 9807, and 9807 / 9.80665 = 1000.04 rounds back to 1000.
    QCOMPARE(divisor, QString::number(units));

    // With the two lines pasted, the monitor shows the device's true axes in each pose.
    environment.insert(QStringLiteral("QT_ACCEL_DATADIVISOR"), divisor);
    environment.insert(QStringLiteral("QT_ACCEL_MOUNT_MATRIX"), matrix);
    const double g = 9.80665;
    // The feeder's pattern "still" is the flat pose with z = +g, and "upright" has y = +g; the
    // expected values below follow from that.
    for (const QString &pose : { QStringLiteral("still"), QStringLiteral("upright") }) {
        // The file of the earlier feeder would satisfy waitForContent() at once, and the monitor
        // could then read the previous pose.
        QFile::remove(sample);
        Process feeder = startTool(
            "ACCEL_FEED", QStringList { sample, QStringLiteral("--pattern"), pose } + mounted,
            environment);
        QVERIFY(waitForContent(sample));
        Process monitor = startTool("ACCEL_MONITOR",
                                    { QStringLiteral("--format"), QStringLiteral("csv"),
                                      QStringLiteral("--count"), QStringLiteral("3") },
                                    environment);
        QVERIFY(ended(*monitor, "accel-monitor"));
        QCOMPARE(monitor->exitCode(), 0);
        QString problem;
        const QVector<Reading> readings
            = readingsOf(monitor->readAllStandardOutput(), QStringLiteral("csv"), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(readings.size(), 3);
        const Reading &reading = readings.last();
        const double expected[3] = { 0, pose == QLatin1String("upright") ? g : 0,
                                     pose == QLatin1String("still") ? g : 0 };
        const double read[3] = { reading.x, reading.y, reading.z };
        // Whole raw units in the file: within a hundredth of a m/s².
        for (int axis = 0; axis < 3; ++axis)
            QVERIFY2(qAbs(read[axis] - expected[axis]) < 0.01,
                     qPrintable(QStringLiteral("%1: %2 %3 %4 with %5")
                                    .arg(pose)
                                    .arg(reading.x)
                                    .arg(reading.y)
                                    .arg(reading.z)
                                    .arg(matrix)));
    }
}

// The feed column has two forms: a single entry is the text of a replay file, and several entries
// are arguments for the feeder. calibrationRejects() tells them apart by their number, so a
// pattern must stay at two entries or more.
void tst_Tools::calibrationRejects_data()
{
    QTest::addColumn<QStringList>("feed");
    QTest::addColumn<QStringList>("poses");
    QTest::addColumn<QString>("message");

    const QStringList flatOnly { QStringLiteral("--pose"), QStringLiteral("flat") };
    const QStringList twoPoses
        = flatOnly + QStringList { QStringLiteral("--pose"), QStringLiteral("upright") };
    QTest::newRow("a device that moves")
        << QStringList { QStringLiteral("--pattern"), QStringLiteral("shake") }
        << flatOnly + QStringList { QStringLiteral("--wait"), QStringLiteral("2") }
        << QStringLiteral("the device was not held still lying flat, screen up within 2 s: its "
                          "readings spread ");
    // Written for a replay of the rows t_seconds,x,y,z.
    QTest::newRow("a chip that reads (0,0,0)")
        << QStringList { QStringLiteral("0,0,0,0\n30,0,0,0\n") } << flatOnly
        << QStringLiteral("the device reads no gravity lying flat, screen up");
    // At 1.5 s z goes from +g to -g, where the tool asked for upright. The device is still in both
    // poses, so it is the angle between them that has to give the mistake away.
    QTest::newRow("screen down instead of upright")
        << QStringList { QStringLiteral("0,0,0,9.80665\n1.4,0,0,9.80665\n1.5,0,0,-9.80665\n"
                                        "30,0,0,-9.80665\n") }
        << twoPoses << QStringLiteral("upright reads 180 degrees from lying flat, not about 90");
}

void tst_Tools::calibrationRejects()
{
    QFETCH(QStringList, feed);
    QFETCH(QStringList, poses);
    QFETCH(QString, message);

    const QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample"));
    // The feeder goes on for 10 s, longer than the 2 s the tool is told to wait for stillness in
    // the first row.
    QStringList feeding { sample, QStringLiteral("--duration"), QStringLiteral("10") };
    if (feed.size() == 1) {
        const QString replay = dir.filePath(QStringLiteral("poses.csv"));
        QFile csv(replay);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(feed.first().toUtf8());
        // Closing writes out what is buffered, so that the feeder finds the whole replay when it
        // starts.
        csv.close();
        feeding += { QStringLiteral("--replay"), replay };
    } else {
        feeding += feed;
    }
    Process feeder = startTool("ACCEL_FEED", feeding, toolEnvironment(sample));
    QVERIFY(waitForContent(sample));
    Process calibrate
        = startTool("ACCEL_CALIBRATE",
                    poses + QStringList { QStringLiteral("--seconds"), QStringLiteral("0.5") },
                    toolEnvironment(sample));
    QVERIFY(ended(*calibrate, "accel-calibrate", 20));
    const QString errors = QString::fromUtf8(calibrate->readAllStandardError());
    // The same code, 5, is expected for a moving device, a chip without gravity and a wrong pose;
    // the message tells them apart.
    QVERIFY2(calibrate->exitCode() == 5, qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("accel-calibrate: ") + message), qPrintable(errors));
    // Never an answer to paste.
    QVERIFY(!calibrate->readAllStandardOutput().contains("QT_ACCEL_"));
}

namespace {

using Vector = std::array<double, 3>;

// An industrial-I/O accelerometer and a light sensor, as umockdev-record describes devices.
const char umockdevDevices[] = R"(P: /devices/platform/accel-test/iio:device0
E: SUBSYSTEM=iio
E: DEVTYPE=iio_device
A: name=mxc4005
A: label=accel-display
A: in_accel_x_raw=0
A: in_accel_y_raw=0
A: in_accel_z_raw=1000
A: in_accel_scale=0.009806650
A: in_accel_sampling_frequency=50

P: /devices/platform/light-test/iio:device1
E: SUBSYSTEM=iio
E: DEVTYPE=iio_device
A: name=light
A: in_illuminance_raw=42
)";

// A fake device's raw values for what the device feels, through the chip's mounting.
bool writeRaw(const FakeIioDevice &device, const MountMatrix &mounting, const Vector &felt,
              double scale)
{
    // The mounting takes chip axes to device axes, and a fake chip needs the way back. The inverse
    // is used without a check, so callers have to pass a matrix that has one.
    const std::optional<MountMatrix> chipFromDevice = mounting.inverted();
    // The result is in m/s² along the chip's axes. Divided by the scale it becomes counts: 9.80665
    // at 0.01 per count is written as 980.665000. Unlike the feeder's lines these values are not
    // negated. The three attributes are written one after the other, and the first failure ends
    // the row with false.
    const AccelerationValues chip = chipFromDevice->applied({ felt[0], felt[1], felt[2] });
    return device.write("in_accel_x_raw", QByteArray::number(chip.x / scale, 'f', 6))
        && device.write("in_accel_y_raw", QByteArray::number(chip.y / scale, 'f', 6))
        && device.write("in_accel_z_raw", QByteArray::number(chip.z / scale, 'f', 6));
}

} // namespace

void tst_Tools::calibratingACoarseChip()
{
    // About 20 counts per g, flickering by one count: still, and no whole-number divisor comes
    // near enough, so the matrix takes the scale.
    QByteArray rows = "t_seconds,x,y,z\n";
    // 600 rows of 0.05 s make 30 s: lying flat before 1.5 s, upright from then on.
    for (int step = 0; step < 600; ++step) {
        const double seconds = step * 0.05;
        // At 2 units per m/s², 10.3 becomes 20.6 and so 21 counts, and 9.80665 becomes 19.6 and so
        // 20. The readings thus alternate between 20 and 21, with a mean of about 20.5.
        const double g = step % 2 ? 10.3 : 9.80665;
        // The same g goes to z before 1.5 s, as "t,0,0,g", and to y afterwards, as "t,0,g,0".
        rows += QByteArray::number(seconds) + (seconds < 1.5 ? ",0,0," : ",0,")
            + QByteArray::number(g) + (seconds < 1.5 ? "\n" : ",0\n");
    }
    const SampleFile poses(rows, QStringLiteral("poses.csv"));
    const QString sample = poses.folder() + QStringLiteral("/sample");
    Process feeder = startTool("ACCEL_FEED",
                               { sample, QStringLiteral("--replay"), poses.path(),
                                 QStringLiteral("--units"), QStringLiteral("2") },
                               toolEnvironment(sample));
    QVERIFY(waitForContent(sample));
    Process calibrate = startTool("ACCEL_CALIBRATE",
                                  { QStringLiteral("--pose"), QStringLiteral("flat"),
                                    QStringLiteral("--pose"), QStringLiteral("upright"),
                                    QStringLiteral("--seconds"), QStringLiteral("0.5") },
                                  toolEnvironment(sample));
    QVERIFY(ended(*calibrate, "accel-calibrate", 20));
    const QString output = QString::fromUtf8(calibrate->readAllStandardOutput());
    QVERIFY2(calibrate->exitCode() == 0,
             qPrintable(output + QString::fromUtf8(calibrate->readAllStandardError())));
    // A whole divisor would have to be 20.5 / 9.80665 = 2.09, so 2, which would read gravity 4.5 %
    // too high. The divisor 1 leaves the counts as they are and the matrix turns them into m/s².
    const QRegularExpressionMatch paste
        = QRegularExpression(QStringLiteral("\nQT_ACCEL_DATADIVISOR=1\n"
                                            "QT_ACCEL_MOUNT_MATRIX=\"([^\"]+)\"\n$"))
              .match(output);
    QVERIFY2(paste.hasMatch(), qPrintable(output));
    // 9.80665 m/s² over about 20.5 counts.
    const std::optional<MountMatrix> matrix = MountMatrix::fromText(paste.captured(1));
    QVERIFY(matrix);
    // 9.80665 / 20.5 is 0.478. The range allows a mean of about 19.6 to 21.3 counts, as the window
    // may catch more of one value than of the other.
    QVERIFY2(matrix->at(2, 2) > 0.46 && matrix->at(2, 2) < 0.50, qPrintable(paste.captured(1)));
}

// The turn may be shorter or longer than the tool's window of half a second; a slow one is the
// harder case, as its readings change little within one window.
void tst_Tools::calibratingAtHumanSpeed_data()
{
    QTest::addColumn<double>("turnSeconds");

    QTest::newRow("a quick turn, 0.3 s") << 0.3;
    QTest::newRow("a hand's turn, 1.2 s") << 1.2;
    QTest::newRow("a slow turn, 2 s") << 2.;
}

// From flat to upright as a hand turns it: what is measured is the device held still after the
// turn, never the end of the turn.
void tst_Tools::calibratingAtHumanSpeed()
{
    QFETCH(double, turnSeconds);

    // The replay is built from this value in three parts: flat until turnBegins, a quarter turn in
    // steps of 20 ms, then upright for 30 s. QByteArray::number() keeps six significant digits,
    // which just hold 9.80665.
    const double g = 9.80665;
    QByteArray rows = "t_seconds,x,y,z\n0,0,0," + QByteArray::number(g) + "\n";
    constexpr double turnBegins = 1.5;
    for (double t = 0; t < turnSeconds; t += 0.02) {
        // The angle grows evenly from 0 to 90 degrees, and gravity keeps its length on the way:
        // halfway through, y and z are both 6.934. The loop ends before the full angle, which the
        // row after it adds.
        const double angle = t / turnSeconds * M_PI / 2;
        rows += QByteArray::number(turnBegins + t) + ",0," + QByteArray::number(g * std::sin(angle))
            + ',' + QByteArray::number(g * std::cos(angle)) + '\n';
    }
    rows += QByteArray::number(turnBegins + turnSeconds) + ",0," + QByteArray::number(g) + ",0\n";
    // A second upright row 30 s later keeps the replay in this pose while the tool measures.
    rows += QByteArray::number(turnBegins + turnSeconds + 30) + ",0," + QByteArray::number(g)
        + ",0\n";
    const SampleFile poses(rows, QStringLiteral("poses.csv"));
    const QString sample = poses.folder() + QStringLiteral("/sample");
    Process feeder = startTool("ACCEL_FEED", { sample, QStringLiteral("--replay"), poses.path() },
                               toolEnvironment(sample));
    QVERIFY(waitForContent(sample));
    Process calibrate = startTool("ACCEL_CALIBRATE",
                                  { QStringLiteral("--pose"), QStringLiteral("flat"),
                                    QStringLiteral("--pose"), QStringLiteral("upright"),
                                    QStringLiteral("--seconds"), QStringLiteral("0.5") },
                                  toolEnvironment(sample));
    QVERIFY(ended(*calibrate, "accel-calibrate", 20));
    const QString output = QString::fromUtf8(calibrate->readAllStandardOutput());
    QVERIFY2(calibrate->exitCode() == 0,
             qPrintable(output + QString::fromUtf8(calibrate->readAllStandardError())));
    // The chip is played without a mounting, so the result has to be the identity. A window that
    // took in the end of the turn would tilt the upright reading and show up here as degrees.
    QVERIFY2(output.contains(QStringLiteral("(0.0 degrees from the nearest right-angle mounting")),
             qPrintable(output));
    QVERIFY2(
        output.endsWith(QStringLiteral("\nQT_ACCEL_DATADIVISOR=1000\n"
                                       "QT_ACCEL_MOUNT_MATRIX=\"1, 0, 0; 0, 1, 0; 0, 0, 1\"\n")),
        qPrintable(output));
    // Upright, held still: nothing of the turn in its noise.
    const QRegularExpressionMatch upright
        = QRegularExpression(
              QStringLiteral("upright: +reads +\\S+ +\\S+ +\\S+ +noise +(\\S+) +(\\S+) "
                             "+(\\S+)"))
              .match(output);
    QVERIFY2(upright.hasMatch(), qPrintable(output));
    // The three captures are the noise per axis; the three readings before them are matched but
    // not kept. Noise shows a remainder of the turn even where the mean would round to the right
    // matrix.
    for (int axis = 1; axis <= 3; ++axis)
        QVERIFY2(upright.captured(axis).toDouble() < 1, qPrintable(output));
}

// mounting is how the chip really sits and deviceMatrix what the device claims about it, so the
// two may disagree. verdict is what the tool has to say on comparing the claim with its
// measurement.
void tst_Tools::calibratingAnIioDevice_data()
{
    QTest::addColumn<QString>("mounting");
    QTest::addColumn<bool>("sidePose");
    QTest::addColumn<QString>("deviceMatrix"); // empty: the device states none
    QTest::addColumn<QString>("verdict");

    const QString identity = QStringLiteral("1, 0, 0; 0, 1, 0; 0, 0, 1");
    const QString rotated = QStringLiteral("0, 1, 0; -1, 0, 0; 0, 0, 1");
    const QString upsideDown = QStringLiteral("1, 0, 0; 0, -1, 0; 0, 0, -1");
    QTest::newRow("identity") << identity << false << QString()
                              << QStringLiteral("the device states no mount matrix");
    QTest::newRow("rotated 90 degrees about z, the device's matrix right")
        << rotated << false << rotated << QStringLiteral("agrees with the measured one");
    QTest::newRow("upside down, the device's matrix wrong")
        << upsideDown << false << identity << QStringLiteral("differs from the measured one");
    QTest::newRow("tilted 20 degrees about x")
        << QStringLiteral("1, 0, 0; 0, 0.9396926, -0.3420201; 0, 0.3420201, 0.9396926") << false
        << QString() << QStringLiteral("the device states no mount matrix");
    // A mirrored x can be seen only with gravity along x, which flat and upright do not have;
    // hence the pose on its side.
    QTest::newRow("a mirrored axis, three poses")
        << QStringLiteral("-1, 0, 0; 0, 1, 0; 0, 0, 1") << true << identity
        << QStringLiteral("differs from the measured one");
}

// Here the test plays the user: it listens to the tool's messages and changes the fake device's
// values when the next pose is asked for. Afterwards the monitor, given the printed matrix, has to
// show the true axes in all three poses.
void tst_Tools::calibratingAnIioDevice()
{
    QFETCH(QString, mounting);
    QFETCH(bool, sidePose);
    QFETCH(QString, deviceMatrix);
    QFETCH(QString, verdict);

    // A fake device in a plain folder: a scale of 0.01 m/s² per count, read inline.
    const FakeIioDevice device(FakeIioDevice::Attributes { { "in_accel_scale", "0.01" } });
    QVERIFY(device.isValid());
    const double scale = 0.01;
    const std::optional<MountMatrix> matrix = MountMatrix::fromText(mounting);
    QVERIFY(matrix);
    // Written before the tool starts and used for the device's claim alone; the raw values are
    // made with the real mounting in matrix.
    if (!deviceMatrix.isEmpty())
        QVERIFY(device.write("mount_matrix", deviceMatrix.toLatin1()));
    const double g = 9.80665;
    const Vector flat { 0, 0, g }, upright { 0, g, 0 }, side { g, 0, 0 };
    QVERIFY(writeRaw(device, *matrix, flat, scale));

    QProcessEnvironment environment = toolEnvironment(device.path());
    // A matrix left over in the environment must not reach the measurement, not even one that
    // cannot be parsed. The real one replaces it further down.
    environment.insert(QStringLiteral("QT_ACCEL_MOUNT_MATRIX"), QStringLiteral("nonsense"));
    QStringList poses { QStringLiteral("--pose"), QStringLiteral("flat"), QStringLiteral("--pose"),
                        QStringLiteral("upright") };
    if (sidePose)
        poses += { QStringLiteral("--pose"), QStringLiteral("side") };
    Process calibrate = startTool(
        "ACCEL_CALIBRATE",
        poses + QStringList { QStringLiteral("--seconds"), QStringLiteral("0.5") }, environment);
    // Each pose once the tool waits for it.
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    // Flat counts as given, since its values were written before the tool was started.
    int posesGiven = 1;
    // Each pass waits up to 50 ms for the tool to end and then collects its messages. They pile up
    // in errors, so a phrase is found even when it arrives in two pieces, and posesGiven keeps a
    // phrase that is still there from triggering the same pose twice. Reading after the wait also
    // picks up what the tool wrote just before it ended.
    while (!finished && clock.elapsed() < 20000) {
        finished = calibrate->waitForFinished(50);
        errors += calibrate->readAllStandardError();
        if (posesGiven == 1 && errors.contains("stand upright")) {
            QVERIFY(writeRaw(device, *matrix, upright, scale));
            ++posesGiven;
        } else if (posesGiven == 2 && errors.contains("stand on its side")) {
            QVERIFY(writeRaw(device, *matrix, side, scale));
            ++posesGiven;
        }
    }
    QVERIFY2(finished, errors.constData());
    const QString output = QString::fromUtf8(calibrate->readAllStandardOutput());
    QVERIFY2(calibrate->exitCode() == 0, qPrintable(output + QString::fromUtf8(errors)));
    QVERIFY2(output.contains(QStringLiteral("gravity: 9.807 m/s², 100.0 % of 9.80665")),
             qPrintable(output));
    QVERIFY2(output.contains(verdict), qPrintable(output));
    // sidePose is set for the mirrored row alone, so it also says whether the word is expected. In
    // the other rows the tool must not call the mounting mirrored.
    QCOMPARE(output.contains(QStringLiteral("mirrored")), sidePose);
    // Which it cannot tell from a side pose on the wrong edge.
    QCOMPARE(errors.contains("warning: the matrix is mirrored"), sidePose);
    // The device states its scale: no divisor to paste.
    QVERIFY2(!output.contains(QStringLiteral("QT_ACCEL_DATADIVISOR")), qPrintable(output));
    const QRegularExpressionMatch paste
        = QRegularExpression(QStringLiteral("\nQT_ACCEL_MOUNT_MATRIX=\"([^\"]+)\"\n$"))
              .match(output);
    QVERIFY2(paste.hasMatch(), qPrintable(output));

    // With the line pasted, the monitor shows the device's true axes in each pose.
    environment.insert(QStringLiteral("QT_ACCEL_MOUNT_MATRIX"), paste.captured(1));
    // The side pose is shown to the monitor even in the rows that did not calibrate it: the x axis
    // then has to follow correctly from the two measured poses.
    for (const Vector &pose : { flat, upright, side }) {
        // The values are in place before the monitor starts, so that no reading mixes two poses.
        QVERIFY(writeRaw(device, *matrix, pose, scale));
        Process monitor = startTool("ACCEL_MONITOR",
                                    { QStringLiteral("--format"), QStringLiteral("csv"),
                                      QStringLiteral("--count"), QStringLiteral("3") },
                                    environment);
        QVERIFY(ended(*monitor, "accel-monitor"));
        QString problem;
        const QVector<Reading> readings
            = readingsOf(monitor->readAllStandardOutput(), QStringLiteral("csv"), &problem);
        QVERIFY2(problem.isEmpty() && readings.size() == 3, qPrintable(problem));
        const Reading &reading = readings.last();
        const double read[3] = { reading.x, reading.y, reading.z };
        for (int axis = 0; axis < 3; ++axis)
            QVERIFY2(qAbs(read[axis] - pose[size_t(axis)]) < 0.01,
                     qPrintable(QStringLiteral("%1 %2 %3 with %4")
                                    .arg(reading.x)
                                    .arg(reading.y)
                                    .arg(reading.z)
                                    .arg(paste.captured(1))));
    }
}

// Only x states a scale: y and z come divided by the divisor, so the readings are not in m/s²
// and the tool finds the divisor.
void tst_Tools::calibratingADeviceWithOneAxisScaled()
{
    // The raw z is chosen as a trap: 1020 times the x scale of 0.0096 is 9.79, close to gravity. A
    // tool that took the scale of x for all axes would think the readings were in m/s² and print
    // no divisor.
    const FakeIioDevice device(FakeIioDevice::raw("0", "0", "1020")
                               + FakeIioDevice::Attributes { { "in_accel_x_scale", "0.0096" } });
    QVERIFY(device.isValid());
    Process calibrate = startTool("ACCEL_CALIBRATE",
                                  { QStringLiteral("--pose"), QStringLiteral("flat"),
                                    QStringLiteral("--seconds"), QStringLiteral("0.5") },
                                  toolEnvironment(device.path()));
    QVERIFY(ended(*calibrate, "accel-calibrate", 20));
    const QString output = QString::fromUtf8(calibrate->readAllStandardOutput());
    QVERIFY2(calibrate->exitCode() == 0,
             qPrintable(output + QString::fromUtf8(calibrate->readAllStandardError())));
    // 1020 counts per 9.80665 m/s².
    QVERIFY2(output.contains(QStringLiteral("\nQT_ACCEL_DATADIVISOR=104\n")), qPrintable(output));
}

// The user turns the device upright while it is measured lying flat: the tool says so, and
// measures it only once it lies flat again; then it asks for upright, and measures that. The
// device is a FIFO that this test writes a line to at each pass, after it has heard what the tool
// said: however slowly the test runs, the turn comes within the measurement, which needs a
// window's worth of readings.
void tst_Tools::calibratingADeviceTurnedTooSoon()
{
    const QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("sample"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened for both ends, so that it never waits for a reader.
    const int writer = open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    // As the backend publishes them, negated: lying flat, and upright.
    const QByteArray flat = "0,0,-1000\n";
    const QByteArray upright = "0,-1000,0\n";
    Process calibrate
        = startTool("ACCEL_CALIBRATE",
                    { QStringLiteral("--pose"), QStringLiteral("flat"), QStringLiteral("--pose"),
                      QStringLiteral("upright"), QStringLiteral("--seconds"), QStringLiteral("1") },
                    toolEnvironment(fifo));
    // steps and turns belong together by index: once steps[i] has been heard, the device shows
    // turns[i]. The device is turned upright too soon, is laid flat again, stays flat after that
    // pose is measured, and stands upright when the tool waits for it. A new step needs an entry
    // in both lists.
    const QByteArrayList steps { "measuring the device lying flat",
                                 "the device turned by 90 degrees while lying flat was measured: "
                                 "lay it flat again",
                                 "lying flat measured; now stand it on its bottom edge, screen "
                                 "towards you",
                                 "waiting for the device to stand upright" };
    const QByteArrayList turns { upright, flat, flat, upright };
    QByteArray line = flat;
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    int step = 0;
    // One line goes into the FIFO per pass, and a pass takes up to the 50 ms of the wait, so the
    // tool gets roughly 20 readings a second of whatever pose is current.
    while (!finished && clock.elapsed() < 60000) {
        finished = calibrate->waitForFinished(50);
        errors += calibrate->readAllStandardError();
        // Messages pile up in errors and are looked for in their order, one per pass at most. If
        // two arrive together, the second is answered in the next pass, after the first one's line
        // has been written.
        if (step < steps.size() && errors.contains(steps[step]))
            line = turns[step++];
        // The FIFO is not blocking, so if the tool stopped reading and the pipe filled up, this
        // would fail the test and not hang it.
        QVERIFY(::write(writer, line.constData(), size_t(line.size())) == line.size());
    }
    ::close(writer);
    QVERIFY2(finished, errors.constData());
    const QString output = QString::fromUtf8(calibrate->readAllStandardOutput());
    QVERIFY2(calibrate->exitCode() == 0, qPrintable(output + QString::fromUtf8(errors)));
    // Each message must have been heard; otherwise the tool could have finished by another route
    // and still print the right matrix.
    QCOMPARE(step, steps.size());
    // Said once, and the flat pose measured lying flat again.
    QCOMPARE(errors.count("lay it flat again"), 1);
    QVERIFY2(errors.contains("standing upright measured; the device may be moved"),
             errors.constData());
    // In the pattern a + repeats the blank before it and is no sign. Exactly 1000.00 for z and
    // 0.00 for y means that no upright reading got into the flat pose.
    QVERIFY2(
        output.contains(QRegularExpression(QStringLiteral("flat: +reads +0.00 +0.00 +1000.00"))),
        qPrintable(output));
    // 1000 counts / 9.80665 = 101.97, so 102.
    QVERIFY2(
        output.endsWith(QStringLiteral("QT_ACCEL_DATADIVISOR=102\n"
                                       "QT_ACCEL_MOUNT_MATRIX=\"1, 0, 0; 0, 1, 0; 0, 0, 1\"\n")),
        qPrintable(output));
}

namespace {

// Two accelerometers with their device nodes, as a re-plug would leave them: the same chip,
// first as iio:device0, then as iio:device1.
const char umockdevNodes[] = R"(P: /devices/platform/accel-test/iio:device0
N: iio:device0
E: SUBSYSTEM=iio
E: DEVTYPE=iio_device
E: DEVNAME=/dev/iio:device0
A: dev=240:0
A: name=mxc4005
A: in_accel_x_raw=0
A: in_accel_y_raw=0
A: in_accel_z_raw=1000
A: in_accel_scale=0.009806650

P: /devices/platform/accel-test/iio:device1
N: iio:device1
E: SUBSYSTEM=iio
E: DEVTYPE=iio_device
E: DEVNAME=/dev/iio:device1
A: dev=240:1
A: name=mxc4005
A: in_accel_x_raw=500
A: in_accel_y_raw=0
A: in_accel_z_raw=1000
A: in_accel_scale=0.009806650
)";

} // namespace

// Named by its folder, its node, or a udev rule's link to its node; a change of its values and a
// link pointed at another node meanwhile.
void tst_Tools::monitorReadsAnIioDevice_data()
{
    // meanwhile is a shell command run about a second after the monitor was started, and lastX is
    // the x expected at the end. The two nodes differ in x alone, so x tells which device is being
    // read.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<double>("lastX");

    // 500 counts times the scale 0.00980665 are 4.903325 m/s². $UMOCKDEV_DIR is the root under
    // which the testbed keeps its /sys and /dev.
    QTest::newRow("its folder, its values changed")
        << QStringLiteral("/sys/bus/iio/devices/iio:device0")
        << QStringLiteral(
               "echo 500 > "
               "\"$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device0/in_accel_x_raw\"")
        << 4.903325;
    QTest::newRow("its node") << QStringLiteral("/dev/iio:device0") << QString() << 0.;
    QTest::newRow("a link to its node") << QStringLiteral("/dev/accel-display") << QString() << 0.;
    // As udev does it: a new link renamed over the old one.
    QTest::newRow("the link pointed at the node of a re-plug")
        << QStringLiteral("/dev/accel-display")
        << QStringLiteral("ln -s iio:device1 \"$UMOCKDEV_DIR/dev/accel-display.new\" && "
                          "mv -T \"$UMOCKDEV_DIR/dev/accel-display.new\" "
                          "\"$UMOCKDEV_DIR/dev/accel-display\"")
        << 4.903325;
}

void tst_Tools::monitorReadsAnIioDevice()
{
    QFETCH(QString, path);
    QFETCH(QString, meanwhile);
    QFETCH(double, lastX);

    const QString umockdev = umockdevRun();
    if (umockdev.isEmpty())
        QSKIP("needs umockdev-run, and a program it can reach (not an emulated one)");
    const SampleFile devices(umockdevNodes, QStringLiteral("nodes.umockdev"));
    QProcessEnvironment environment = toolEnvironment(path);
    environment.insert(QStringLiteral("ACCEL_MONITOR"), qEnvironmentVariable("ACCEL_MONITOR"));
    // The colon is the shell's command that does nothing, for the rows where nothing changes.
    environment.insert(QStringLiteral("MEANWHILE"),
                       meanwhile.isEmpty() ? QStringLiteral(":") : meanwhile);
    // The link is made before the monitor starts, as a udev rule would have done. The monitor runs
    // in the background so that the command can take effect after 1 s of its 3 s; the final wait
    // keeps the testbed alive until the monitor has ended.
    const QString script = QStringLiteral(R"(
        ln -s iio:device0 "$UMOCKDEV_DIR/dev/accel-display"
        "$ACCEL_MONITOR" --format csv --rate 20 --duration 3 &
        sleep 1
        eval "$MEANWHILE"
        wait
    )");
    ChildProcess run(umockdev,
                     { QStringLiteral("-d"), devices.path(), QStringLiteral("--"),
                       QStringLiteral("/bin/sh"), QStringLiteral("-c"), script },
                     underUmockdev(environment), ChildProcess::Launch::Directly);
    QVERIFY(ended(run, "umockdev-run"));
    const QByteArray errors = run.readAllStandardError();
    QVERIFY2(run.exitCode() == 0, errors.constData());
    QString problem;
    const QVector<Reading> readings
        = readingsOf(run.readAllStandardOutput(), QStringLiteral("csv"), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(readings.size() > 10, errors.constData());
    // In m/s²: (raw + 0) × scale, not negated, no divisor.
    QVERIFY(matches(readings.first(), { 0, 0, 9.80665 }));
    // By the end the change has long been made, so the last reading must show it; the first one
    // above was still x = 0.
    QVERIFY2(matches(readings.last(), { lastX, 0, 9.80665 }),
             qPrintable(QString::number(readings.last().x)));
}

// However the device is named, the tool replaces its own matrix by the identity and reads it in
// m/s²: its node and a link to it, as the backend takes them, beside its folder.
void tst_Tools::calibratingAnIioDeviceByItsNode_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("its folder") << QStringLiteral("/sys/bus/iio/devices/iio:device0");
    QTest::newRow("its node") << QStringLiteral("/dev/iio:device0");
    QTest::newRow("a link to its node") << QStringLiteral("/dev/accel-display");
}

void tst_Tools::calibratingAnIioDeviceByItsNode()
{
    QFETCH(QString, path);

    const QString umockdev = umockdevRun();
    if (umockdev.isEmpty())
        QSKIP("needs umockdev-run, and a program it can reach (not an emulated one)");
    // Lying flat, the chip's z up; the device's own matrix turns it upside down.
    const SampleFile devices(QByteArray(umockdevNodes).split('\n').mid(0, 11).join('\n')
                                 + "\nA: mount_matrix=1, 0, 0; 0, -1, 0; 0, 0, -1\n",
                             QStringLiteral("nodes.umockdev"));
    // The eleven lines taken above are the whole first device, from its P: line to its scale, so
    // the added mount matrix belongs to it. A line added to that device in umockdevNodes changes
    // the count.
    QProcessEnvironment environment = toolEnvironment(path);
    environment.insert(QStringLiteral("ACCEL_CALIBRATE"), qEnvironmentVariable("ACCEL_CALIBRATE"));
    // exec puts the tool in the shell's place, so its exit code is the one that is checked below.
    const QString script = QStringLiteral(R"(
        ln -s iio:device0 "$UMOCKDEV_DIR/dev/accel-display"
        exec "$ACCEL_CALIBRATE" --pose flat --seconds 0.5
    )");
    ChildProcess run(umockdev,
                     { QStringLiteral("-d"), devices.path(), QStringLiteral("--"),
                       QStringLiteral("/bin/sh"), QStringLiteral("-c"), script },
                     underUmockdev(environment), ChildProcess::Launch::Directly);
    QVERIFY(ended(run, "umockdev-run"));
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(run.exitCode() == 0,
             qPrintable(output + QString::fromUtf8(run.readAllStandardError())));
    QVERIFY2(output.contains(QStringLiteral("gravity: 9.807 m/s², 100.0 % of 9.80665")),
             qPrintable(output));
    // Lying flat, the raw z is +1000. Had the device's own matrix stayed in force, the tool would
    // have seen z pointing down and the third row would be 0, 0, -1.
    QVERIFY2(output.contains(QStringLiteral("mount matrix, third row: 0, 0, 1 ")),
             qPrintable(output));
    // The device states its scale: no divisor to paste.
    QVERIFY2(!output.contains(QStringLiteral("QT_ACCEL_DATADIVISOR")), qPrintable(output));
}

void tst_Tools::listsIioAccelerometers()
{
    const QString umockdev = umockdevRun();
    if (umockdev.isEmpty())
        QSKIP("needs umockdev-run, and a program it can reach (not an emulated one)");
    const SampleFile devices(umockdevDevices, QStringLiteral("devices.umockdev"));
    // umockdev-run starts the monitor itself, without a shell, inside a testbed that holds the two
    // described devices.
    ChildProcess run(umockdev,
                     { QStringLiteral("-d"), devices.path(), QStringLiteral("--"),
                       qEnvironmentVariable("ACCEL_MONITOR"), QStringLiteral("--list") },
                     underUmockdev(toolEnvironment({})), ChildProcess::Launch::Directly);
    QVERIFY(ended(run, "umockdev-run"));
    QCOMPARE(run.exitCode(), 0);
    // The light sensor is not one.
    QCOMPARE(run.readAllStandardOutput(),
             QByteArray("/sys/devices/platform/accel-test/iio:device0  mxc4005 (accel-display)  "
                        "scale 0.009806650  50 Hz  readable\n"
                        "  no buffer: read through its attributes\n"
                        "  udev rule: SUBSYSTEM==\"iio\", KERNEL==\"iio:device*\", "
                        "ATTR{label}==\"accel-display\", SYMLINK+=\"accel-display\"\n"));
}

// An existing folder without accelerometers is a valid answer, with exit code 0 and a note on
// standard error. listOfAMissingFolder() is the counterpart: a folder that does not exist is an
// error with exit code 2.
void tst_Tools::listWithoutAccelerometers()
{
    const QTemporaryDir empty;
    Process monitor = startTool(
        "ACCEL_MONITOR", { QStringLiteral("--list"), QStringLiteral("--devices"), empty.path() },
        toolEnvironment({}));
    QVERIFY(ended(*monitor, "accel-monitor"));
    QCOMPARE(monitor->exitCode(), 0);
    QCOMPARE(monitor->readAllStandardOutput(), QByteArray());
    QVERIFY(monitor->readAllStandardError().contains("no industrial-I/O accelerometer under"));
}

void tst_Tools::listOfAMissingFolder()
{
    Process monitor = startTool(
        "ACCEL_MONITOR",
        { QStringLiteral("--list"), QStringLiteral("--devices"), QStringLiteral("/nonexistent") },
        toolEnvironment({}));
    QVERIFY(ended(*monitor, "accel-monitor"));
    QCOMPARE(monitor->exitCode(), 2);
    QCOMPARE(monitor->readAllStandardOutput(), QByteArray());
    QCOMPARE(monitor->readAllStandardError(),
             QByteArray("accel-monitor: /nonexistent is no folder\n"));
}

void tst_Tools::feederStopsOnTermination_data()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("SIGINT") << true;
}

void tst_Tools::feederStopsOnTermination()
{
    QFETCH(bool, interrupt);

    const QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample"));
    Process feeder = startTool("ACCEL_FEED",
                               { sample, QStringLiteral("--pattern"), QStringLiteral("tilt"),
                                 QStringLiteral("--duration"), QStringLiteral("30") },
                               toolEnvironment(sample));
    QVERIFY(waitForContent(sample));
    // Without a known process id there is nothing to signal, and the test is skipped.
    if (!feeder->signal(interrupt ? SIGINT : SIGTERM))
        QSKIP("the child's process id is unknown here");
    // The limit of 20 s is shorter than the feeder's 30 s, so a feeder that ignores the signal and
    // runs out its time does not pass.
    QVERIFY(ended(*feeder, "accel-feed", 20));
    // The feeder has to catch the signal and leave by itself; one killed by it would not have
    // exited normally.
    QVERIFY(feeder->exitedNormally());
    QCOMPARE(feeder->exitCode(), 0);

    // The file holds one whole line.
    QFile file(sample);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The tilt changes the line all the time, so the signal may come in the middle of the work.
    // The file must still hold a complete line, from its parenthesis to its newline.
    QVERIFY(content.startsWith('(') && content.endsWith(")\n"));
    QCOMPARE(content.count('\n'), 1);
}

void tst_Tools::shakeIsRecognised()
{
#if !HAVE_SENSOR_GESTURES
    // QSKIP returns from the test, so what follows is compiled but does not run in such a build.
    QSKIP("Qt 6 has no sensor gestures");
#endif
    const QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample"));
    const QProcessEnvironment environment = toolEnvironment(sample);
    // The shaking goes on for 40 s, so that the host may take its time to load the plugins and
    // still see enough of it.
    Process feeder = startTool("ACCEL_FEED",
                               { sample, QStringLiteral("--pattern"), QStringLiteral("shake"),
                                 QStringLiteral("--duration"), QStringLiteral("40") },
                               environment);
    QVERIFY(waitForContent(sample));
    Process host
        = startTool("SENSORHOST",
                    { QStringLiteral("--plugins"), qEnvironmentVariable("SENSOR_PLUGINS_DIR"),
                      QStringLiteral("--gesture"), QStringLiteral("QtSensors.shake") },
                    environment);
    QVERIFY(ended(*host, "sensorhost", 60));
    // Compared as a whole: the gesture is reported once, and nothing else is printed.
    QCOMPARE(host->readAllStandardOutput(), QByteArray("detected: shake\n"));
    QCOMPARE(host->exitCode(), 0);
}

// Runs the tests with a core application but without a GUI, so no display is needed while the
// event loop is there for QTest::qWait().
QTEST_GUILESS_MAIN(tst_Tools)
#include "tst_tools.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The plugin as applications get it: loaded by the framework from the build's plugin folder,
// in a child process each time, since a process loads and registers its plugins only once.

#include "childprocess.h"
#include "samplefile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSensorPluginInterface>
#include <QtTest>

// Runs the sensor host program as a child process for each scenario and compares its exit code,
// output and error text with what is expected. A test takes the environment from hostEnvironment,
// adds the plugin's settings and hands it to runHost, which sorts the "key: value" lines into a
// map. Only the metadata test works without a child. SENSORHOST, SENSOR_PLUGINS_DIR and
// SENSOR_PLUGIN_FILE have to be set for the run. Sample files and temporary folders are locals of
// the tests, so they exist until runHost has returned.
class tst_PluginLoading : public QObject
{
    Q_OBJECT

private slots:
    void metadata();
    void binding_data();
    void binding();
    void readingsReachTheApplication();
    void featuresReachTheApplication();
    void readingProperties_data();
    void readingProperties();
    void duplicatesSkipped();
    void startFailureReachesTheApplication();

private:
    struct HostRun
    {
        // Stays at -1 when the host did not finish in time or did not exit normally; the host
        // itself returns no such code.
        int exitCode = -1;
        // Values by key, in the order printed; a key that occurs several times, such as "reading",
        // collects them all.
        QMap<QString, QStringList> lines;
        QByteArray errors;
    };
    HostRun runHost(const QStringList &arguments, const QProcessEnvironment &environment);
};

namespace {

QProcessEnvironment hostEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings from the shell that starts the tests would change the results: a sample file would
    // register the backend where none is expected, and a QT_SENSORS_LOAD_PLUGINS of 0 would keep
    // the plugin out.
    for (const char *name : { "QT_ACCEL_FILEPATH", "QT_ACCEL_DATADIVISOR", "QT_ACCEL_DELIMITER",
                              "QT_SENSORS_LOAD_PLUGINS", "QT_PLUGIN_PATH" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

tst_PluginLoading::HostRun tst_PluginLoading::runHost(const QStringList &arguments,
                                                      const QProcessEnvironment &environment)
{
    HostRun run;
    ChildProcess host(
        qEnvironmentVariable("SENSORHOST"),
        QStringList { QStringLiteral("--plugins"), qEnvironmentVariable("SENSOR_PLUGINS_DIR") }
            + arguments,
        environment);
    // Returns the untouched result, so the test fails at its comparison of the exit code.
    if (!host.waitForFinished())
        return run;
    run.exitCode = host.exitedNormally() ? host.exitCode() : -1;
    run.errors = host.readAllStandardError();
    for (const QByteArray &line : host.readAllStandardOutput().split('\n')) {
        // Splits at the first ": " only. "reading: 5 -6 17 -490" gives the key "reading" and the
        // value "5 -6 17 -490". Lines without a key are dropped, as is the empty piece after the
        // last line feed, while "backends: " is kept with an empty value.
        const int colon = line.indexOf(": ");
        if (colon > 0)
            run.lines[QString::fromUtf8(line.left(colon))].append(
                QString::fromUtf8(line.mid(colon + 2)));
    }
    return run;
}

void tst_PluginLoading::metadata()
{
    QPluginLoader loader(qEnvironmentVariable("SENSOR_PLUGIN_FILE"));
    // The loader reads this from the file without loading the plugin. An empty object means it is
    // not a usable Qt plugin, and the error string says why.
    const QJsonObject metaData = loader.metaData();
    QVERIFY2(!metaData.isEmpty(), qPrintable(loader.errorString()));
    QCOMPARE(metaData.value(QStringLiteral("IID")).toString(),
             QString::fromLatin1(qobject_interface_iid<QSensorPluginInterface *>()));
    QCOMPARE(metaData.value(QStringLiteral("className")).toString(),
             QStringLiteral("LinuxSensorPlugin"));
    QCOMPARE(metaData.value(QStringLiteral("MetaData")).toObject(),
             QJsonObject({ { QStringLiteral("Keys"), QJsonArray({ QStringLiteral("linux") }) } }));
    // A missing entry reads as false too, so this only rules out a plugin marked as a debug build.
    QCOMPARE(metaData.value(QStringLiteral("debug")).toBool(), false);
}

void tst_PluginLoading::binding_data()
{
    QTest::addColumn<bool>("sampleFile");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configuredIn"); // "system", "user" or nowhere
    QTest::addColumn<QStringList>("backends");
    QTest::addColumn<QString>("bound");

    const QString ours = QStringLiteral("linuxsys.accelerometer");
    const QStringList extra { QStringLiteral("--extra-backend") };

    // In alphabetical order, because binding sorts the printed list before comparing.
    const QStringList both { ours, QStringLiteral("test.accelerometer") };

    const QString nowhere;
    const QString system = QStringLiteral("system");
    QTest::newRow("only accelerometer backend")
        << true << QStringList() << nowhere << QStringList(ours) << ours;
    // The extra backend is registered first and would win by order, so this row shows that an
    // explicit identifier goes before it.
    QTest::newRow("explicit identifier")
        << true << extra + QStringList { QStringLiteral("--identifier"), ours } << nowhere << both
        << ours;
    // Same arguments as the row below; only the configuration file makes the difference in what is
    // bound.
    QTest::newRow("default configured for the system") << true << extra << system << both << ours;
    QTest::newRow("without configuration the first registered wins")
        << true << extra << nowhere << both << QStringLiteral("test.accelerometer");
    // Qt 5 reads the system's configuration folders only, Qt 6 the user's too.
    QTest::newRow("default configured for the user")
        << true << extra << QStringLiteral("user") << both
        << (QT_VERSION_MAJOR >= 6 ? ours : QStringLiteral("test.accelerometer"));
    // Without a sample file the plugin registers nothing, so the list is empty and the host
    // reports "none".
    QTest::newRow("no sample file configured")
        << false << QStringList() << nowhere << QStringList() << QStringLiteral("none");
}

void tst_PluginLoading::binding()
{
    QFETCH(bool, sampleFile);
    QFETCH(QStringList, arguments);
    QFETCH(QString, configuredIn);
    QFETCH(QStringList, backends);
    QFETCH(QString, bound);

    QProcessEnvironment environment = hostEnvironment();
    // Both folders are put into the environment for every row, even when they stay empty, so that
    // a Sensors.conf on the machine running the test cannot decide the default.
    const QTemporaryDir config;
    const QTemporaryDir userConfig;
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), userConfig.path());
    if (!configuredIn.isEmpty()) {
        const QTemporaryDir &folder = configuredIn == QLatin1String("user") ? userConfig : config;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("QtProject")));
        // The file is closed, and its text written out, when this block ends. That has to happen
        // before the host starts and reads it.
        QFile conf(folder.filePath(QStringLiteral("QtProject/Sensors.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Default]\nQAccelerometer = linuxsys.accelerometer\n");
    }
    // Created for every row; a row without a sample file differs only in that the variable is not
    // set.
    const SampleFile file("1,2,3\n");
    if (sampleFile)
        environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), file.path());

    const HostRun run = runHost(arguments, environment);
    // 2 is the host's code for no backend. The other rows ask for no readings, so the host ends
    // with 0 before it starts the sensor.
    QCOMPARE(run.exitCode, bound == QLatin1String("none") ? 2 : 0);
    const QString listed = run.lines.value(QStringLiteral("backends")).value(0);
    // Splitting an empty string would give a list with one empty entry, not an empty list.
    QStringList registered = listed.isEmpty() ? QStringList() : listed.split(QLatin1Char(','));
    // The order of registration varies with the options and is not what is compared here; which
    // backend wins shows in "bound".
    registered.sort();
    QCOMPARE(registered, backends);
    QCOMPARE(run.lines.value(QStringLiteral("bound")), QStringList(bound));
}

void tst_PluginLoading::readingsReachTheApplication()
{
    const SampleFile file("(12,-34,980)\n");
    QProcessEnvironment environment = hostEnvironment();
    environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), file.path());
    // Each value is negated and divided by this: 12 gives -6, -34 gives 17 and 980 gives -490.
    environment.insert(QStringLiteral("QT_ACCEL_DATADIVISOR"), QStringLiteral("2"));

    const HostRun run = runHost({ QStringLiteral("--readings"), QStringLiteral("3") }, environment);
    QCOMPARE(run.exitCode, 0);
    const QStringList readings = run.lines.value(QStringLiteral("reading"));
    QCOMPARE(readings.size(), 3);
    // Starting at 0 means that the first timestamp has to be above 0 as well. A timestamp that is
    // no number converts to 0 and fails the comparison.
    quint64 previous = 0;
    for (const QString &reading : readings) {
        // The first field is the timestamp, which differs from run to run; the three after it are
        // the axes.
        const QStringList fields = reading.split(QLatin1Char(' '));
        QCOMPARE(
            fields.mid(1),
            QStringList({ QStringLiteral("-6"), QStringLiteral("17"), QStringLiteral("-490") }));
        QVERIFY(fields.first().toULongLong() > previous);
        previous = fields.first().toULongLong();
    }
}

void tst_PluginLoading::featuresReachTheApplication()
{
    const SampleFile file("1,2,3\n");
    QProcessEnvironment environment = hostEnvironment();
    environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), file.path());

    // No arguments are needed, as the host prints the features after binding and stops there when
    // no readings are asked for.
    const HostRun run = runHost({}, environment);
    QCOMPARE(run.exitCode, 0);
    // The whole list is compared, in the order of the host's table, so a feature too many fails
    // just like a missing one.
    QCOMPARE(run.lines.value(QStringLiteral("feature")),
             QStringList({ QStringLiteral("AccelerationMode"), QStringLiteral("SkipDuplicates"),
                           QStringLiteral("AxesOrientation") }));
}

void tst_PluginLoading::readingProperties_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Either one triple for all readings, or two joined by ", then ": the first reading's and that
    // of the later ones.
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("currentOrientation");

    // The line "(12,-34,980)" with the divisor 2 reads (-6, 17, -490); it does not change, so
    // gravity is all of it and the user adds nothing.
    const QString mode = QStringLiteral("--mode");
    const QString orientation = QStringLiteral("--user-orientation");
    QTest::newRow("combined") << QStringList() << QStringLiteral("-6 17 -490")
                              << QStringLiteral("0");
    QTest::newRow("gravity") << QStringList { mode, QStringLiteral("gravity") }
                             << QStringLiteral("-6 17 -490") << QStringLiteral("0");
    QTest::newRow("user") << QStringList { mode, QStringLiteral("user") } << QStringLiteral("0 0 0")
                          << QStringLiteral("0");
    // An angle of 0 must give the same as no orientation option at all.
    QTest::newRow("user orientation 0") << QStringList { orientation, QStringLiteral("0") }
                                        << QStringLiteral("-6 17 -490") << QStringLiteral("0");
    // A quarter turn maps (x, y) to (-y, x) and leaves z alone: (-6, 17) becomes (-17, -6).
    QTest::newRow("user orientation 90") << QStringList { orientation, QStringLiteral("90") }
                                         << QStringLiteral("-17 -6 -490") << QStringLiteral("90");
    // Half a turn negates x and y: (-6, 17) becomes (6, -17).
    QTest::newRow("user orientation 180") << QStringList { orientation, QStringLiteral("180") }
                                          << QStringLiteral("6 -17 -490") << QStringLiteral("180");
    // Three quarters map (x, y) to (y, -x): (-6, 17) becomes (17, 6).
    QTest::newRow("user orientation 270") << QStringList { orientation, QStringLiteral("270") }
                                          << QStringLiteral("17 6 -490") << QStringLiteral("270");
    // Changed while the sensor runs: from the next reading on.
    QTest::newRow("combined, then user")
        << QStringList { QStringLiteral("--then-mode"), QStringLiteral("user") }
        << QStringLiteral("-6 17 -490, then 0 0 0") << QStringLiteral("0");
    QTest::newRow("user, then combined")
        << QStringList { mode, QStringLiteral("user"), QStringLiteral("--then-mode"),
                         QStringLiteral("combined") }
        << QStringLiteral("0 0 0, then -6 17 -490") << QStringLiteral("0");
    // Mode and turn together: gravity is the full (-6, 17, -490) here, and the turn makes it (-17,
    // -6, -490).
    QTest::newRow("gravity, turned by 90")
        << QStringList { mode, QStringLiteral("gravity"), orientation, QStringLiteral("90") }
        << QStringLiteral("-17 -6 -490") << QStringLiteral("90");
}

void tst_PluginLoading::readingProperties()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, values);
    QFETCH(QString, currentOrientation);

    const SampleFile file("(12,-34,980)\n");
    QProcessEnvironment environment = hostEnvironment();
    environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), file.path());
    environment.insert(QStringLiteral("QT_ACCEL_DATADIVISOR"), QStringLiteral("2"));

    const HostRun run = runHost(
        QStringList { QStringLiteral("--readings"), QStringLiteral("3") } + arguments, environment);
    QCOMPARE(run.exitCode, 0);
    const QStringList readings = run.lines.value(QStringLiteral("reading"));
    QCOMPARE(readings.size(), 3);
    // A row's values may change after the first reading; the others are as the row says.
    const QStringList expected = values.split(QStringLiteral(", then "));
    // section drops the timestamp before the first blank. For a row with a single triple the split
    // gives one entry, so first and last are the same.
    for (int i = 0; i < readings.size(); ++i)
        QCOMPARE(readings[i].section(QLatin1Char(' '), 1),
                 i == 0 ? expected.first() : expected.last());
    // The host prints the orientation once per reading, hence three times.
    QCOMPARE(run.lines.value(QStringLiteral("current orientation")),
             QStringList({ currentOrientation, currentOrientation, currentOrientation }));
}

// A file that does not change gives one reading, however long the sensor runs.
void tst_PluginLoading::duplicatesSkipped()
{
    const SampleFile file("(12,-34,980)\n");
    QProcessEnvironment environment = hostEnvironment();
    environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), file.path());
    // A million readings cannot arrive within the 1000 ms, so the timer ends the run and prints
    // the count; reaching the number would end it without a count line.
    const QStringList arguments { QStringLiteral("--readings"), QStringLiteral("1000000"),
                                  QStringLiteral("--for-ms"), QStringLiteral("1000") };

    const HostRun skipping
        = runHost(arguments + QStringList(QStringLiteral("--skip-duplicates")), environment);
    QCOMPARE(skipping.exitCode, 0);
    QCOMPARE(skipping.lines.value(QStringLiteral("count")), QStringList(QStringLiteral("1")));
    QCOMPARE(skipping.lines.value(QStringLiteral("reading")).size(), 1);

    // The counterpart without skipping: the same unchanged file now gives several readings in the
    // same time, so the single one above is due to the option and not to a slow sensor.
    const HostRun all = runHost(arguments, environment);
    QCOMPARE(all.exitCode, 0);
    QVERIFY(all.lines.value(QStringLiteral("count")).value(0).toInt() > 1);
}

void tst_PluginLoading::startFailureReachesTheApplication()
{
    // A path in a fresh, empty folder is certain not to exist.
    const QTemporaryDir dir;
    QProcessEnvironment environment = hostEnvironment();
    environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"), dir.filePath(QStringLiteral("none")));

    const HostRun run = runHost({ QStringLiteral("--readings"), QStringLiteral("1") }, environment);
    // The backend is registered and bound even though the file is missing; only the start fails,
    // which the host reports as 3.
    QCOMPARE(run.exitCode, 3);
    // The error code that reaches the application is the system's own error number for the failed
    // open.
    QCOMPARE(run.lines.value(QStringLiteral("error")), QStringList(QString::number(ENOENT)));
    QCOMPARE(run.lines.value(QStringLiteral("started")), QStringList(QStringLiteral("no")));
    // The whole error output is compared, apart from blanks at its ends, so one more message from
    // the host or the framework fails the test.
    QCOMPARE(run.errors.trimmed(),
             QByteArray("Could not open file ") + QByteArray(strerror(ENOENT)));
}

QTEST_GUILESS_MAIN(tst_PluginLoading)
#include "tst_pluginloading.moc"

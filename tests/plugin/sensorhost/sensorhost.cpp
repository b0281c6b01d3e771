// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A minimal application for the tests: it finds its sensor plugins only in the folder it is
// given, lets the framework bind an accelerometer the ordinary way and prints what happens.

#include "qtcompat.h"

#include <QAccelerometer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSensorBackend>
#include <QSensorBackendFactory>
#if HAVE_SENSOR_GESTURES
#include <QSensorGesture>
#endif
#include <QSensorManager>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

// Runs one accelerometer session chosen by command line options and reports it as "key: value"
// lines on standard output. main narrows the plugin search path, may register a second backend,
// binds a sensor, lists its features, sets its properties and starts it, in that order. The exit
// code tells how far it came: 2 when nothing was bound, 3 when the start failed, 4 when the 20
// second limit ran out or gestures are not built in, and 0 otherwise. The gesture option takes a
// branch of its own that returns before the accelerometer part.
const char extraIdentifier[] = "test.accelerometer";

// A second accelerometer backend, so that choosing ours is a real choice.
class SilentAccelerometer : public QSensorBackend
{
public:
    explicit SilentAccelerometer(QSensor *sensor)
        : QSensorBackend(sensor)
    {
        // A null argument makes the base class create the reading object itself. Without a reading
        // set here the sensor would have none to hand out.
        setReading<QAccelerometerReading>(nullptr);
        addDataRate(1, 100);
    }
    // Nothing is ever published, so a run that binds this backend and asks for readings ends by
    // its timer.
    void start() override { }
    void stop() override { }
};

class SilentAccelerometerFactory : public QSensorBackendFactory
{
public:
    // The caller takes over the new backend. The sensor's identifier is not looked at, as main
    // registers this factory under a single one.
    QSensorBackend *createBackend(QSensor *sensor) override
    {
        return new SilentAccelerometer(sensor);
    }
};

#if HAVE_SENSOR_GESTURES
// Prints each gesture the framework recognises, and stops at the first.
class GestureReporter : public QObject
{
    Q_OBJECT

public slots:
    // main connects to this slot by its text signature, so a change of name or parameter breaks
    // the connection at run time, not at compile time.
    void report(const QString &gesture)
    {
        std::printf("detected: %s\n", qPrintable(gesture));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
};
#endif

// The separator depends on whether anything has been collected yet: "a" and "b" give "a,b", and an
// empty list gives an empty string.
QByteArray joined(const QList<QByteArray> &list)
{
    QByteArray result;
    for (const QByteArray &item : list)
        result += (result.isEmpty() ? "" : ",") + item;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption pluginsOption(QStringLiteral("plugins"),
                                           QStringLiteral("The only plugin folder."),
                                           QStringLiteral("dir"));
    const QCommandLineOption extraOption(QStringLiteral("extra-backend"),
                                         QStringLiteral("Register a second accelerometer first."));
    const QCommandLineOption identifierOption(
        QStringLiteral("identifier"), QStringLiteral("Backend to ask for."), QStringLiteral("id"));
    const QCommandLineOption readingsOption(QStringLiteral("readings"),
                                            QStringLiteral("Start and print this many readings."),
                                            QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption gestureOption(QStringLiteral("gesture"),
                                           QStringLiteral("Wait for this sensor gesture."),
                                           QStringLiteral("id"));
    const QCommandLineOption modeOption(QStringLiteral("mode"),
                                        QStringLiteral("Acceleration mode: combined, gravity or "
                                                       "user."),
                                        QStringLiteral("mode"));
    const QCommandLineOption thenModeOption(
        QStringLiteral("then-mode"),
        QStringLiteral("Acceleration mode from the second reading on."), QStringLiteral("mode"));
    const QCommandLineOption skipOption(QStringLiteral("skip-duplicates"),
                                        QStringLiteral("Skip duplicate readings."));
    const QCommandLineOption orientationOption(
        QStringLiteral("user-orientation"),
        QStringLiteral("Turn the axes by this angle, in the user orientation mode."),
        QStringLiteral("degrees"));
    const QCommandLineOption forOption(
        QStringLiteral("for-ms"),
        QStringLiteral("With --readings, stop after this long and print how many came."),
        QStringLiteral("ms"));
    parser.addOptions({ pluginsOption, extraOption, identifierOption, readingsOption, gestureOption,
                        modeOption, thenModeOption, skipOption, orientationOption, forOption });
    parser.process(app);

    // This replaces the whole search path, Qt's own plugin folder included. It has to come before
    // the first sensor query, because that is when the framework loads its plugins.
    QCoreApplication::setLibraryPaths({ parser.value(pluginsOption) });

    if (parser.isSet(gestureOption)) {
#if HAVE_SENSOR_GESTURES
        // The gesture recognisers come from Qt's own plugin folder.
        QCoreApplication::addLibraryPath(QLibraryInfo::location(QLibraryInfo::PluginsPath));
        QSensorGesture gesture({ parser.value(gestureOption) });
        GestureReporter reporter;
        QObject::connect(&gesture, SIGNAL(detected(QString)), &reporter, SLOT(report(QString)));
        gesture.startDetection();
        // If no gesture arrives within 20 seconds the loop ends with 4; a detected one ends it
        // earlier with 0 through the reporter.
        QTimer::singleShot(20000, &app, [&] { app.exit(4); });
        return app.exec();
#else
        std::fprintf(stderr, "sensorhost: this Qt has no sensor gestures\n");
        return 4;
#endif
    }

    QTextStream out(stdout);
    // Declared outside the condition because the manager is given only its address, which must
    // stay valid for as long as sensors can be bound.
    SilentAccelerometerFactory extraFactory;
    // Registering before the first query puts this backend ahead of the plugins' ones, so it is
    // the one bound when no default is configured.
    if (parser.isSet(extraOption))
        QSensorManager::registerBackend(accelerometerType(), extraIdentifier, &extraFactory);

    out << "backends: " << joined(QSensor::sensorsForType(accelerometerType())) << '\n';
    out << "default: " << QSensor::defaultSensorForType(accelerometerType()) << '\n';

    QAccelerometer sensor;
    // The identifier must be set before connecting; without one the framework picks the default
    // backend.
    if (parser.isSet(identifierOption))
        sensor.setIdentifier(parser.value(identifierOption).toUtf8());
    if (!sensor.connectToBackend()) {
        out << "bound: none\n";
        return 2;
    }
    out << "bound: " << sensor.identifier() << '\n';
    // Only supported features are printed, in the order of this table, which a reader of the
    // output may compare with. std::pair turns the names into plain character pointers, so all
    // entries have one type and fit one list.
    for (const auto &[feature, name] :
         { std::pair(QSensor::Buffering, "Buffering"), std::pair(QSensor::AlwaysOn, "AlwaysOn"),
           std::pair(QSensor::GeoValues, "GeoValues"),
           std::pair(QSensor::FieldOfView, "FieldOfView"),
           std::pair(QSensor::AccelerationMode, "AccelerationMode"),
           std::pair(QSensor::SkipDuplicates, "SkipDuplicates"),
           std::pair(QSensor::AxesOrientation, "AxesOrientation"),
           std::pair(QSensor::PressureSensorTemperature, "PressureSensorTemperature") }) {
        if (sensor.isFeatureSupported(feature))
            out << "feature: " << name << '\n';
    }

    // A name that is none of the three, the empty one of an absent option included, leaves the
    // mode as it is.
    const auto setMode = [&sensor](const QString &mode) {
        if (mode == QLatin1String("gravity"))
            sensor.setAccelerationMode(QAccelerometer::Gravity);
        else if (mode == QLatin1String("user"))
            sensor.setAccelerationMode(QAccelerometer::User);
        else if (mode == QLatin1String("combined"))
            sensor.setAccelerationMode(QAccelerometer::Combined);
    };
    setMode(parser.value(modeOption));
    sensor.setSkipDuplicates(parser.isSet(skipOption));
    // The angle counts only in the user orientation mode, so both are set together.
    if (parser.isSet(orientationOption)) {
        sensor.setAxesOrientationMode(QSensor::UserOrientation);
        sensor.setUserOrientation(parser.value(orientationOption).toInt());
    }

    // Text that is not a number converts to 0. Zero or less ends the run here with success, after
    // binding and features are printed but without starting the sensor.
    const int wanted = parser.value(readingsOption).toInt();
    if (wanted <= 0)
        return 0;

    int received = 0;
    // The lambda works on main's locals by reference; they live until exec returns.
    QObject::connect(&sensor, &QSensor::readingChanged, &app, [&] {
        const QAccelerometerReading *reading = sensor.reading();
        out << "reading: " << reading->timestamp() << ' ' << reading->x() << ' ' << reading->y()
            << ' ' << reading->z() << '\n';
        out << "current orientation: " << sensor.currentOrientation() << '\n';
        out.flush();
        // The count still excludes the reading just printed, so the mode changes after the first
        // one and holds from the second on.
        if (received == 0 && parser.isSet(thenModeOption))
            setMode(parser.value(thenModeOption));
        if (++received == wanted)
            app.exit(0);
    });
    // Connected before start, so that an error raised during start is printed too.
    QObject::connect(&sensor, &QSensor::sensorError, &app,
                     [&](int error) { out << "error: " << error << '\n'; });
    if (!sensor.start()) {
        out << "started: no\n";
        return 3;
    }
    // With a duration, running out of time is the normal end: the count is printed and the code is
    // 0. Reaching the wanted number first ends the run without a count line, so the number has to
    // be out of reach for a count to appear. Without a duration, 20 seconds without enough
    // readings is a failure.
    if (parser.isSet(forOption)) {
        QTimer::singleShot(parser.value(forOption).toInt(), &app, [&] {
            out << "count: " << received << '\n';
            app.exit(0);
        });
    } else {
        QTimer::singleShot(20000, &app, [&] { app.exit(4); });
    }
    return app.exec();
}

#include "sensorhost.moc"

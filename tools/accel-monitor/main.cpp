// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// accel-monitor: shows what an application gets from its accelerometer, bound by the framework
// the ordinary way.

#include "gaugeview.h"
#include "iiodevicelist.h"
#include "iionodeholders.h"
#include "qtcompat.h"
#include "readingformatter.h"
#include "readingstatistics.h"
#include "source/accelerationsource.h"
#include "terminationwatcher.h"
#include "toolstart.h"

#include <QAccelerometer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <unistd.h>

namespace {

// Binds a QAccelerometer as an application would and prints its readings until a count, a
// duration, a termination request, a failed write or the sensor's own stop ends the event loop.
// The command line is checked first, and --list returns before a sensor is made. Rate, mode and
// the other settings are applied between connecting and starting. The signal handlers share the
// output stream, the statistics and the error flags in main by reference; after the loop those
// flags, not the loop's result, decide the exit status and the message.
enum ExitCode {
    Success = 0,
    UsageError = 1,
    NoBackend = 2,
    RateNotOffered = 3,
    StartFailed = 4,
    WriteFailed = 5
};

// The longest run a Qt timer can time: its interval is an int of milliseconds.
constexpr double maxDurationSeconds = std::numeric_limits<int>::max() / 1000;

// Ranges of 1 to 100 and 200 to 200 give "1 to 100 Hz, 200 to 200 Hz"; an empty list gives an
// empty text.
QString rangesText(const qrangelist &ranges)
{
    QStringList texts;
    for (const qrange &range : ranges)
        texts.append(QStringLiteral("%1 to %2 Hz").arg(range.first).arg(range.second));
    return texts.join(QStringLiteral(", "));
}

// Both ends of a range belong to it: 1 to 100 offers 100 but not 101. An empty list offers
// nothing.
bool offers(const qrangelist &ranges, int rate)
{
    for (const qrange &range : ranges) {
        if (rate >= range.first && rate <= range.second)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    startTool(QStringLiteral("accel-monitor"),
              QStringLiteral("Prints the readings of an accelerometer as they arrive, then a "
                             "summary on standard error. With --list, prints the industrial-I/O "
                             "accelerometers there are instead.\n"
                             "Exit status: 0 done, 1 usage, 2 no accelerometer backend (with "
                             "--list: the folder cannot be read), 3 rate not offered, 4 the "
                             "sensor could not start, 5 standard output cannot be written."),
              &parser);
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Readings per second to ask for."),
                                        QStringLiteral("hz"));
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Stop after this many readings."),
                                         QStringLiteral("n"));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
                                            QStringLiteral("Stop after this many seconds."),
                                            QStringLiteral("seconds"));
    const QCommandLineOption identifierOption(
        QStringLiteral("identifier"),
        QStringLiteral("Backend to bind, e.g. linuxsys.accelerometer."), QStringLiteral("id"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("text, csv or json (default text)."),
                                          QStringLiteral("format"), QStringLiteral("text"));
    const QCommandLineOption gaugeOption(
        QStringLiteral("gauge"),
        QStringLiteral("A live view redrawn in place (on a terminal; elsewhere plain lines)."));
    const QCommandLineOption listOption(
        QStringLiteral("list"),
        QStringLiteral("List the industrial-I/O accelerometers, one per line: the path for "
                       "QT_ACCEL_FILEPATH, name (label), scale, sampling frequency, and "
                       "whether this user may read every attribute the backend reads."));
    const QCommandLineOption devicesOption(
        QStringLiteral("devices"),
        QStringLiteral("Where --list looks (default /sys/bus/iio/devices)."),
        QStringLiteral("folder"), QStringLiteral("/sys/bus/iio/devices"));
    const QCommandLineOption modeOption(
        QStringLiteral("mode"),
        QStringLiteral("Acceleration mode: combined (default), gravity or user."),
        QStringLiteral("mode"), QStringLiteral("combined"));
    const QCommandLineOption skipDuplicatesOption(
        QStringLiteral("skip-duplicates"),
        QStringLiteral("Publish only readings that differ from the last one."));
    const QCommandLineOption orientationOption(
        QStringLiteral("orientation"),
        QStringLiteral("Turn x and y with content turned clockwise by 0, 90, 180 or 270 "
                       "degrees."),
        QStringLiteral("degrees"));
    const QCommandLineOption bufferSizeOption(
        QStringLiteral("buffer-size"),
        QStringLiteral("Readings to take in at once, in bursts (default 1: each as it comes)."),
        QStringLiteral("n"));
    parser.addOptions({ rateOption, countOption, durationOption, identifierOption, formatOption,
                        gaugeOption, listOption, devicesOption, modeOption, skipDuplicatesOption,
                        orientationOption, bufferSizeOption });
    // Ends the program itself on an option it does not know, so the code below has only values to
    // check.
    parser.process(app);

    if (parser.isSet(listOption)) {
        QString error;
        const std::optional<QVector<IioAccelerometer>> devices
            = iioAccelerometers(parser.value(devicesOption), &error);
        // Only a folder that cannot be listed is a failure. One without accelerometers gets a note
        // on standard error and still exits with 0, so a script sees empty output and success.
        if (!devices)
            return fail(error, NoBackend);
        if (devices->isEmpty())
            std::fprintf(stderr, "accel-monitor: no industrial-I/O accelerometer under %s\n",
                         qPrintable(parser.value(devicesOption)));
        for (const IioAccelerometer &device : *devices) {
            std::printf("%s\n", qPrintable(device.description()));
            for (const QString &line : device.details())
                std::printf("%s\n", qPrintable(line));
        }
        // The lines may still sit in stdio's buffer, so a write error can first show at this
        // flush.
        return std::fflush(stdout) == 0 ? 0 : WriteFailed;
    }

    // Has no initial value: each branch below either sets it or returns.
    ReadingFormatter::Format format;
    const QString formatName = parser.value(formatOption);
    if (formatName == QLatin1String("text"))
        format = ReadingFormatter::Format::Text;
    else if (formatName == QLatin1String("csv"))
        format = ReadingFormatter::Format::Csv;
    else if (formatName == QLatin1String("json"))
        format = ReadingFormatter::Format::Json;
    else
        return fail(QStringLiteral("unknown format '%1': text, csv or json").arg(formatName),
                    UsageError);

    // Shared by the number checks below. An absent option leaves it true, since its conversion
    // does not run, and a failed conversion returns at once, so no check sees the failure of an
    // earlier one.
    bool ok = true;
    // 0 stands for no limit, so "--count 0" runs on just as without the option.
    const int count = parser.isSet(countOption) ? parser.value(countOption).toInt(&ok) : 0;
    if (!ok || count < 0)
        return fail(QStringLiteral("--count takes a number of readings"), UsageError);
    const double duration
        = parser.isSet(durationOption) ? parser.value(durationOption).toDouble(&ok) : 0;
    if (!ok || !(duration >= 0 && duration <= maxDurationSeconds))
        return fail(QStringLiteral("--duration takes a number of seconds up to %1")
                        .arg(maxDurationSeconds, 0, 'f', 0),
                    UsageError);
    const int rate = parser.isSet(rateOption) ? parser.value(rateOption).toInt(&ok) : 0;
    if (!ok || rate < 0)
        return fail(QStringLiteral("--rate takes a number of readings per second"), UsageError);
    const QString modeName = parser.value(modeOption);
    QAccelerometer::AccelerationMode mode;
    if (modeName == QLatin1String("combined"))
        mode = QAccelerometer::Combined;
    else if (modeName == QLatin1String("gravity"))
        mode = QAccelerometer::Gravity;
    else if (modeName == QLatin1String("user"))
        mode = QAccelerometer::User;
    else
        return fail(QStringLiteral("unknown mode '%1': combined, gravity or user").arg(modeName),
                    UsageError);
    const int orientation
        = parser.isSet(orientationOption) ? parser.value(orientationOption).toInt(&ok) : 0;
    // The remainder alone is not enough: -90 and 360 are multiples of 90 as well, and the range
    // test refuses them. 45 falls to the remainder.
    if (!ok || orientation % 90 != 0 || orientation < 0 || orientation > 270)
        return fail(QStringLiteral("--orientation takes 0, 90, 180 or 270"), UsageError);
    const int bufferSize
        = parser.isSet(bufferSizeOption) ? parser.value(bufferSizeOption).toInt(&ok) : 1;
    if (!ok || bufferSize < 1)
        return fail(QStringLiteral("--buffer-size takes a whole number of at least 1"), UsageError);

    QAccelerometer sensor;
    if (parser.isSet(identifierOption))
        sensor.setIdentifier(parser.value(identifierOption).toUtf8());
    if (!sensor.connectToBackend()) {
        // Tells two failures apart: no accelerometer backend is registered at all, or there are
        // some but none could be bound under this identifier.
        const QList<QByteArray> backends = QSensor::sensorsForType(accelerometerType());
        if (backends.isEmpty())
            return fail(QStringLiteral("no accelerometer backend: QT_ACCEL_FILEPATH must name the "
                                       "sample file, and the plugin must be in a sensors/ folder "
                                       "under QT_PLUGIN_PATH or Qt's plugin folder"),
                        NoBackend);
        QStringList names;
        for (const QByteArray &backend : backends)
            names.append(QString::fromUtf8(backend));
        return fail(
            QStringLiteral("no accelerometer backend named '%1'; there are: %2")
                .arg(QString::fromUtf8(sensor.identifier()), names.join(QStringLiteral(", "))),
            NoBackend);
    }

    // A rate of 0, given or by default, leaves the choice to the sensor. The check has to follow
    // connectToBackend(), as the backend supplies the ranges.
    if (rate != 0) {
        if (!offers(sensor.availableDataRates(), rate))
            return fail(QStringLiteral("%1 Hz is not offered by %2, which offers %3")
                            .arg(rate)
                            .arg(QString::fromUtf8(sensor.identifier()),
                                 rangesText(sensor.availableDataRates())),
                        RateNotOffered);
        sensor.setDataRate(rate);
    }

    // Said, not refused: another backend may apply them all the same.
    const auto use = [&](QSensor::Feature feature, const char *option) {
        if (!sensor.isFeatureSupported(feature))
            std::fprintf(stderr, "accel-monitor: %s does not say it supports %s\n",
                         sensor.identifier().constData(), option);
    };
    // Combined is the ordinary mode and needs no support from the backend, so nothing is said
    // about it.
    if (mode != QAccelerometer::Combined)
        use(QSensor::AccelerationMode, "--mode");
    sensor.setAccelerationMode(mode);
    if (parser.isSet(skipDuplicatesOption)) {
        use(QSensor::SkipDuplicates, "--skip-duplicates");
        sensor.setSkipDuplicates(true);
    }
    // A sensor takes readings one at a time by default, so a size of 1 needs neither a setting nor
    // a warning.
    if (bufferSize > 1) {
        use(QSensor::Buffering, "--buffer-size");
        sensor.setBufferSize(bufferSize);
    }
    if (parser.isSet(orientationOption)) {
        use(QSensor::AxesOrientation, "--orientation");
        // The angle set next counts only in this mode. The option's presence is tested, not its
        // value, so "--orientation 0" also selects the mode.
        sensor.setAxesOrientationMode(QSensor::UserOrientation);
        sensor.setUserOrientation(orientation);
    }

    // In a pipe or a file the gauge's cursor movements would be stray bytes among the data, so
    // plain lines in the chosen format are written there.
    const bool gauge = parser.isSet(gaugeOption) && isatty(STDOUT_FILENO);
    QFile output;
    // Opened on an existing FILE, the QFile does not own it: stdout stays open when output is
    // destroyed.
    output.open(stdout, QIODevice::WriteOnly);
    QTextStream out(&output);
    // Where nobody reads any more (a closed pipe, with SIGPIPE ignored), there is no point going
    // on.
    QString writeError;
    // Sends out what has been written so far, so that a reader at the other end of a pipe gets
    // each reading as it comes. On failure it keeps the reason in writeError, which silences the
    // reading handler, and asks the event loop to end. Outside the loop that request has no
    // effect, so callers there must look at the result or at writeError themselves.
    const auto flushed = [&] {
        out.flush();
        if (out.status() == QTextStream::Ok)
            return true;
        writeError = output.errorString();
        app.exit(WriteFailed);
        return false;
    };
    const ReadingFormatter formatter(format);
    GaugeView view(QString::fromUtf8(sensor.identifier()));
    // Not valid until its first start(), which lets the first frame be drawn without a wait.
    QElapsedTimer sinceFrame;
    ReadingStatistics statistics;

    // Written before the sensor starts, so that it comes ahead of all readings. No loop runs yet
    // that could end, hence the direct return.
    if (!gauge && !formatter.header().isEmpty()) {
        out << formatter.header() << '\n';
        if (!flushed())
            return fail(QStringLiteral("cannot write to standard output: %1").arg(writeError),
                        WriteFailed);
    }
    QString readingMethod;
    QObject::connect(&sensor, &QSensor::readingChanged, &app, [&] {
        // As the backend says, where it has several ways to read.
        const QString method = sensor.property(readingMethodProperty).toString();
        if (method != readingMethod) {
            readingMethod = method;
            std::fprintf(stderr, "accel-monitor: reading %s %s\n",
                         qgetenv("QT_ACCEL_FILEPATH").constData(), qPrintable(method));
        }
        // Readings can still arrive between a failed write and the end of the loop; they are
        // neither counted nor written.
        if (!writeError.isEmpty())
            return;
        const QAccelerometerReading *reading = sensor.reading();
        // Counts readings whose frame is not drawn as well, so the rate, the summary and --count
        // do not depend on how often the gauge is redrawn.
        statistics.add(reading->timestamp());
        if (gauge) {
            // A terminal redrawn more than 25 times a second only flickers.
            if (!sinceFrame.isValid() || sinceFrame.elapsed() >= 40) {
                out << view.frame(reading->x(), reading->y(), reading->z(),
                                  statistics.recentRate());
                // Restarted only when a frame is drawn. With readings 10 ms apart, those at 0, 40
                // and 80 ms are drawn and the ones between are skipped.
                sinceFrame.start();
            }
        } else {
            out << formatter.line(reading->timestamp(), reading->x(), reading->y(), reading->z())
                << '\n';
        }
        // flushed() stands first so that it runs for each reading, also where no count was given.
        if (flushed() && count > 0 && statistics.count() >= count)
            app.quit();
    });

    // The last error the sensor told of, 0 for none, read as an errno value below. It is connected
    // before start() so that an error raised during the start is caught.
    int startError = 0;
    QObject::connect(&sensor, &QSensor::sensorError, &app, [&](int error) { startError = error; });
    // Prints the reason and returns the exit status for main to return. It serves a start refused
    // at once and a failure found after the loop, and looks for the holders at the time it is
    // called.
    const auto startFailed = [&] {
        QString reason = startError != 0 ? QString::fromLocal8Bit(std::strerror(startError))
                                         : QStringLiteral("no reason given");
        // The kernel lets one program have a device's node: say which, where this user can see.
        if (startError == EBUSY) {
            const QByteArray path = qgetenv("QT_ACCEL_FILEPATH");
            QList<IioNodeHolder> found = iioNodeHolders(path);
            if (found.isEmpty())
                found = iioRecordHolders(path);
            QStringList holders;
            for (const IioNodeHolder &holder : std::as_const(found))
                holders.append(QString::fromLocal8Bit(holder.described()));
            if (!holders.isEmpty())
                reason += QStringLiteral(", in use by ") + holders.join(QStringLiteral(", "));
        }
        return fail(QStringLiteral("the sensor could not start: %1").arg(reason), StartFailed);
    };
    if (!sensor.start())
        return startFailed();
    // A backend may start and fail afterwards, the sensor then inactive: that is a failed start
    // too, whenever it comes. A sensor that stopped gives no more readings: nothing waits for
    // them.
    bool stoppedByError = false;
    bool stopped = false;
    const auto endIfStopped = [&] {
        // The order matters: stopped is set only once the sensor is found inactive. After that,
        // further signals for the same stop change nothing, so the first one decides between
        // failure and success.
        if (sensor.isActive() || std::exchange(stopped, true))
            return;
        stoppedByError = startError != 0;
        // Queued, because this can run before app.exec(), where a direct exit() would be lost. The
        // posted call waits for the loop and ends it in its first turn.
        QMetaObject::invokeMethod(
            &app, [&] { app.exit(stoppedByError ? StartFailed : Success); }, Qt::QueuedConnection);
    };
    // A backend tells of its stop after its error, and the framework may not emit
    // activeChanged for it: looked at once the error's turn is over.
    QObject::connect(&sensor, &QSensor::activeChanged, &app, endIfStopped);
    // Queued, so it runs after the direct handler above has stored the error and after the backend
    // has finished its own stop.
    QObject::connect(&sensor, &QSensor::sensorError, &app, endIfStopped, Qt::QueuedConnection);
    // The sensor may have gone inactive within start() already, before these connections were
    // made.
    endIfStopped();

    // A termination request ends the loop in the same way as --count and --duration, so the sensor
    // is still stopped and the summary printed.
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &app,
                     &QCoreApplication::quit);
    // 0 sets no timer. Otherwise the seconds are rounded to whole milliseconds: 0.5 gives 500.
    if (duration > 0)
        QTimer::singleShot(qRound(duration * 1000), &app, &QCoreApplication::quit);
    app.exec();
    // Stopped here, it is no failure, whatever a read told before.
    stopped = true;
    // Stopping makes the sensor inactive and can call endIfStopped. Had stopped not been set
    // first, an error the sensor had survived, still kept in startError, would turn an ordinary
    // end into a failed start.
    sensor.stop();
    // Readings that came before the failure still get their summary; a sensor that gave none has
    // only the error message.
    if (stoppedByError) {
        if (statistics.count() > 0)
            std::fputs(qPrintable(statistics.summary()), stderr);
        return startFailed();
    }

    // After a failed write there is no use in sending the cursor sequence. The flush here can
    // itself fail and set writeError, so the check for it has to come after this block.
    if (gauge && writeError.isEmpty()) {
        out << view.finish();
        flushed();
    }
    // Goes to standard error, which keeps the summary out of csv or json data on standard output.
    std::fputs(qPrintable(statistics.summary()), stderr);
    if (!writeError.isEmpty())
        return fail(QStringLiteral("cannot write to standard output: %1").arg(writeError),
                    WriteFailed);
    return Success;
}

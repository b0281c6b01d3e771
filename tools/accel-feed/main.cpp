// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// accel-feed: plays a simulated device into a sample file, so that applications using the
// accelerometer backend can be tried without hardware.

#include "motionpattern.h"
#include "samplefilewriter.h"
#include "samplelineformatter.h"
#include "shaping/mountmatrix.h"
#include "terminationwatcher.h"
#include "toolstart.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Fixes the second argument at 1 for this tool. The early exits in main return the result at once;
// a failure while playing stores it as the exit code instead.
int fail(const QString &message)
{
    // The leading :: is needed: in here this function's name hides the global one, and a call with
    // two arguments would not compile.
    return ::fail(message, 1);
}

} // namespace

// Checks every option before the writer is given the path, then plays from the event loop:
// writeSample writes a sample when one is due and sets the timer for the next, until the pattern
// ends, the duration is over, a write fails or termination is requested.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    startTool(QStringLiteral("accel-feed"),
              QStringLiteral(
                  "Writes simulated accelerometer samples into FILE, replacing the file with a new "
                  "one for "
                  "each sample (or, with --in-place, rewriting its first line as a driver would). "
                  "Point the backend at it: QT_ACCEL_FILEPATH=FILE QT_ACCEL_DATADIVISOR=<units>."),
              &parser);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The sample file."));
    const QCommandLineOption patternOption(
        QStringLiteral("pattern"),
        QStringLiteral("still (lying flat), upright, side (on its left edge), tilt or shake "
                       "(default still)."),
        QStringLiteral("name"), QStringLiteral("still"));
    const QCommandLineOption replayOption(
        QStringLiteral("replay"),
        QStringLiteral("Play the rows t_seconds,x,y,z (m/s²) of a CSV file."),
        QStringLiteral("csv"));
    const QCommandLineOption loopOption(QStringLiteral("loop"),
                                        QStringLiteral("Start the replay again at its end."));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Samples per second (default 100)."),
                                        QStringLiteral("hz"), QStringLiteral("100"));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
                                            QStringLiteral("Stop after this many seconds."),
                                            QStringLiteral("seconds"));
    const QCommandLineOption wrapOption(
        QStringLiteral("wrap"),
        QStringLiteral("parentheses, brackets or none (default parentheses)."),
        QStringLiteral("style"), QStringLiteral("parentheses"));
    const QCommandLineOption delimiterOption(QStringLiteral("delimiter"),
                                             QStringLiteral("Text between the fields (default ,)."),
                                             QStringLiteral("text"), QStringLiteral(","));
    const QCommandLineOption unitsOption(
        QStringLiteral("units"),
        QStringLiteral("Raw units per m/s², the divisor the backend uses (default 1000)."),
        QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption inPlaceOption(
        QStringLiteral("in-place"),
        QStringLiteral("Rewrite the file in place, as a driver's attribute changes; a reader can "
                       "then catch a line half-written."));
    const QCommandLineOption mountOption(
        QStringLiteral("mount-matrix"),
        QStringLiteral("Play a board whose chip is mounted so that this matrix turns its axes "
                       "into the device's (what QT_ACCEL_MOUNT_MATRIX must then say), e.g. "
                       "\"0, 1, 0; -1, 0, 0; 0, 0, 1\"."),
        QStringLiteral("rows"));
    parser.addOptions({ patternOption, replayOption, loopOption, rateOption, durationOption,
                        wrapOption, delimiterOption, unitsOption, inPlaceOption, mountOption });
    // Ends the program itself on an unknown option or a missing value, so the checks below only
    // have to judge the values.
    parser.process(app);

    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("name one sample file (see --help)"));
    const QString path = parser.positionalArguments().first();

    // Only the replay branch reads --loop, so on its own it would be silently ignored.
    if (parser.isSet(loopOption) && !parser.isSet(replayOption))
        return fail(QStringLiteral("--loop goes with --replay"));
    // With nothing between the fields their digits would run together: 1, 2 and 3 would read as
    // 123.
    if (parser.value(delimiterOption).isEmpty())
        return fail(QStringLiteral("--delimiter takes a text of one character or more"));

    // Empty only until the branches below have run: each one sets it or returns, so writeSample
    // may dereference it unchecked.
    std::optional<MotionPattern> pattern;
    // A replay takes precedence: the value of --pattern is then not even looked at.
    if (parser.isSet(replayOption)) {
        QFile csv(parser.value(replayOption));
        if (!csv.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1: %2").arg(csv.fileName(), csv.errorString()));
        QString error;
        // The file is closed at the end of this block, before playing starts, so the rows have to
        // be read by then.
        pattern = MotionPattern::replay(csv, parser.isSet(loopOption), &error);
        if (!pattern)
            return fail(QStringLiteral("%1: %2").arg(csv.fileName(), error));
    } else {
        const QString name = parser.value(patternOption);
        if (name == QLatin1String("still"))
            pattern = MotionPattern::still();
        else if (name == QLatin1String("upright"))
            pattern = MotionPattern::upright();
        else if (name == QLatin1String("side"))
            pattern = MotionPattern::side();
        else if (name == QLatin1String("tilt"))
            pattern = MotionPattern::tilt();
        else if (name == QLatin1String("shake"))
            pattern = MotionPattern::shake();
        else
            return fail(QStringLiteral("unknown pattern '%1': still, upright, side, tilt or shake")
                            .arg(name));
    }

    bool ok = false;
    const int rate = parser.value(rateOption).toInt(&ok);
    // The rate divides in the schedule below, so 0 must not pass. 1000 is one sample per
    // millisecond, the finest step of the timer's interval.
    if (!ok || rate < 1 || rate > 1000)
        return fail(QStringLiteral("--rate takes 1 to 1000 samples per second"));
    const int units = parser.value(unitsOption).toInt(&ok);
    if (!ok || units == 0)
        return fail(QStringLiteral("--units takes a whole number other than 0"));
    // Negative stands for no limit, which a user cannot enter. 0 is accepted and ends the run at
    // the first tick, before anything is written.
    double duration = -1;
    if (parser.isSet(durationOption)) {
        duration = parser.value(durationOption).toDouble(&ok);
        if (!ok || duration < 0)
            return fail(QStringLiteral("--duration takes a number of seconds"));
    }

    const QString wrap = parser.value(wrapOption);
    SampleLineFormatter::Wrapping wrapping;
    if (wrap == QLatin1String("parentheses"))
        wrapping = SampleLineFormatter::Wrapping::Parentheses;
    else if (wrap == QLatin1String("brackets"))
        wrapping = SampleLineFormatter::Wrapping::Brackets;
    else if (wrap == QLatin1String("none"))
        wrapping = SampleLineFormatter::Wrapping::None;
    else
        return fail(
            QStringLiteral("unknown wrapping '%1': parentheses, brackets or none").arg(wrap));
    const SampleLineFormatter formatter(wrapping, parser.value(delimiterOption), units);

    // The chip feels the device's acceleration through the inverse of its mounting.
    std::optional<MountMatrix> chipFromDevice;
    if (parser.isSet(mountOption)) {
        const std::optional<MountMatrix> mounting
            = MountMatrix::fromText(parser.value(mountOption));
        // Text that is no matrix and a matrix without an inverse both leave chipFromDevice empty,
        // so one check below covers both. For the matrix in the help text, device (0, 9.8, 0)
        // becomes (-9.8, 0, 0) at the chip, which the matrix turns back into (0, 9.8, 0).
        if (mounting)
            chipFromDevice = mounting->inverted();
        if (!chipFromDevice)
            return fail(QStringLiteral("--mount-matrix takes three rows of three numbers, an "
                                       "invertible matrix"));
    }

    SampleFileWriter writer(path,
                            parser.isSet(inPlaceOption) ? SampleFileWriter::Method::InPlace
                                                        : SampleFileWriter::Method::Replace);
    if (!writer.isReady())
        return fail(QStringLiteral("%1: %2").arg(path, writer.errorString()));

    // Set by writeSample, which runs inside the event loop and cannot return from main.
    int exitCode = 0;
    QElapsedTimer clock;
    // Also the index of the next sample, which is due at written / rate seconds.
    qint64 written = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // Each wait is worked out anew, so the timer must not repeat by itself.
    ticker.setSingleShot(true);
    // Each sample is due at its own time from the start, so that a rate whose period is no whole
    // number of milliseconds is kept on average.
    const auto writeSample = [&] {
        const double seconds = clock.nsecsElapsed() / 1e9;
        // The pattern is asked for the present moment, not for the time the sample was due, so a
        // late sample still shows the motion as it is now.
        const std::optional<AccelerationValues> acceleration = pattern->at(seconds);
        if (!acceleration || (duration >= 0 && seconds >= duration)) {
            app.quit();
            return;
        }
        // A tick that comes early writes nothing and only waits again. At 100 Hz the sample with
        // index 3 is due at 0.03 s; a tick at 0.0298 s sets another wait of 1 ms.
        if (seconds >= double(written) / rate) {
            AccelerationValues felt { acceleration->x, acceleration->y, acceleration->z };
            if (chipFromDevice)
                felt = chipFromDevice->applied(felt);
            if (!writer.write(formatter.format(felt.x, felt.y, felt.z))) {
                exitCode = fail(QStringLiteral("%1: %2").arg(path, writer.errorString()));
                app.quit();
                return;
            }
            // Counted only after a successful write, and before the wait is computed, which must
            // be for the following sample.
            ++written;
        }
        // Reads the clock again because writing took time. At 300 Hz samples are due at 0, 3.33,
        // 6.67 and 10 ms; with waits rounded up they go out at about 0, 4, 7 and 10 ms, so the
        // rounding does not add up.
        const double untilNextMs = (double(written) / rate - clock.nsecsElapsed() / 1e9) * 1000;
        // When behind, the wait is 0: overdue samples follow one per tick, and the event loop
        // still gets its turn to handle a termination request.
        ticker.start(std::max(0, int(std::ceil(untilNextMs))));
    };
    QObject::connect(&ticker, &QTimer::timeout, &app, writeSample);
    TerminationWatcher termination;
    // Quitting the loop, rather than the process, lets the closing summary still be printed.
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &app,
                     &QCoreApplication::quit);

    std::fprintf(stderr,
                 "accel-feed: writing to %s at %d Hz; read it with QT_ACCEL_DATADIVISOR=%d\n",
                 qPrintable(path), rate, units);
    // Must come before the first writeSample, which reads this clock.
    clock.start();
    // The first sample is written from within the event loop, because quit() has no effect before
    // exec() runs: a failed first write or a duration of 0 would otherwise not end the program.
    QTimer::singleShot(0, &app, writeSample);
    app.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "accel-feed: wrote %lld samples in %.2f s (%.1f Hz)\n",
                 static_cast<long long>(written), seconds, seconds > 0 ? written / seconds : 0.);
    return exitCode;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// accel-calibrate: finds the divisor and the mount matrix of a board by holding it still in one,
// two or three poses, reading it through the framework and the backend like any application.

#include "iio/device/iiodevice.h"
#include "mountingfit.h"
#include "posemeasurement.h"
#include "posesummary.h"
#include "qtcompat.h"
#include "shaping/mountmatrix.h"
#include "toolstart.h"

#include <QAccelerometer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Averages what an accelerometer reads in up to three still poses and works out the divisor and
// mount matrix that correct it, printed as environment settings. main() first sets this process's
// environment for plain values, then connects and starts the sensor. For each pose it prompts or
// waits for a change, lets Recorder run an event loop until the pose is measured or time runs out,
// and checks the summary. The sensor's signal calls Recorder::take() inside that loop, which works
// on state the waiting call has set. The means, in the order flat, upright, side, then go to
// problemWithPoses() and MountingFit.
enum ExitCode {
    // The help text in main() repeats these numbers, so the two must change together; 3 is not
    // used.
    Success = 0,
    UsageError = 1,
    NoBackend = 2,
    StartFailed = 4,
    PoseRejected = 5,
    TooFewReadings = 6
};

double length(const Vector &v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The industrial-I/O device that QT_ACCEL_FILEPATH names, by its folder, its node or a link to
// its node, as the backend takes it; or nothing.
std::optional<IioDevice> iioDevice()
{
    const IioDevice device = IioDevice::named(qgetenv("QT_ACCEL_FILEPATH"));
    return device.isAccelerometer() ? std::optional<IioDevice>(device) : std::nullopt;
}

// Whether each axis of the device has a scale, so that its readings are in m/s².
bool statesScale(const IioDevice &device)
{
    // One axis without a scale is enough to treat the whole device as raw: a mix of m/s² and
    // counts would have no common length of gravity to fit.
    for (int axis = 0; axis < 3; ++axis) {
        if (device.scale(axis).isEmpty())
            return false;
    }
    return true;
}

// Fixed widths, so that the results of several poses line up: 9.80665 takes ten characters, six of
// them spaces. Where the text goes into a sentence, the caller strips the padding with
// simplified().
QString vectorText(const Vector &v)
{
    return QString::asprintf("%10.2f %10.2f %10.2f", v[0], v[1], v[2]);
}

// What the user is asked to do for a pose, and told when it goes wrong.
struct Pose
{
    // What --pose takes, and the label of the pose in the results. The other texts are parts of
    // sentences and must fit them: `next` follows "now", and `measured` stands before "measured"
    // and between "while" and "was measured".
    QString name;
    QString held; // "lying flat, screen up"
    QString next; // "lay it flat, screen up"
    QString measured; // "lying flat"
    QString again; // "lay it flat again"
};

// In the order they are measured.
const std::vector<Pose> &allPoses()
{
    // The order is relied on elsewhere: main() finds a pose by its index, and the fit takes the
    // means by position. The list lives until the program ends, so pointers to its poses stay
    // valid.
    static const std::vector<Pose> poses {
        { QStringLiteral("flat"), QStringLiteral("lying flat, screen up"),
          QStringLiteral("lay it flat, screen up"), QStringLiteral("lying flat"),
          QStringLiteral("lay it flat again") },
        { QStringLiteral("upright"),
          QStringLiteral("standing on its bottom edge, screen towards you"),
          QStringLiteral("stand it on its bottom edge, screen towards you"),
          QStringLiteral("standing upright"), QStringLiteral("stand it upright again") },
        { QStringLiteral("side"), QStringLiteral("standing on its left edge, screen towards you"),
          QStringLiteral("stand it on its left edge, screen towards you"),
          QStringLiteral("standing on its side"), QStringLiteral("stand it on its side again") },
    };
    return poses;
}

// Collects the sensor's readings while the event loop runs.
class Recorder
{
public:
    explicit Recorder(QAccelerometer &sensor)
        : m_sensor(sensor)
    {
        // The connection keeps this object's address, so the recorder must stay in place for as
        // long as an event loop may deliver readings.
        QObject::connect(&sensor, &QSensor::readingChanged, [this] { take(); });
    }

    // Until the pose is measured: the measured pose. After `limit` seconds, the last window's
    // readings, however they spread. Says what the user must do as the measurement goes.
    PoseSummary measure(const Pose &pose, double seconds, double limit)
    {
        // Set before the loop runs, because take() puts both into its messages.
        m_pose = &pose;
        m_seconds = seconds;
        // A new measurement for every pose, so nothing of the last one counts. The window is in
        // microseconds like the readings' timestamps: 3 s become 3000000.
        m_measurement.emplace(quint64(seconds * 1e6));
        // Whether time ran out is not passed on; the caller sees it in the summary, by its count
        // of readings and by isStill().
        run(limit);
        const PoseSummary measured = m_measurement->pose();
        // From here take() has no measurement to feed, so readings that arrive while awaiting the
        // next change are not counted into this pose.
        m_measurement.reset();
        return measured;
    }

    // Until the readings leave `from` by a good part of gravity; false after `seconds`.
    bool awaitChange(const Vector &from, double seconds)
    {
        m_from = from;
        m_awaitingChange = true;
        // run() is true when the time ran out, so the change came when it is false.
        const bool changed = !run(seconds);
        // Cleared, or the first reading far from the old pose would end the next measurement.
        m_awaitingChange = false;
        return changed;
    }

private:
    void take()
    {
        const QAccelerometerReading *reading = m_sensor.reading();
        const Vector sample { reading->x(), reading->y(), reading->z() };
        const quint64 now = reading->timestamp();
        // A share of gravity, so it works for raw counts and m/s² alike. From 9.81 lying flat the
        // reading must move by more than 2.94, which is a turn of about 17 degrees when gravity's
        // length stays the same.
        if (m_awaitingChange
            && length({ sample[0] - m_from[0], sample[1] - m_from[1], sample[2] - m_from[2] })
                > 0.3 * length(m_from))
            m_loop.quit();
        // While a change is awaited there is no measurement, so the reading's work ends here.
        if (!m_measurement)
            return;
        switch (m_measurement->take(now, sample)) {
        case PoseMeasurement::Event::None:
            break;
        case PoseMeasurement::Event::Moving:
            say(QStringLiteral("waiting for the device to be held still, %1").arg(m_pose->held));
            break;
        case PoseMeasurement::Event::Measuring:
            say(QStringLiteral("measuring the device %1: hold it still for %2 s")
                    .arg(m_pose->held)
                    .arg(m_seconds));
            break;
        // The measurement goes on after this and starts again once the device is back in its pose;
        // the loop keeps running under the same time limit.
        case PoseMeasurement::Event::TurnedAway:
            say(QStringLiteral("the device turned by %1 degrees while %2 was measured: %3")
                    .arg(std::lround(m_measurement->turnedDegrees()))
                    .arg(m_pose->measured, m_pose->again));
            break;
        // The one event that ends the loop. After the others it runs on until this comes or the
        // timer fires.
        case PoseMeasurement::Event::Measured:
            m_loop.quit();
            break;
        }
    }

    // True when the time ran out. The timer goes with the call: one still pending from a wait
    // that ended early must not end a later one.
    bool run(double seconds)
    {
        QTimer timeout;
        timeout.setSingleShot(true);
        bool timedOut = false;
        // When a reading ends the loop first, this does not run and timedOut stays false.
        QObject::connect(&timeout, &QTimer::timeout, &m_loop, [&] {
            timedOut = true;
            m_loop.quit();
        });
        // The longest wait main() accepts, 3600 s, is 3600000 ms and fits an int.
        timeout.start(int(seconds * 1000));
        m_loop.exec();
        return timedOut;
    }

    QAccelerometer &m_sensor;
    QEventLoop m_loop;
    // Set only inside awaitChange(), as m_measurement is only inside measure(), so a reading
    // serves one of the two at a time.
    bool m_awaitingChange = false;
    Vector m_from { 0, 0, 0 };
    // Not owned: it points at the pose given to measure(), which must last as long as the
    // measurement.
    const Pose *m_pose = nullptr;
    double m_seconds = 0;
    std::optional<PoseMeasurement> m_measurement;
};

} // namespace

int main(int argc, char *argv[])
{
    // The plain values, whatever this shell's environment says: a line file's negated raw
    // values, an industrial-I/O device's scaled ones without its own matrix.
    qputenv("QT_ACCEL_DATADIVISOR", "1");
    // The environment is settled before the sensor object exists, so that whatever reads it at
    // connecting or starting finds these values.
    const std::optional<IioDevice> device = iioDevice();
    if (device)
        qputenv("QT_ACCEL_MOUNT_MATRIX", "1, 0, 0; 0, 1, 0; 0, 0, 1");
    else
        qunsetenv("QT_ACCEL_MOUNT_MATRIX");
    // Decides the units of all that follows: m/s², where gravity checks the device's scale, or raw
    // counts, where a divisor must be found.
    const bool inMetres = device && statesScale(*device);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    startTool(
        QStringLiteral("accel-calibrate"),
        QStringLiteral(
            "Finds QT_ACCEL_DATADIVISOR and QT_ACCEL_MOUNT_MATRIX for a board: hold the device "
            "still lying flat, screen up, then standing on its bottom edge, screen towards you, "
            "and with --pose side standing on its left edge, screen towards you, which tells a "
            "mirrored axis. On a terminal it asks for each pose; otherwise, or with --pose, it "
            "measures at once and waits for the device to change pose between them. For an "
            "industrial-I/O device it measures in m/s² and checks the device's scale and mount "
            "matrix.\n"
            "Exit status: 0 done, 1 usage, 2 no accelerometer backend, 4 the sensor could not "
            "start, 5 the device moved during a pose or the poses do not fit, 6 too few "
            "readings."),
        &parser);
    const QCommandLineOption poseOption(
        QStringLiteral("pose"),
        QStringLiteral("flat, then optionally upright, then optionally side (give the option "
                       "once for each)."),
        QStringLiteral("pose"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("How long each pose is averaged "
                                                          "(default 3)."),
                                           QStringLiteral("seconds"), QStringLiteral("3"));
    const QCommandLineOption identifierOption(
        QStringLiteral("identifier"),
        QStringLiteral("Backend to bind (default linuxsys.accelerometer)."), QStringLiteral("id"),
        QStringLiteral("linuxsys.accelerometer"));
    const QCommandLineOption waitOption(
        QStringLiteral("wait"),
        QStringLiteral("How long to wait for each pose to come, and to be held still (default "
                       "60)."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOptions({ poseOption, secondsOption, identifierOption, waitOption });
    // Ends the program itself for --help or an unknown option; the latter with status 1, the same
    // as UsageError.
    parser.process(app);

    QStringList poses = parser.values(poseOption);
    // Worked out before the default poses are filled in, which would make the list look as if
    // --pose had been given.
    const bool prompts = poses.isEmpty() && isatty(STDIN_FILENO);
    if (poses.isEmpty())
        poses = QStringList { QStringLiteral("flat"), QStringLiteral("upright") };
    QStringList poseNames;
    for (const Pose &pose : allPoses())
        poseNames.append(pose.name);
    // The poses must be the first ones of the list, in order: flat with side is compared with flat
    // and upright and refused, and so is flat given twice. This also keeps every index into
    // allPoses() within range.
    if (poses != poseNames.mid(0, poses.size()))
        return fail(QStringLiteral("--pose takes flat, then optionally upright, then optionally "
                                   "side"),
                    UsageError);
    bool ok = false;
    const double seconds = parser.value(secondsOption).toDouble(&ok);
    if (!ok || !(seconds >= 0.2 && seconds <= 600))
        return fail(QStringLiteral("--seconds takes 0.2 to 600"), UsageError);
    const double wait = parser.value(waitOption).toDouble(&ok);
    // A wait shorter than the window could not hold one whole measurement. As its default is 60,
    // --seconds 100 needs a longer --wait with it.
    if (!ok || !(wait >= seconds && wait <= 3600))
        return fail(QStringLiteral("--wait takes from --seconds to 3600"), UsageError);

    QAccelerometer sensor;
    sensor.setIdentifier(parser.value(identifierOption).toUtf8());
    if (!sensor.connectToBackend())
        return fail(QStringLiteral("no accelerometer backend named '%1': QT_ACCEL_FILEPATH must "
                                   "name the sample file")
                        .arg(parser.value(identifierOption)),
                    NoBackend);
    int startError = 0;
    // Connected before start(), so that an error reported during the start is kept for the
    // message. The number is read as an errno.
    QObject::connect(&sensor, &QSensor::sensorError, [&](int error) { startError = error; });
    if (!sensor.start())
        return fail(QStringLiteral("the sensor could not start: %1")
                        .arg(startError != 0 ? QString::fromLocal8Bit(std::strerror(startError))
                                             : QStringLiteral("no reason given")),
                    StartFailed);
    Recorder recorder(sensor);

    std::vector<PoseSummary> measured;
    for (int index = 0; index < poses.size(); ++index) {
        // The index fits both lists, since the poses asked for are the first ones of allPoses().
        const Pose &asked = allPoses()[size_t(index)];
        const QString &description = asked.held;
        if (prompts) {
            std::printf("Hold the device still, %s, and press Enter.", qPrintable(description));
            // The prompt has no line feed, so it could stay in the buffer while the program
            // already waits for the answer.
            std::fflush(stdout);
            char answer[256];
            if (!std::fgets(answer, sizeof answer, stdin))
                return fail(QStringLiteral("no answer"), UsageError);
        } else if (index > 0) {
            std::fprintf(stderr, "accel-calibrate: waiting for the device to stand %s\n",
                         index == 1 ? "upright" : "on its side");
            // The last element is the pose before this one, stored at the end of the previous
            // pass. The first pose has none to leave and is measured at once.
            if (!recorder.awaitChange(measured.back().mean, wait))
                return fail(
                    QStringLiteral("the device did not leave the last pose within %1 s").arg(wait),
                    PoseRejected);
        }
        const PoseSummary pose = recorder.measure(asked, seconds, wait);
        // Checked first, as the mean and spread of a handful of readings say little. It also
        // catches a sensor that started but delivers nothing.
        if (pose.count < 5)
            return fail(QStringLiteral("only %1 readings in %2 s").arg(pose.count).arg(seconds),
                        TooFewReadings);
        // Negated, so that a mean that is not a number is refused along with a length of zero.
        if (!(length(pose.mean) > 0))
            return fail(QStringLiteral("the device reads no gravity %1: %2; is the chip "
                                       "powered, and the right file named?")
                            .arg(description, vectorText(pose.mean).simplified()),
                        PoseRejected);
        // After a timeout measure() returns whatever the last window held, and here is where a
        // pose that never came to rest is turned down.
        if (!pose.isStill())
            return fail(QStringLiteral("the device was not held still %1 within %2 s: its "
                                       "readings spread %3 % of gravity (at most %4 % and two "
                                       "counts of the chip); hold it still and try again")
                            .arg(description)
                            .arg(wait)
                            .arg(pose.spread() * 100, 0, 'f', 1)
                            .arg(PoseSummary::maxSpread * 100, 0, 'f', 0),
                        PoseRejected);
        measured.push_back(pose);
        std::printf("%-8s reads %s   noise %s   (%d readings)\n",
                    qPrintable(asked.name + QLatin1Char(':')), qPrintable(vectorText(pose.mean)),
                    qPrintable(vectorText(pose.noise)), pose.count);
        // Shows the result at once even through a pipe, in step with the messages that ask for the
        // next pose.
        std::fflush(stdout);
        say(asked.measured
            + (index + 1 < poses.size()
                   ? QStringLiteral(" measured; now ") + allPoses()[size_t(index + 1)].next
                   : QStringLiteral(" measured; the device may be moved")));
    }
    sensor.stop();

    // A pose that was not asked for becomes no value, which tells the check and the fit how much
    // they have to go on. The first pose is always there: the loop runs at least once, and a pass
    // either stores its pose or leaves main().
    const auto poseMean = [&](int index) {
        return int(measured.size()) > index ? std::optional<Vector>(measured[size_t(index)].mean)
                                            : std::nullopt;
    };
    // Poses that contradict each other are refused before the fit, so no settings are printed from
    // them.
    if (const std::optional<QString> problem
        = problemWithPoses(measured.front().mean, poseMean(1), poseMean(2)))
        return fail(*problem, PoseRejected);
    const MountingFit fit(measured.front().mean, poseMean(1), poseMean(2),
                          inMetres ? MountingFit::Units::MetresPerSecondSquared
                                   : MountingFit::Units::Raw);
    // In m/s² the percentage is of standard gravity: 98.5 prints as 9.660 m/s². For raw readings
    // the same number divided by 100 is the units per m/s², so 250 means 2.50, which would round
    // to a divisor of 3.
    if (inMetres) {
        std::printf("gravity: %.3f m/s², %.1f %% of 9.80665 (a check of the device's scale)\n",
                    fit.gravityPercent() / 100 * standardGravity, fit.gravityPercent());
    } else if (fit.isScaleInMatrix()) {
        std::printf("divisor: 1, and the scale in the matrix: %.2f units per m/s² are no whole "
                    "number (%d would leave %.1f %%)\n",
                    fit.gravityPercent() / 100, int(std::lround(fit.gravityPercent() / 100)),
                    fit.roundingErrorPercent());
    } else {
        std::printf("divisor: %d (rounding to a whole number leaves %.2f %%)\n", fit.divisor(),
                    fit.roundingErrorPercent());
    }
    // One pose gives the direction of gravity, which fixes a single row; the upright pose is
    // needed for the other two.
    if (fit.isComplete()) {
        std::printf("mount matrix: %s (%.1f degrees from the nearest right-angle mounting%s)%s\n",
                    qPrintable(fit.matrixText()), fit.degreesFromRightAngles(),
                    fit.isSnapped() ? ", taken for it" : "",
                    fit.isMirrored() ? "; mirrored: an axis is flipped, determinant -1" : "");
        // The tool cannot tell a board really mirrored from a side pose on the wrong edge.
        if (fit.isMirrored())
            std::fprintf(stderr,
                         "accel-calibrate: warning: the matrix is mirrored, and real "
                         "boards rarely are: check that the side pose stood on the "
                         "device's left edge, screen towards you\n");
    } else {
        std::printf("mount matrix, third row: %s (the upright pose fixes the other two: run again "
                    "with --pose flat --pose upright)\n",
                    qPrintable(fit.matrixText()));
    }
    if (device && fit.isComplete()) {
        const QByteArray name = device->mountMatrix();
        const QString own = name.isEmpty() ? QString() : QString::fromUtf8(device->text(name));
        // Text that cannot be read as a matrix gives no value, and is then reported as differing.
        const std::optional<MountMatrix> matrix
            = own.isEmpty() ? std::nullopt : MountMatrix::fromText(own);
        bool agrees = matrix.has_value();
        // `agrees` in the condition keeps at() from being called without a matrix, and ends the
        // loop at the first row that differs. The tolerance is for each entry: a 0 measured as
        // 0.015 agrees, one measured as 0.03 does not.
        for (int row = 0; agrees && row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                agrees = agrees && std::fabs(matrix->at(row, column) - fit.at(row, column)) < 0.02;
        }
        if (own.isEmpty())
            std::printf("the device states no mount matrix of its own\n");
        else
            std::printf("the device's own %s (%s) %s\n", name.constData(), qPrintable(own),
                        agrees ? "agrees with the measured one"
                               : "differs from the measured one: the line below replaces it");
    }
    std::printf("\n");
    // Readings already in m/s² need no divisor, so the line is left out for such a device.
    if (!inMetres)
        std::printf("QT_ACCEL_DATADIVISOR=%d\n", fit.divisor());
    // A single row is no usable matrix, so an incomplete fit prints no setting for it. The quotes
    // keep a shell from splitting the value at its spaces and semicolons.
    if (fit.isComplete())
        std::printf("QT_ACCEL_MOUNT_MATRIX=\"%s\"\n", qPrintable(fit.matrixText()));
    return Success;
}

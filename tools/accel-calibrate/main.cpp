// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// accel-calibrate: finds the divisor and the mount matrix of a board by holding it still in one,
// two or three poses, reading it through the framework and the backend like any application.

#include "deviceattribute.h"
#include "mountingfit.h"
#include "mountmatrix.h"
#include "projectversion.h"
#include "qtcompat.h"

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

enum ExitCode {
    Success = 0,
    UsageError = 1,
    NoBackend = 2,
    StartFailed = 4,
    PoseRejected = 5,
    TooFewReadings = 6
};

// A pose whose readings spread more than this, in parts of gravity, was not held still.
constexpr double maxSpread = 0.02;

int fail(const QString &message, int exitCode)
{
    std::fprintf(stderr, "accel-calibrate: %s\n", qPrintable(message));
    return exitCode;
}

double length(const Vector &v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

struct Pose
{
    Vector mean { 0, 0, 0 };
    Vector noise { 0, 0, 0 };
    // The smallest step between two readings of an axis: the chip's resolution, as far as seen;
    // and the largest reading less the smallest.
    Vector step { 0, 0, 0 };
    Vector range { 0, 0, 0 };
    int count = 0;
};

Pose summarised(const std::vector<Vector> &samples)
{
    Pose pose;
    pose.count = int(samples.size());
    for (const Vector &sample : samples) {
        for (int axis = 0; axis < 3; ++axis)
            pose.mean[axis] += sample[axis] / pose.count;
    }
    for (const Vector &sample : samples) {
        for (int axis = 0; axis < 3; ++axis)
            pose.noise[axis] += std::pow(sample[axis] - pose.mean[axis], 2) / pose.count;
    }
    for (double &noise : pose.noise)
        noise = std::sqrt(noise);
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<double> values;
        for (const Vector &sample : samples)
            values.push_back(sample[axis]);
        std::sort(values.begin(), values.end());
        if (!values.empty())
            pose.range[axis] = values.back() - values.front();
        for (size_t i = 1; i < values.size(); ++i) {
            const double step = values[i] - values[i - 1];
            if (step > 0 && (pose.step[axis] == 0 || step < pose.step[axis]))
                pose.step[axis] = step;
        }
    }
    return pose;
}

// Held still: no axis spreads more than a part of gravity, unless it only flickers between two
// neighbouring counts of a coarse chip (one count of a 6-bit chip is 5 % of gravity).
bool isStill(const Pose &pose, double *spread)
{
    const double gravity = length(pose.mean);
    *spread = *std::max_element(pose.noise.begin(), pose.noise.end()) / gravity;
    for (int axis = 0; axis < 3; ++axis) {
        const bool flickers
            = pose.range[axis] <= pose.step[axis] && pose.step[axis] <= 0.1 * gravity;
        if (!(pose.noise[axis] <= maxSpread * gravity || flickers))
            return false;
    }
    return true;
}

// The industrial-I/O device's folder that QT_ACCEL_FILEPATH names, or nothing.
std::optional<QString> iioDeviceFolder()
{
    const QString path = QFile::decodeName(qgetenv("QT_ACCEL_FILEPATH"));
    for (const char axis : { 'x', 'y', 'z' }) {
        if (!QFile::exists(path + QStringLiteral("/in_accel_%1_raw").arg(axis)))
            return std::nullopt;
    }
    return path;
}

// Whether each axis of the device has a scale, so that its readings are in m/s².
bool statesScale(const QString &folder)
{
    for (const char axis : { 'x', 'y', 'z' }) {
        if (!firstDeviceAttribute(folder,
                                  { QStringLiteral("in_accel_%1_scale").arg(axis),
                                    QStringLiteral("in_accel_scale"), QStringLiteral("scale") }))
            return false;
    }
    return true;
}

QString vectorText(const Vector &v)
{
    return QString::asprintf("%10.2f %10.2f %10.2f", v[0], v[1], v[2]);
}

// Collects the sensor's readings while the event loop runs.
class Recorder
{
public:
    explicit Recorder(QAccelerometer &sensor)
        : m_sensor(sensor)
    {
        QObject::connect(&sensor, &QSensor::readingChanged, [this] {
            const QAccelerometerReading *reading = m_sensor.reading();
            const Vector sample { reading->x(), reading->y(), reading->z() };
            if (m_recording)
                m_samples.push_back(sample);
            if (m_awaitingChange
                && length({ sample[0] - m_from[0], sample[1] - m_from[1], sample[2] - m_from[2] })
                    > 0.3 * length(m_from))
                m_loop.quit();
        });
    }

    std::vector<Vector> record(double seconds)
    {
        m_samples.clear();
        m_recording = true;
        run(seconds);
        m_recording = false;
        return m_samples;
    }

    // Until the readings leave `from` by a good part of gravity; false after `seconds`.
    bool awaitChange(const Vector &from, double seconds)
    {
        m_from = from;
        m_awaitingChange = true;
        const bool changed = !run(seconds);
        m_awaitingChange = false;
        return changed;
    }

    void pause(double seconds) { run(seconds); }

private:
    // True when the time ran out. The timer goes with the call: one still pending from a wait
    // that ended early must not end a later one.
    bool run(double seconds)
    {
        QTimer timeout;
        timeout.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&timeout, &QTimer::timeout, &m_loop, [&] {
            timedOut = true;
            m_loop.quit();
        });
        timeout.start(int(seconds * 1000));
        m_loop.exec();
        return timedOut;
    }

    QAccelerometer &m_sensor;
    QEventLoop m_loop;
    std::vector<Vector> m_samples;
    bool m_recording = false;
    bool m_awaitingChange = false;
    Vector m_from { 0, 0, 0 };
};

} // namespace

int main(int argc, char *argv[])
{
    // The plain values, whatever this shell's environment says: a line file's negated raw
    // values, an industrial-I/O device's scaled ones without its own matrix.
    qputenv("QT_ACCEL_DATADIVISOR", "1");
    const std::optional<QString> device = iioDeviceFolder();
    if (device)
        qputenv("QT_ACCEL_MOUNT_MATRIX", "1, 0, 0; 0, 1, 0; 0, 0, 1");
    else
        qunsetenv("QT_ACCEL_MOUNT_MATRIX");
    const bool inMetres = device && statesScale(*device);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("accel-calibrate"));
    QCoreApplication::setApplicationVersion(QLatin1String(projectVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Finds QT_ACCEL_DATADIVISOR and QT_ACCEL_MOUNT_MATRIX for a board: hold the device still\n"
        "lying flat, screen up, then standing on its bottom edge, screen towards you, and with\n"
        "--pose side standing on its left edge, screen towards you, which tells a mirrored axis.\n"
        "On a terminal it asks for each pose; otherwise, or with --pose, it measures at once and\n"
        "waits for the device to change pose between them. For an industrial-I/O device it\n"
        "measures in m/s² and checks the device's scale and mount matrix.\n"
        "Exit status: 0 done, 1 usage, 2 no accelerometer backend, 4 the sensor could not start,\n"
        "5 the device moved during a pose or the poses do not fit, 6 too few readings."));
    parser.addHelpOption();
    parser.addVersionOption();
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
    parser.addOptions({ poseOption, secondsOption, identifierOption });
    parser.process(app);

    QStringList poses = parser.values(poseOption);
    const bool prompts = poses.isEmpty() && isatty(STDIN_FILENO);
    if (poses.isEmpty())
        poses = QStringList { QStringLiteral("flat"), QStringLiteral("upright") };
    const QStringList allPoses { QStringLiteral("flat"), QStringLiteral("upright"),
                                 QStringLiteral("side") };
    if (poses != allPoses.mid(0, poses.size()))
        return fail(QStringLiteral("--pose takes flat, then optionally upright, then optionally "
                                   "side"),
                    UsageError);
    bool ok = false;
    const double seconds = parser.value(secondsOption).toDouble(&ok);
    if (!ok || !(seconds >= 0.2 && seconds <= 600))
        return fail(QStringLiteral("--seconds takes 0.2 to 600"), UsageError);

    QAccelerometer sensor;
    sensor.setIdentifier(parser.value(identifierOption).toUtf8());
    if (!sensor.connectToBackend())
        return fail(QStringLiteral("no accelerometer backend named '%1': QT_ACCEL_FILEPATH must "
                                   "name the sample file")
                        .arg(parser.value(identifierOption)),
                    NoBackend);
    int startError = 0;
    QObject::connect(&sensor, &QSensor::sensorError, [&](int error) { startError = error; });
    if (!sensor.start())
        return fail(QStringLiteral("the sensor could not start: %1")
                        .arg(startError != 0 ? QString::fromLocal8Bit(std::strerror(startError))
                                             : QStringLiteral("no reason given")),
                    StartFailed);
    Recorder recorder(sensor);

    std::vector<Pose> measured;
    for (const QString &name : poses) {
        const bool flat = name == QLatin1String("flat");
        const QString description = flat ? QStringLiteral("lying flat, screen up")
            : name == QLatin1String("upright")
            ? QStringLiteral("standing on its bottom edge, screen towards you")
            : QStringLiteral("standing on its left edge, screen towards you");
        if (prompts) {
            std::printf("Hold the device still, %s, and press Enter.", qPrintable(description));
            std::fflush(stdout);
            char answer[256];
            if (!std::fgets(answer, sizeof answer, stdin))
                return fail(QStringLiteral("no answer"), UsageError);
        } else if (!flat) {
            std::fprintf(stderr, "accel-calibrate: waiting for the device to stand %s\n",
                         name == QLatin1String("upright") ? "upright" : "on its side");
            if (!recorder.awaitChange(measured.back().mean, 60))
                return fail(QStringLiteral("the device did not leave the last pose within a "
                                           "minute"),
                            PoseRejected);
            recorder.pause(0.5); // let it settle
        }
        const Pose pose = summarised(recorder.record(seconds));
        if (pose.count < 5)
            return fail(QStringLiteral("only %1 readings in %2 s").arg(pose.count).arg(seconds),
                        TooFewReadings);
        if (!(length(pose.mean) > 0))
            return fail(QStringLiteral("the device reads no gravity %1: %2; is the chip "
                                       "powered, and the right file named?")
                            .arg(description, vectorText(pose.mean).simplified()),
                        PoseRejected);
        double spread = 0;
        if (!isStill(pose, &spread))
            return fail(QStringLiteral("the device moved while %1: its readings spread %2 % of "
                                       "gravity (at most %3 %); hold it still and try again")
                            .arg(description)
                            .arg(spread * 100, 0, 'f', 1)
                            .arg(maxSpread * 100, 0, 'f', 0),
                        PoseRejected);
        measured.push_back(pose);
        std::printf("%-8s reads %s   noise %s   (%d readings)\n",
                    qPrintable(name + QLatin1Char(':')), qPrintable(vectorText(pose.mean)),
                    qPrintable(vectorText(pose.noise)), pose.count);
    }
    sensor.stop();

    const auto poseMean = [&](int index) {
        return int(measured.size()) > index ? std::optional<Vector>(measured[size_t(index)].mean)
                                            : std::nullopt;
    };
    if (const std::optional<QString> problem
        = problemWithPoses(measured.front().mean, poseMean(1), poseMean(2)))
        return fail(*problem, PoseRejected);
    const MountingFit fit(measured.front().mean, poseMean(1), poseMean(2),
                          inMetres ? MountingFit::Units::MetresPerSecondSquared
                                   : MountingFit::Units::Raw);
    if (inMetres) {
        std::printf("gravity: %.3f m/s², %.1f %% of 9.80665 (a check of the device's scale)\n",
                    fit.gravityPercent() / 100 * MountingFit::standardGravity,
                    fit.gravityPercent());
    } else if (fit.isScaleInMatrix()) {
        std::printf("divisor: 1, and the scale in the matrix: %.2f units per m/s² are no whole "
                    "number (%d would leave %.1f %%)\n",
                    fit.gravityPercent() / 100, int(std::lround(fit.gravityPercent() / 100)),
                    fit.roundingErrorPercent());
    } else {
        std::printf("divisor: %d (rounding to a whole number leaves %.2f %%)\n", fit.divisor(),
                    fit.roundingErrorPercent());
    }
    if (fit.isComplete()) {
        std::printf("mount matrix: %s (%.1f degrees from the nearest right-angle mounting%s)%s\n",
                    qPrintable(fit.matrixText()), fit.degreesFromRightAngles(),
                    fit.isSnapped() ? ", taken for it" : "",
                    fit.isMirrored() ? "; mirrored: an axis is flipped, determinant -1" : "");
    } else {
        std::printf("mount matrix, third row: %s (the upright pose fixes the other two: run again "
                    "with --pose flat --pose upright)\n",
                    qPrintable(fit.matrixText()));
    }
    if (device && fit.isComplete()) {
        const auto own = firstDeviceAttribute(*device,
                                              { QStringLiteral("in_accel_mount_matrix"),
                                                QStringLiteral("mount_matrix"),
                                                QStringLiteral("in_mount_matrix") });
        const std::optional<MountMatrix> matrix
            = own ? MountMatrix::fromText(own->text) : std::nullopt;
        bool agrees = matrix.has_value();
        for (int row = 0; agrees && row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                agrees = agrees && std::fabs(matrix->at(row, column) - fit.at(row, column)) < 0.02;
        }
        if (!own)
            std::printf("the device states no mount matrix of its own\n");
        else
            std::printf("the device's own %s (%s) %s\n", qPrintable(own->name),
                        qPrintable(own->text),
                        agrees ? "agrees with the measured one"
                               : "differs from the measured one: the line below replaces it");
    }
    std::printf("\n");
    if (!inMetres)
        std::printf("QT_ACCEL_DATADIVISOR=%d\n", fit.divisor());
    if (fit.isComplete())
        std::printf("QT_ACCEL_MOUNT_MATRIX=\"%s\"\n", qPrintable(fit.matrixText()));
    return Success;
}

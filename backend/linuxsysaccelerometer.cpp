// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linuxsysaccelerometer.h"

#include "scheduling/readscheduler.h"
#include "values/datarate.h"
#include "watching/screenorientationwatcher.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

const char *const LinuxSysAccelerometer::backendIdentifier = "linuxsys.accelerometer";

// A child of its sensor, so that it moves along when the sensor is moved to another thread.
LinuxSysAccelerometer::LinuxSysAccelerometer(QSensor *sensor)
    : QSensorBackend(sensor, sensor)
    , m_configuration(BackendConfiguration::fromEnvironment())
    , m_pipeline(m_configuration.mountMatrix)
    , m_accelerometer(qobject_cast<QAccelerometer *>(sensor))
    , m_scheduler(
          new ReadScheduler(this, [this](const Acquisition &acquisition) { use(acquisition); }))
{
    setReading<QAccelerometerReading>(&m_accelReading);
    addDataRate(1, 100);
    // The device's own where its channel type says; else what any accelerometer here gives.
    if (const std::optional<IioOutputRange> range = m_configuration.outputRange())
        addOutputRange(range->minimum, range->maximum, range->accuracy);
    else
        addOutputRange(-advertisedRange, advertisedRange, advertisedAccuracy);
    setDescription(m_configuration.description());

    m_burstsPossible = m_configuration.canDeliverBursts();
    if (m_burstsPossible) {
        sensor->setMaxBufferSize(maxBurstSize);
        sensor->setEfficientBufferSize(efficientBurstSize);
    }

    connect(sensor, &QSensor::dataRateChanged, this, [this] { takeDataRate(); });
    const auto take = [this] { takeSettings(); };
    connect(sensor, &QSensor::skipDuplicatesChanged, this, take);
    connect(sensor, &QSensor::axesOrientationModeChanged, this, take);
    connect(sensor, &QSensor::userOrientationChanged, this, take);
    if (m_accelerometer)
        connect(m_accelerometer, &QAccelerometer::accelerationModeChanged, this, take);
    takeSettings();
}

// The reads end, and the device is put back, while everything the results go to is still there.
LinuxSysAccelerometer::~LinuxSysAccelerometer()
{
    m_scheduler->stop();
}

void LinuxSysAccelerometer::start()
{
    if (m_scheduler->isRunning())
        return;
    // Before anything that belongs to a thread is made, so that ours is the only warning.
    if (thread() != QThread::currentThread()) {
        refuseStart("Could not start polling", EINVAL);
        return;
    }
    if (m_configuration.mountMatrixInvalid) {
        refuseStart("Could not use the mount matrix", EINVAL);
        return;
    }
    // Qt's rule: a larger request counts as the largest, and the property says what is used.
    const int burstSize = qBound(1, sensor()->bufferSize(), m_burstsPossible ? maxBurstSize : 1);
    if (sensor()->bufferSize() > burstSize)
        sensor()->setBufferSize(burstSize);
    const std::shared_ptr<AccelerationSource> source
        = m_configuration.source(pollInterval(), burstSize);
    if (source) {
        m_scheduler->followRoute(source->route());
        // A source whose reads may block reads what it needs before its first values on its
        // reading thread, as it reads the values themselves.
        int error = source->open();
        if (error == 0 && !source->readsMayBlock())
            error = source->prepare();
        if (error != 0) {
            m_scheduler->stop();
            refuseStart(source->openFailure().constData(), error);
            return;
        }
    }
    m_burstSize = burstSize;
    if (source)
        takeBurstsAway(source->deliversBursts());
    m_readWarnings.runEnded();
    m_lineWarnings.runEnded();
    m_pipeline.restart();
    // A burst's samples come once per burst.
    if (!m_scheduler->start(source, pollInterval() * m_burstSize))
        refuseStart("Could not start polling", EINVAL);
}

// A rate set while the sensor runs counts from the next tick on, as the other settings do: the
// timer, the reading thread's schedule, and the source's own set-up (a device's sampling
// frequency and buffer). A rate no timer can serve changes nothing.
void LinuxSysAccelerometer::takeDataRate()
{
    const int intervalMs = pollInterval();
    if (!m_scheduler->isRunning() || intervalMs <= 0)
        return;
    if (!m_scheduler->setInterval(intervalMs * m_burstSize))
        return;
    if (AccelerationSource *source = m_scheduler->source())
        source->requestInterval(intervalMs);
}

// A device that reads its attributes instead of its buffer gives a sample a tick: polled at the
// data rate from then on, or the sensor would get a reading a burst's time.
void LinuxSysAccelerometer::takeBurstsAway(bool deliversBursts)
{
    if (m_burstSize == 1 || deliversBursts)
        return;
    m_burstSize = 1;
    sensor()->setBufferSize(1);
    if (m_scheduler->isRunning())
        m_scheduler->setInterval(pollInterval());
}

void LinuxSysAccelerometer::stop()
{
    // Qt cannot kill a timer from another thread; forgetting it would leave it ticking.
    if (m_scheduler->isRunning() && thread() != QThread::currentThread()) {
        qWarning("Could not stop polling %s", std::strerror(EINVAL));
        sensorError(EINVAL);
        return;
    }
    m_scheduler->stop();
}

bool LinuxSysAccelerometer::isFeatureSupported(QSensor::Feature feature) const
{
    switch (feature) {
    case QSensor::AccelerationMode:
    case QSensor::SkipDuplicates:
    case QSensor::AxesOrientation:
        return true;
    case QSensor::Buffering:
        return m_burstsPossible;
    default:
        return false;
    }
}

int LinuxSysAccelerometer::pollInterval() const
{
    int rate = sensor()->dataRate();
    if (rate == 0) {
        const qrangelist rates = sensor()->availableDataRates();
        if (rates.isEmpty())
            return 1000;
        rate = rates.first().second;
    }
    return intervalMsOfRate(rate);
}

// One warning, the error for the application, and the framework told, so that start() fails.
void LinuxSysAccelerometer::refuseStart(const char *what, int error)
{
    qWarning("%s %s", what, std::strerror(error));
    sensorError(error);
    sensorStopped();
}

void LinuxSysAccelerometer::use(const Acquisition &acquisition)
{
    switch (acquisition.outcome) {
    case Acquisition::Outcome::PreparingFailed: {
        // Told as a start that failed, late: the sensor stops.
        const QByteArray failure = m_scheduler->source()->openFailure();
        stop();
        refuseStart(failure.constData(), acquisition.error);
        return;
    }
    case Acquisition::Outcome::NoAnswer:
        qWarning("Could not read file: no answer for %d seconds", ReadScheduler::hungReadSeconds);
        sensorError(acquisition.error);
        return;
    case Acquisition::Outcome::Failed:
    case Acquisition::Outcome::Nothing:
    case Acquisition::Outcome::Values:
        break;
    }
    // A dynamic property, for tools that show how a device is read.
    if (acquisition.readingMethodChanged) {
        const AccelerationSource &source = *m_scheduler->source();
        const QString method = QString::fromLatin1(source.readingMethod());
        sensor()->setProperty(readingMethodProperty, method);
        const QString described = source.described();
        setDescription((described.isEmpty() ? m_configuration.description() : described)
                       + QStringLiteral(", ") + method);
        takeBurstsAway(acquisition.deliversBursts);
    }
    // A device without data for now is not failing, nor does that end a failing run.
    if (acquisition.outcome == Acquisition::Outcome::Failed) {
        reportReadError(acquisition.error);
        return;
    }
    if (!acquisition.unreadableLine.isEmpty())
        reportUnreadableLine(acquisition.unreadableLine);
    else if (acquisition.outcome == Acquisition::Outcome::Values)
        m_lineWarnings.runEnded();
    if (acquisition.outcome == Acquisition::Outcome::Values || !isNoDataYet(acquisition.error))
        m_readWarnings.runEnded();
    if (acquisition.outcome != Acquisition::Outcome::Values)
        return;
    if (m_axesFollowScreen)
        followScreen();
    // A burst's samples in order, each a reading of its own, the newest last.
    if (!acquisition.earlier.isEmpty()) {
        // The application may stop or destroy the sensor on hearing of any of them.
        const QPointer<LinuxSysAccelerometer> alive(this);
        for (const AccelerationSample &earlier : acquisition.earlier) {
            publish(earlier);
            if (!alive || !m_scheduler->isRunning())
                return;
        }
    }
    publish(acquisition.sample);
}

void LinuxSysAccelerometer::publish(const AccelerationSample &sample)
{
    const std::optional<AccelerationValues> values = m_pipeline.shaped(sample, m_settings);
    // A duplicate: the reading keeps its values and timestamp, and nobody is told.
    if (!values)
        return;
    m_accelReading.setTimestamp(sample.timestampUs);
    m_accelReading.setX(values->x);
    m_accelReading.setY(values->y);
    m_accelReading.setZ(values->z);
    newReadingAvailable();
}

// Taken when the application sets them, so that they count from the next reading on and cost a
// tick nothing.
void LinuxSysAccelerometer::takeSettings()
{
    const QSensor *const sensor = this->sensor();
    if (m_accelerometer)
        m_settings.mode = m_accelerometer->accelerationMode();
    m_settings.skipDuplicates = sensor->skipDuplicates();
    m_axesFollowScreen = false;
    switch (sensor->axesOrientationMode()) {
    case QSensor::FixedOrientation:
        setAxesDegrees(0);
        break;
    case QSensor::UserOrientation:
        setAxesDegrees(AxesRotation::normalized(sensor->userOrientation()));
        break;
    case QSensor::AutomaticOrientation:
        m_axesFollowScreen = true;
        followScreen();
        break;
    }
}

// The screen turns in the application's thread; the angle is asked at each reading. Outside a
// QGuiApplication there is no screen to follow, and the axes stay fixed; a program may make its
// QGuiApplication after its sensors, so the screen is looked up until there is one.
void LinuxSysAccelerometer::followScreen()
{
    if (!m_screen)
        m_screen = ScreenOrientationWatcher::ofApplication();
    setAxesDegrees(m_screen ? m_screen->degrees() : 0);
}

void LinuxSysAccelerometer::setAxesDegrees(int degrees)
{
    if (m_settings.rotation.degrees() != degrees)
        m_settings.rotation = AxesRotation(degrees);
    if (sensor()->currentOrientation() != degrees)
        sensor()->setCurrentOrientation(degrees);
}

// A run of failing ticks is reported once, and a flaky driver's runs at most once in a while.
void LinuxSysAccelerometer::reportReadError(int error)
{
    const ReadWarningThrottle::Decision decision
        = m_readWarnings.failed(QDeadlineTimer::current().deadline());
    if (decision.warn && decision.untold > 0)
        qWarning("Could not read file %s (%d more failed reads since the last warning)",
                 std::strerror(error), decision.untold);
    else if (decision.warn)
        qWarning("Could not read file %s", std::strerror(error));
    if (decision.tellApplication)
        sensorError(error);
}

// The values stay as documented, nothing or zeros; the warning says why, once for a run of such
// lines and at most once in a while.
void LinuxSysAccelerometer::reportUnreadableLine(const QByteArray &line)
{
    if (!m_lineWarnings.failed(QDeadlineTimer::current().deadline()).warn)
        return;
    qWarning("Could not read a sample from the line \"%s\": expected three numbers separated by "
             "\"%s\"",
             line.constData(), qUtf8Printable(m_configuration.lineParser.delimiter()));
}

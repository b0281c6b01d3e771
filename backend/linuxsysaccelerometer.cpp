// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linuxsysaccelerometer.h"

#include "iio/iiodevice.h"
#include "iio/iiodevicesource.h"
#include "linefile/linefilesource.h"
#include "scheduling/polltimergroup.h"
#include "scheduling/readingthread.h"
#include "source/sampleclock.h"
#include "watching/screenorientationwatcher.h"

#include <QThread>
#include <QTimerEvent>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

const char *const LinuxSysAccelerometer::backendIdentifier = "linuxsys.accelerometer";

namespace {

float dataDivisorFromEnvironment()
{
    const QString text = QString::fromLatin1(qgetenv("QT_ACCEL_DATADIVISOR"));
    bool ok = false;
    const int divisor = text.toInt(&ok);
    if (ok && divisor != 0)
        return float(divisor);
    // 0 is documented as 1; anything else that is no whole number is a mistake worth a word.
    if (!ok && !text.isEmpty())
        qWarning("Could not use the divisor \"%s\": not a whole number, dividing by 1",
                 qUtf8Printable(text));
    return 1;
}

QString delimiterFromEnvironment()
{
    const QString delimiter = QString::fromUtf8(qgetenv("QT_ACCEL_DELIMITER"));
    return delimiter.isEmpty() ? QStringLiteral(",") : delimiter;
}

} // namespace

// A child of its sensor, so that it moves along when the sensor is moved to another thread.
LinuxSysAccelerometer::LinuxSysAccelerometer(QSensor *sensor)
    : QSensorBackend(sensor, sensor)
    , m_accelerometer(qobject_cast<QAccelerometer *>(sensor))
{
    setReading<QAccelerometerReading>(&m_accelReading);
    addDataRate(1, 100);
    addOutputRange(-advertisedRange, advertisedRange, advertisedAccuracy);

    m_encodedFilePath = qgetenv("QT_ACCEL_FILEPATH");
    m_burstsPossible
        = !m_encodedFilePath.isEmpty() && IioDeviceSource::canDeliverBursts(m_encodedFilePath);
    if (m_burstsPossible) {
        sensor->setMaxBufferSize(maxBurstSize);
        sensor->setEfficientBufferSize(efficientBurstSize);
    }
    m_lineParser = SampleLineParser(delimiterFromEnvironment(), dataDivisorFromEnvironment());
    const QString mountMatrix = QString::fromLatin1(qgetenv("QT_ACCEL_MOUNT_MATRIX"));
    if (!mountMatrix.isEmpty()) {
        const std::optional<MountMatrix> matrix = MountMatrix::fromText(mountMatrix);
        m_pipeline = ReadingPipeline(matrix);
        m_mountMatrixInvalid = !matrix;
    }

    const auto take = [this] { takeSettings(); };
    connect(sensor, &QSensor::skipDuplicatesChanged, this, take);
    connect(sensor, &QSensor::axesOrientationModeChanged, this, take);
    connect(sensor, &QSensor::userOrientationChanged, this, take);
    if (m_accelerometer)
        connect(m_accelerometer, &QAccelerometer::accelerationModeChanged, this, take);
    takeSettings();
    // A reading thread keeps its own time: it is told of a change at once.
    m_pathFollower.setWhenChanged([this] { requestThreadedLookUpIfDue(); });
}

LinuxSysAccelerometer::~LinuxSysAccelerometer()
{
    stopReading();
    PollTimerGroup::leave(&m_pollTimerId);
}

void LinuxSysAccelerometer::start()
{
    if (isPolling())
        return;
    // Before anything that belongs to a thread is made, so that ours is the only warning.
    if (thread() != QThread::currentThread()) {
        refuseStart("Could not start polling", EINVAL);
        return;
    }
    if (m_mountMatrixInvalid) {
        refuseStart("Could not use the mount matrix", EINVAL);
        return;
    }
    // Qt's rule: a larger request counts as the largest, and the property says what is used.
    const int burstSize = qBound(1, sensor()->bufferSize(), m_burstsPossible ? maxBurstSize : 1);
    if (sensor()->bufferSize() > burstSize)
        sensor()->setBufferSize(burstSize);
    if (!m_encodedFilePath.isEmpty()) {
        std::shared_ptr<AccelerationSource> source;
        if (IioDevice::named(m_encodedFilePath).isAccelerometer())
            source = std::make_shared<IioDeviceSource>(m_encodedFilePath, m_lineParser.divisor(),
                                                       m_pipeline.hasMountMatrix(), pollInterval(),
                                                       burstSize);
        else
            source = std::make_shared<LineFileSource>(m_encodedFilePath, m_lineParser);
        // Watched before it is opened, so that no replacement in between goes unnoticed.
        m_pathFollower.follow(source->route(), true);
        // A source whose reads may block reads what it needs before its first values on its
        // reading thread, as it reads the values themselves.
        int error = source->open();
        if (error == 0 && !source->readsMayBlock())
            error = source->prepare();
        if (error != 0) {
            m_pathFollower.unwatch();
            refuseStart(source->openFailure().constData(), error);
            return;
        }
        m_source = std::move(source);
    }
    m_readFailing = false;
    m_hungReadReported = false;
    m_pipeline.restart();

    // A timer Qt would refuse is refused here, so that our warning is the only one.
    // A burst's samples come once per burst.
    const int interval = pollInterval() * burstSize;
    const bool threaded = m_source && m_source->readsMayBlock();
    if (interval > 0 && threaded)
        startHungReadCheck(hungReadSeconds * 1000);
    else if (interval > 0)
        m_pollTimerId = startTimer(interval, Qt::CoarseTimer);
    if (!isPolling()) {
        stopReading();
        refuseStart("Could not start polling", EINVAL);
        return;
    }
    m_pollInterval = interval;
    if (threaded)
        readOnThread(true);
    else
        PollTimerGroup::join(this, interval, &m_pollTimerId);
}

void LinuxSysAccelerometer::stop()
{
    if (isPolling()) {
        // Qt cannot kill a timer from another thread; forgetting it would leave it ticking.
        if (thread() != QThread::currentThread()) {
            qWarning("Could not stop polling %s", std::strerror(EINVAL));
            sensorError(EINVAL);
            return;
        }
        stopPollTimer();
        if (m_hungReadCheckTimerId != 0) {
            killTimer(m_hungReadCheckTimerId);
            m_hungReadCheckTimerId = 0;
        }
    }
    stopReading();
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

// Inline, the sensor's own timer keeps the time; on a reading thread, that thread does, and the
// sensor's only checks now and then that its reads answer.
bool LinuxSysAccelerometer::isPolling() const
{
    return m_pollTimerId != 0 || m_hungReadCheckTimerId != 0;
}

void LinuxSysAccelerometer::stopPollTimer()
{
    if (m_pollTimerId == 0)
        return;
    PollTimerGroup::leave(&m_pollTimerId);
    killTimer(m_pollTimerId);
    m_pollTimerId = 0;
}

void LinuxSysAccelerometer::readOnThread(bool prepareFirst)
{
    m_readingThread = std::make_unique<ReadingThread>(m_source, this, m_pollInterval, prepareFirst);
    m_watchAnewAfterLookUp = false;
    requestThreadedLookUpIfDue();
}

// The reading thread has ended, and the sensor's own timer keeps the time from now on.
void LinuxSysAccelerometer::readInline()
{
    m_readingThread.reset();
    m_pollTimerId = startTimer(m_pollInterval, Qt::CoarseTimer);
    killTimer(m_hungReadCheckTimerId);
    m_hungReadCheckTimerId = 0;
    PollTimerGroup::join(this, m_pollInterval, &m_pollTimerId);
}

void LinuxSysAccelerometer::stopReading()
{
    m_readingThread.reset();
    m_source.reset();
    m_pathFollower.unwatch();
}

bool LinuxSysAccelerometer::event(QEvent *event)
{
    if (event->type() == ReadingThread::finishedEventType()) {
        takeThreadedSample();
        return true;
    }
    if (event->type() == QEvent::ThreadChange)
        leaveThread();
    return QSensorBackend::event(event);
}

void LinuxSysAccelerometer::timerEvent(QTimerEvent *event)
{
    if (m_hungReadCheckTimerId != 0 && event->timerId() == m_hungReadCheckTimerId)
        checkForHungRead();
    else
        acquireSample();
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
    // Above 1000 Hz, and for a negative rate, no timer can serve it.
    return rate == 0 ? 0 : 1000 / rate;
}

// One warning, the error for the application, and the framework told, so that start() fails.
void LinuxSysAccelerometer::refuseStart(const char *what, int error)
{
    qWarning("%s %s", what, std::strerror(error));
    sensorError(error);
    sensorStopped();
}

// While the path names nothing or reads fail, every tick looks again: sysfs and procfs accept
// watches but never send a word.
bool LinuxSysAccelerometer::lookUpDue() const
{
    return m_readFailing || m_pathFollower.lookUpDue();
}

void LinuxSysAccelerometer::acquireSample()
{
    if (!m_source)
        return;
    const bool lookUp = lookUpDue();
    const bool watchAnew = lookUp && m_pathFollower.beginLookUp();
    const quint64 began = sampleTimestampUs();
    const Acquisition acquisition = m_source->acquire(lookUp);
    if (acquisition.lookedUp)
        m_pathFollower.follow(acquisition.route, watchAnew);
    // Slow, or a source that reads another way now whose reads may block, as a device that gave up
    // its buffer.
    if (acquisition.completedUs - began > quint64(slowReadMs) * 1000
        || (acquisition.readingMethodChanged && m_source->readsMayBlock())) {
        stopPollTimer();
        startHungReadCheck(hungReadSeconds * 1000);
        readOnThread(false);
    }
    // Last: the application may stop or destroy the sensor when it learns of a reading.
    use(acquisition);
}

void LinuxSysAccelerometer::takeThreadedSample()
{
    Acquisition acquisition;
    if (!m_readingThread || !m_readingThread->takeResult(&acquisition))
        return;
    m_hungReadReported = false;
    if (acquisition.handedBack)
        readInline();
    if (acquisition.lookedUp) {
        m_pathFollower.follow(acquisition.route, m_watchAnewAfterLookUp);
        m_watchAnewAfterLookUp = false;
    }
    use(acquisition);
}

// The reading thread cannot ask the follower at its ticks: it is told whenever a look-up becomes
// due, and the follower counts the look-up as begun.
void LinuxSysAccelerometer::requestThreadedLookUpIfDue()
{
    if (!m_readingThread || !lookUpDue())
        return;
    if (m_pathFollower.beginLookUp())
        m_watchAnewAfterLookUp = true;
    m_readingThread->requestLookUp();
}

void LinuxSysAccelerometer::startHungReadCheck(int inMs)
{
    m_hungReadCheckTimerId = startTimer(inMs, Qt::CoarseTimer);
}

// Looked at when the read going on now would have hung, or after a while when none is going: a
// read's thread cannot tell of its own hang, and the sensor's thread is not woken for it at
// every tick.
void LinuxSysAccelerometer::checkForHungRead()
{
    killTimer(m_hungReadCheckTimerId);
    const qint64 hungMs = qint64(hungReadSeconds) * 1000;
    const qint64 busyMs = m_readingThread ? m_readingThread->busyMs() : 0;
    if (busyMs >= hungMs && !m_hungReadReported)
        reportHungRead();
    startHungReadCheck(int(busyMs < hungMs ? hungMs - busyMs : hungMs));
}

void LinuxSysAccelerometer::use(const Acquisition &acquisition)
{
    if (acquisition.outcome == Acquisition::Outcome::PreparingFailed) {
        // Told as a start that failed, late: the sensor stops.
        const QByteArray failure = m_source->openFailure();
        stop();
        refuseStart(failure.constData(), acquisition.error);
        return;
    }
    // A dynamic property, for tools that show how a device is read.
    if (acquisition.readingMethodChanged)
        sensor()->setProperty(readingMethodProperty,
                              QString::fromLatin1(m_source->readingMethod()));
    const bool failedBefore = m_readFailing;
    // A device without data for now is not failing, nor does that end a failing run.
    if (acquisition.outcome == Acquisition::Outcome::Failed)
        m_readFailing = true;
    else if (acquisition.outcome == Acquisition::Outcome::Values || !isNoDataYet(acquisition.error))
        m_readFailing = false;
    // Before the application hears of the reading: it may stop or destroy the sensor then.
    requestThreadedLookUpIfDue();
    switch (acquisition.outcome) {
    case Acquisition::Outcome::Failed:
        reportReadError(acquisition.error, failedBefore);
        return;
    case Acquisition::Outcome::Nothing:
    case Acquisition::Outcome::PreparingFailed:
        return;
    case Acquisition::Outcome::Values:
        break;
    }
    if (m_axesFollowScreen)
        followScreen();
    // A burst's samples in order, each a reading of its own, the newest last.
    if (!acquisition.earlier.isEmpty()) {
        // The application may stop or destroy the sensor on hearing of any of them.
        const QPointer<LinuxSysAccelerometer> alive(this);
        for (const AccelerationSample &earlier : acquisition.earlier) {
            publish(earlier);
            if (!alive || !isPolling())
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
        // Outside a QGuiApplication there is no screen to follow: the axes stay fixed.
        if (!m_screenLookedUp) {
            m_screen = ScreenOrientationWatcher::ofApplication();
            m_screenLookedUp = true;
        }
        m_axesFollowScreen = true;
        followScreen();
        break;
    }
}

// The screen turns in the application's thread; the angle is asked at each reading.
void LinuxSysAccelerometer::followScreen()
{
    setAxesDegrees(m_screen ? m_screen->degrees() : 0);
}

void LinuxSysAccelerometer::setAxesDegrees(int degrees)
{
    if (m_settings.rotation.degrees() != degrees)
        m_settings.rotation = AxesRotation(degrees);
    if (sensor()->currentOrientation() != degrees)
        sensor()->setCurrentOrientation(degrees);
}

void LinuxSysAccelerometer::reportReadError(int error, bool failedBefore)
{
    // A run of failing ticks is reported once, and a flaky driver's runs at most once in a while.
    if (failedBefore) {
        ++m_unreportedReadFailures;
        return;
    }
    if (m_nextReadWarning.hasExpired()) {
        if (m_unreportedReadFailures > 0)
            qWarning("Could not read file %s (%d more failed reads since the last warning)",
                     std::strerror(error), m_unreportedReadFailures);
        else
            qWarning("Could not read file %s", std::strerror(error));
        m_unreportedReadFailures = 0;
        m_nextReadWarning.setRemainingTime(qint64(readWarningIntervalSeconds) * 1000);
    } else {
        ++m_unreportedReadFailures;
    }
    sensorError(error);
}

void LinuxSysAccelerometer::reportHungRead()
{
    m_hungReadReported = true;
    qWarning("Could not read file: no answer for %d seconds", hungReadSeconds);
    sensorError(ETIMEDOUT);
}

// Called in the old thread, before the move: what belongs to a thread is left there and taken up
// again in the new one.
void LinuxSysAccelerometer::leaveThread()
{
    if (!isPolling())
        return;
    PollTimerGroup::leave(&m_pollTimerId);
    m_pathFollower.unwatch();
    // Posted events move with the object.
    QMetaObject::invokeMethod(
        this, [this] { joinThread(); }, Qt::QueuedConnection);
}

void LinuxSysAccelerometer::joinThread()
{
    if (!isPolling())
        return;
    if (m_pollTimerId != 0)
        PollTimerGroup::join(this, m_pollInterval, &m_pollTimerId);
    if (m_source)
        m_pathFollower.follow(m_source->route(), true);
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linuxsysaccelerometer.h"

#include "polltimergroup.h"
#include "samplefilewatcher.h"

#include <QThread>
#include <QTimerEvent>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

const char *const LinuxSysAccelerometer::backendIdentifier = "linuxsys.accelerometer";

namespace {

// Microseconds of the raw monotonic clock: immune to NTP slewing, like the device's own clock.
quint64 sampleTimestampUs()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(double(quint64(now.tv_sec) * 1000000ull) + double(now.tv_nsec) * 0.001);
}

float dataDivisorFromEnvironment()
{
    bool ok = false;
    const float divisor = float(QString::fromLatin1(qgetenv("QT_ACCEL_DATADIVISOR")).toInt(&ok));
    return (ok && divisor != 0) ? divisor : 1;
}

QString delimiterFromEnvironment()
{
    const QString delimiter = QString::fromUtf8(qgetenv("QT_ACCEL_DELIMITER"));
    return delimiter.isEmpty() ? QStringLiteral(",") : delimiter;
}

// Opens what the path names now, never a directory. Non-blocking: a FIFO without a writer, or a
// device without data, must never stall the host's event loop, neither here nor on a read.
int openForPolling(const QByteArray &path, int *error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        *error = EISDIR;
        return -1;
    }
    return fd;
}

// The folder entry a path names, "." for a bare name.
SampleFileWatcher::Entry entryOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return { QByteArrayLiteral("."), path };
    return { slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1) };
}

} // namespace

LinuxSysAccelerometer::LinuxSysAccelerometer(QSensor *sensor)
    : QSensorBackend(sensor)
{
    setReading<QAccelerometerReading>(&m_accelReading);
    addDataRate(1, 100);
    addOutputRange(-22.418, 22.418, 0.17651);

    m_encodedFilePath = qgetenv("QT_ACCEL_FILEPATH");
    m_filePath = QFile::decodeName(m_encodedFilePath);
    m_dataDivisor = dataDivisorFromEnvironment();
    m_delimiter = delimiterFromEnvironment();
    m_lineParser = SampleLineParser(m_delimiter, m_dataDivisor);
    const QString mountMatrix = QString::fromLatin1(qgetenv("QT_ACCEL_MOUNT_MATRIX"));
    if (!mountMatrix.isEmpty()) {
        m_mountMatrix = MountMatrix::fromText(mountMatrix);
        m_mountMatrixInvalid = !m_mountMatrix;
    }
    m_sampleFile.setFileName(m_filePath);
}

LinuxSysAccelerometer::~LinuxSysAccelerometer()
{
    SampleFileWatcher::unwatch(&m_pathMayHaveChanged);
    PollTimerGroup::leave(&m_pollTimerId);
}

void LinuxSysAccelerometer::start()
{
    if (m_pollTimerId != 0)
        return;
    if (m_mountMatrixInvalid) {
        refuseStart("Could not use the mount matrix", EINVAL);
        return;
    }
    if (const int error = openSampleFile()) {
        refuseStart("Could not open file", error);
        return;
    }
    m_readFailing = false;

    // A timer Qt would refuse is refused here, so that our warning is the only one.
    const int interval = pollInterval();
    if (interval > 0 && thread() == QThread::currentThread())
        m_pollTimerId = startTimer(interval, Qt::CoarseTimer);
    if (m_pollTimerId == 0) {
        m_sampleFile.close();
        refuseStart("Could not start polling", EINVAL);
        return;
    }
    PollTimerGroup::join(this, interval, &m_pollTimerId);
    if (m_sampleFile.isOpen())
        watchPath();
}

void LinuxSysAccelerometer::stop()
{
    if (m_pollTimerId != 0) {
        PollTimerGroup::leave(&m_pollTimerId);
        killTimer(m_pollTimerId);
        m_pollTimerId = 0;
    }
    SampleFileWatcher::unwatch(&m_pathMayHaveChanged);
    m_watchingPath = false;
    m_sampleFile.close();
}

void LinuxSysAccelerometer::timerEvent(QTimerEvent *)
{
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

// 0, or the errno of the failure.
int LinuxSysAccelerometer::openSampleFile()
{
    if (m_encodedFilePath.isEmpty())
        return 0;

    int error = EIO;
    const int fd = openForPolling(m_encodedFilePath, &error);
    return fd >= 0 && useFile(fd) ? 0 : error;
}

// One warning, the error for the application, and the framework told, so that start() fails.
void LinuxSysAccelerometer::refuseStart(const char *what, int error)
{
    qWarning("%s %s", what, std::strerror(error));
    sensorError(error);
    sensorStopped();
}

bool LinuxSysAccelerometer::useFile(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0
        || !m_sampleFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    m_openDevice = quint64(status.st_dev);
    m_openInode = quint64(status.st_ino);
    m_discardingLine = false;
    return true;
}

void LinuxSysAccelerometer::watchPath()
{
    // Writers replace the file atomically, and udev retargets its links when a device comes back:
    // the entry the path names is watched, and so is the one a link leads to.
    QList<SampleFileWatcher::Entry> entries { entryOf(m_encodedFilePath) };
    if (char *target = realpath(m_encodedFilePath.constData(), nullptr)) {
        if (m_encodedFilePath != target)
            entries.append(entryOf(QByteArray(target)));
        std::free(target);
    }
    m_watchingPath = SampleFileWatcher::watch(&m_pathMayHaveChanged, entries);
}

void LinuxSysAccelerometer::followReplacedFile()
{
    m_pathMayHaveChanged = false;
    // While the path names nothing, the open file keeps answering.
    struct stat named;
    if (stat(m_encodedFilePath.constData(), &named) == 0 && !S_ISDIR(named.st_mode)
        && (quint64(named.st_dev) != m_openDevice || quint64(named.st_ino) != m_openInode)) {
        int error = 0;
        const int fd = openForPolling(m_encodedFilePath, &error);
        if (fd >= 0) {
            m_sampleFile.close();
            useFile(fd);
        }
    }
    // A link may lead elsewhere now, or the kernel may have dropped a watch.
    if (m_watchingPath)
        watchPath();
}

void LinuxSysAccelerometer::acquireSample()
{
    if (!m_sampleFile.isOpen())
        return;
    if (m_pathMayHaveChanged || !m_watchingPath)
        followReplacedFile();

    char line[SampleLineParser::maxLineLength + 1];
    const qint64 length = readFirstLine(line);
    if (length <= 0)
        return;

    std::optional<AccelerationValues> values = m_lineParser.parse(line, int(length));
    if (!values)
        return;
    if (m_mountMatrix)
        values = m_mountMatrix->applied(*values);

    m_accelReading.setTimestamp(sampleTimestampUs());
    m_accelReading.setX(values->x);
    m_accelReading.setY(values->y);
    m_accelReading.setZ(values->z);
    newReadingAvailable();
}

qint64 LinuxSysAccelerometer::readFirstLine(char *line)
{
    if (!m_sampleFile.isSequential()) {
        // Rewinding and reading the first line's worth in one call; the parser stops at the
        // line feed.
        const qint64 length
            = pread(m_sampleFile.handle(), line, SampleLineParser::maxLineLength, 0);
        if (length < 0) {
            reportReadError(errno);
            return -1;
        }
        m_readFailing = false;
        return length;
    }

    // A device that cannot seek hands out its next line instead; seeking it only makes Qt
    // complain. The tail of a line too long to read whole must not pass for a line of its own.
    if (m_discardingLine && !discardRestOfLine())
        return 0;
    const qint64 length = readNextLine(line);
    if (length == SampleLineParser::maxLineLength && line[length - 1] != '\n') {
        m_discardingLine = true;
        discardRestOfLine();
    }
    return length;
}

qint64 LinuxSysAccelerometer::readNextLine(char *line)
{
    const qint64 length = m_sampleFile.readLine(line, SampleLineParser::maxLineLength + 1);
    const int error = errno;
    if (length < 0 && m_sampleFile.error() == QFileDevice::ReadError) {
        m_sampleFile.unsetError();
        reportReadError(error);
    } else if (length >= 0) {
        m_readFailing = false;
    }
    return length;
}

bool LinuxSysAccelerometer::discardRestOfLine()
{
    // Bounded, so that an endless line cannot hold up the event loop; the rest goes next tick.
    char scrap[SampleLineParser::maxLineLength + 1];
    for (int chunk = 0; chunk < 16; ++chunk) {
        const qint64 length = readNextLine(scrap);
        if (length <= 0)
            return false;
        if (scrap[length - 1] == '\n') {
            m_discardingLine = false;
            return true;
        }
    }
    return false;
}

void LinuxSysAccelerometer::reportReadError(int error)
{
    // A device without data for now is not failing; a run of failing ticks is reported once.
    if (error == EAGAIN || error == EINTR || m_readFailing)
        return;
    m_readFailing = true;
    qWarning("Could not read file %s", std::strerror(error));
    sensorError(error);
}

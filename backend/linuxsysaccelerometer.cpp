#include "linuxsysaccelerometer.h"

#include <QTimerEvent>
#include <QtGlobal>

#include <cerrno>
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

} // namespace

LinuxSysAccelerometer::LinuxSysAccelerometer(QSensor *sensor)
    : QSensorBackend(sensor)
{
    setReading<QAccelerometerReading>(&m_accelReading);
    addDataRate(1, 100);
    addOutputRange(-22.418, 22.418, 0.17651);

    m_filePath = QFile::decodeName(qgetenv("QT_ACCEL_FILEPATH"));
    m_dataDivisor = dataDivisorFromEnvironment();
    m_delimiter = delimiterFromEnvironment();
    m_lineParser = SampleLineParser(m_delimiter, m_dataDivisor);
    m_sampleFile.setFileName(m_filePath);
}

LinuxSysAccelerometer::~LinuxSysAccelerometer() = default;

void LinuxSysAccelerometer::start()
{
    if (m_pollTimerId != 0)
        return;
    if (!openSampleFile()) {
        sensorStopped();
        return;
    }

    int rate = sensor()->dataRate();
    int interval = 1000;
    if (rate == 0) {
        const qrangelist rates = sensor()->availableDataRates();
        if (!rates.isEmpty()) {
            rate = rates.first().second;
            interval = rate == 0 ? 0 : 1000 / rate;
        }
    } else {
        interval = 1000 / rate;
    }

    // Above 1000 Hz no timer can keep up: the sensor stays open but silent.
    if (interval == 0)
        return;
    m_pollTimerId = startTimer(interval, Qt::CoarseTimer);
}

void LinuxSysAccelerometer::stop()
{
    if (m_pollTimerId != 0) {
        killTimer(m_pollTimerId);
        m_pollTimerId = 0;
    }
    m_sampleFile.close();
}

void LinuxSysAccelerometer::timerEvent(QTimerEvent *)
{
    acquireSample();
}

bool LinuxSysAccelerometer::openSampleFile()
{
    if (m_filePath.isEmpty())
        return true;

    int error = EBUSY; // still open from an earlier start() that ran no timer
    if (!m_sampleFile.isOpen()) {
        // Non-blocking: a FIFO without a writer, or a device without data, must never stall the
        // host's event loop, neither here nor on a read.
        const int fd
            = ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat status;
        if (fd < 0)
            error = errno;
        else if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
            error = EISDIR;
        else if (m_sampleFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        else
            error = EIO;
        if (fd >= 0)
            ::close(fd);
    }

    qWarning("Could not open file %s", std::strerror(error));
    sensorError(error);
    return false;
}

void LinuxSysAccelerometer::acquireSample()
{
    if (!m_sampleFile.isOpen())
        return;

    char line[SampleLineParser::maxLineLength + 1];
    qint64 length;
    if (m_sampleFile.isSequential()) {
        // A device that cannot seek hands out its next line instead; seeking it only makes Qt
        // complain.
        length = m_sampleFile.readLine(line, sizeof line);
    } else {
        // Rewinding and reading the first line's worth in one call; the parser stops at the
        // line feed.
        length = pread(m_sampleFile.handle(), line, SampleLineParser::maxLineLength, 0);
    }
    if (length <= 0)
        return;

    const std::optional<AccelerationValues> values = m_lineParser.parse(line, int(length));
    if (!values)
        return;

    m_accelReading.setTimestamp(sampleTimestampUs());
    m_accelReading.setX(values->x);
    m_accelReading.setY(values->y);
    m_accelReading.setZ(values->z);
    newReadingAvailable();
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/source/iiodevicesource.h"

#include "iio/device/iiodeviceoffer.h"
#include "source/sampleclock.h"
#include "source/tracecategory.h"
#include "values/datarate.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

bool hasZeroRow(const MountMatrix &matrix)
{
    for (int row = 0; row < 3; ++row) {
        if (matrix.at(row, 0) == 0 && matrix.at(row, 1) == 0 && matrix.at(row, 2) == 0)
            return true;
    }
    return false;
}

} // namespace

IioDeviceSource::IioDeviceSource(const QByteArray &path, float divisor, bool mountMatrixReplaced,
                                 int intervalMs, int burstSize)
    : AccelerationSource(path)
    , m_divisor(divisor)
    , m_mountMatrixReplaced(mountMatrixReplaced)
    , m_intervalMs(std::max(1, intervalMs))
    , m_burstSize(std::max(1, burstSize))
{
    setDeliversBursts(m_burstSize > 1);
}

IioDeviceSource::~IioDeviceSource()
{
    stopReading();
}

int IioDeviceSource::open()
{
    Device device;
    if (const int error = openFiles(&device, &m_openFailure))
        return error;
    forgetNamedIfReplaced(&device);
    m_device = std::move(device);
    return 0;
}

// The path is looked at once for what it names, and again for each file opened through it: a
// re-plug in between leaves files of the old device under the new one's name, and the next
// look-up would find nothing to reopen. Forgotten, the name makes that look-up reopen.
void IioDeviceSource::forgetNamedIfReplaced(Device *device) const
{
    struct stat named;
    if (stat(path().constData(), &named) == 0 && quint64(named.st_dev) == device->namedDevice
        && quint64(named.st_ino) == device->namedInode
        && quint64(named.st_rdev) == device->namedNumber)
        return;
    device->namedDevice = device->namedInode = device->namedNumber = 0;
}

// The rate first: some drivers change the scale with it.
int IioDeviceSource::prepare()
{
    if (const int error = startReading())
        return error;
    const int error = readSettings(&m_device, &m_openFailure);
    if (error != 0)
        stopReading();
    else
        forgetNamedIfReplaced(&m_device);
    return error;
}

AccelerationSource::Wake IioDeviceSource::wake() const
{
    // None while the buffer is not read.
    if (m_bufferReader.wakeDescriptor() < 0)
        return {};
    return { m_bufferReader.wakeDescriptor(), int(m_bufferReader.quietLimitUs() / 1000),
             m_bufferReader.lastReadGaveNothing() };
}

// From the buffer where the device can buffer and is named by its node, from the attributes
// otherwise: 0, or the errno of a failure that leaves neither.
int IioDeviceSource::startReading()
{
    const double pollRate = rateOfIntervalMs(m_intervalMs);
    if (m_device.iio.isNamedByNode()
        && m_device.iio.bufferObstacle() == IioDevice::BufferObstacle::None) {
        bool opened = false;
        const int error
            = m_bufferReader.start(m_device.iio, path(), pollRate, m_burstSize, &opened);
        if (error == 0) {
            setDeliversBursts(m_burstSize > 1);
            m_samplingFrequency = m_bufferReader.samplingFrequency();
            tellReadingMethod();
            return 0;
        }
        // Another program reads the buffer: the attributes would fail as well.
        if (!opened && error == EBUSY) {
            m_openFailure = QByteArrayLiteral("Could not open file");
            return error;
        }
        qWarning("Could not use the device's buffer %s, reading its attributes instead",
                 std::strerror(error));
    }
    readAttributesInstead();
    return 0;
}

void IioDeviceSource::stopReading()
{
    m_bufferReader.stop();
    m_attributesMember.leave();
}

void IioDeviceSource::readAttributesInstead()
{
    m_bufferReader.stop();
    setDeliversBursts(false);
    m_attributesMember.joinAttributes(m_device.iio, rateOfIntervalMs(m_intervalMs));
    m_samplingFrequency = m_attributesMember.samplingFrequency();
    tellReadingMethod();
}

// For those who try a device out.
void IioDeviceSource::tellReadingMethod()
{
    QByteArray method = m_bufferReader.isRunning() ? "from its buffer" : "from its attributes";
    if (m_samplingFrequency)
        method += ", sampling at " + QByteArray::number(*m_samplingFrequency, 'g', 6) + " Hz";
    if (m_bufferReader.isRunning())
        method += m_bufferReader.hasDeviceTimestamps() ? ", with the device's timestamps"
                                                       : ", stamped when read";
    else if (m_attributesMember.isSetByAnotherProgram())
        method += ", as another program set it";
    qCDebug(lcAccelerometer, "%s: %s", path().constData(), method.constData());
    setReadingMethod(method);
}

// 0, or the errno of the failure and the warning's text in *failure.
int IioDeviceSource::openFiles(Device *device, QByteArray *failure) const
{
    struct stat status;
    if (stat(path().constData(), &status) != 0) {
        *failure = QByteArrayLiteral("Could not open file");
        return errno;
    }
    device->namedDevice = quint64(status.st_dev);
    device->namedInode = quint64(status.st_ino);
    device->namedNumber = quint64(status.st_rdev);
    device->iio = IioDevice::named(path());
    if (device->iio.folder().isEmpty()) {
        *failure = QByteArrayLiteral("Could not open file");
        return ENOTDIR;
    }

    // The raw values stay open and are read every tick, like a line file.
    if (const int error = device->attributes.open(device->iio)) {
        *failure = QByteArrayLiteral("Could not open file");
        return error;
    }
    return 0;
}

// Read once, and each attribute once: some drivers ask the chip for them. Per channel first, then
// per type, then for the whole device. 0, or the errno of the failure and the warning's text in
// *failure.
int IioDeviceSource::readSettings(Device *device, QByteArray *failure) const
{
    const IioDevice &iio = device->iio;
    const auto text = [&](const QByteArray &name, QByteArray *content) {
        const int error = readIioAttribute(iio.path(name), content);
        if (error != 0)
            *failure = "Could not read the device's " + name;
        return error;
    };
    QHash<QByteArray, double> numbers;
    const auto number = [&](const QByteArray &name, double *value) {
        const auto known = numbers.constFind(name);
        if (known != numbers.constEnd()) {
            *value = *known;
            return 0;
        }
        QByteArray content;
        if (const int error = text(name, &content))
            return error;
        const std::optional<double> parsed = iioNumber(content.constData(), content.size());
        if (!parsed) {
            *failure = "Could not use the device's " + name;
            return EINVAL;
        }
        numbers.insert(name, *parsed);
        *value = *parsed;
        return 0;
    };
    for (int axis = 0; axis < 3; ++axis) {
        IioAxisScaling &scaling = device->axes[axis];
        const QByteArray scale = iio.scale(axis);
        if (!scale.isEmpty()) {
            double value = 0;
            if (const int error = number(scale, &value))
                return error;
            scaling.scale = value;
        }
        const QByteArray offset = iio.offset(axis);
        if (!offset.isEmpty()) {
            if (const int error = number(offset, &scaling.offset))
                return error;
        }
        if (!scaling.keepsValuesFinite()) {
            const bool scaleAlone = !IioAxisScaling { 0, scaling.scale }.keepsValuesFinite();
            *failure = "Could not use the device's " + (scaleAlone ? scale : offset);
            return EINVAL;
        }
    }

    if (!m_mountMatrixReplaced) {
        const QByteArray name = iio.mountMatrix();
        if (!name.isEmpty()) {
            QByteArray content;
            if (const int error = text(name, &content))
                return error;
            device->mountMatrix = MountMatrix::fromText(QString::fromLatin1(content.trimmed()));
            if (!device->mountMatrix || hasZeroRow(*device->mountMatrix)) {
                *failure = "Could not use the device's " + name;
                return EINVAL;
            }
        }
    }
    return 0;
}

// The device samples for the new rate; a refused change leaves it as it was.
void IioDeviceSource::changeInterval(int intervalMs)
{
    m_intervalMs = std::max(1, intervalMs);
    const double rate = rateOfIntervalMs(m_intervalMs);
    const std::optional<double> frequencyBefore = m_samplingFrequency;
    if (m_bufferReader.isRunning()) {
        if (m_bufferReader.changeRate(rate) == 0)
            m_samplingFrequency = m_bufferReader.samplingFrequency();
    } else if (m_attributesMember.isJoined()) {
        m_attributesMember.changeDemand({ rate, 0 });
        m_samplingFrequency = m_attributesMember.samplingFrequency();
    }
    if (m_samplingFrequency != frequencyBefore)
        readSettingsAgain();
    tellReadingMethod();
}

// Some drivers change the scale with the sampling frequency; one that cannot be read now leaves
// the settings as they were.
void IioDeviceSource::readSettingsAgain()
{
    const IioAxisScaling axes[3] = { m_device.axes[0], m_device.axes[1], m_device.axes[2] };
    const std::optional<MountMatrix> mountMatrix = m_device.mountMatrix;
    QByteArray failure;
    if (readSettings(&m_device, &failure) != 0) {
        std::copy(axes, axes + 3, m_device.axes);
        m_device.mountMatrix = mountMatrix;
    }
}

bool IioDeviceSource::setUpDue() const
{
    // A buffer set up for another rate, or given up, writes the device; the attributes' new rate
    // is read on a reading thread anyway.
    return m_replacementDue || m_fallBackDue || m_settingsDue || m_bufferFailure != 0
        || m_bufferReader.scansSlowerThanExpected()
        || (intervalRequested() && m_bufferReader.isRunning());
}

void IioDeviceSource::setUpWhatIsDue()
{
    if (std::exchange(m_replacementDue, false))
        reopenIfReplaced();
    if (std::exchange(m_fallBackDue, false) && m_bufferReader.isRunning()) {
        qWarning("Could not read the device's buffer: no data for %d ms, reading its attributes "
                 "instead",
                 int(m_bufferReader.noDataLimitUs() / 1000));
        readAttributesInstead();
    }
    if (const int failure = std::exchange(m_bufferFailure, 0))
        followFailedBuffer(failure);
    if (m_bufferReader.scansSlowerThanExpected()) {
        m_bufferReader.adoptScanRate();
        tellReadingMethod();
    }
    if (std::exchange(m_settingsDue, false)) {
        readSettingsAgain();
        tellReadingMethod();
    }
}

// A node that fails its reads (EIO, ENODEV) is a device that went, or came back anew: looked up
// and set up again, as after a re-plug; where it fails again before it gave a scan, its
// attributes are read instead.
void IioDeviceSource::followFailedBuffer(int error)
{
    if (!m_bufferReader.isRunning())
        return;
    if (!m_bufferOnTrial) {
        qCDebug(lcAccelerometer, "%s: buffer read failed (%s), set up anew", path().constData(),
                std::strerror(error));
        m_bufferOnTrial = true;
        reopen();
        if (m_bufferReader.isRunning())
            return;
    }
    m_bufferOnTrial = false;
    if (!m_bufferReader.isRunning() && m_attributesMember.isJoined())
        return;
    qWarning("Could not read the device's buffer %s, reading its attributes instead",
             std::strerror(error));
    readAttributesInstead();
}

void IioDeviceSource::reopenIfReplaced()
{
    // A device plugged in again has a new folder, or node; until it is usable the old one
    // answers.
    struct stat named;
    if (stat(path().constData(), &named) != 0
        || (!S_ISDIR(named.st_mode) && !S_ISCHR(named.st_mode)))
        return;
    if (quint64(named.st_dev) != m_device.namedDevice
        || quint64(named.st_ino) != m_device.namedInode
        || quint64(named.st_rdev) != m_device.namedNumber) {
        // Its set-up, and the old one's put-back, write both devices.
        if (!mayBlock()) {
            m_replacementDue = true;
            return;
        }
        reopen();
        return;
    }
    // In the same folder, an attribute written anew.
    m_device.attributes.reopenReplaced(m_device.iio);
}

// The device the path names now, set up anew; where it cannot be opened, the old one stays.
void IioDeviceSource::reopen()
{
    Device device;
    QByteArray failure;
    if (openFiles(&device, &failure) != 0 || readSettings(&device, &failure) != 0)
        return;
    stopReading();
    m_device = std::move(device);
    setDescribed(IioDeviceOffer::describe(m_device.iio));
    // Its settings once more, after its rate; those read above serve if that fails.
    if (startReading() == 0)
        readSettings(&m_device, &failure);
    forgetNamedIfReplaced(&m_device);
}

QList<PathFollower::Entry> IioDeviceSource::entriesBeneath() const
{
    // Before the first open, where it will be.
    const QByteArray folder
        = m_device.iio.folder().isEmpty() ? IioDevice::folderOf(path()) : m_device.iio.folder();
    QList<PathFollower::Entry> entries;
    if (folder.isEmpty())
        return entries;
    for (int axis = 0; axis < 3; ++axis)
        entries.append({ folder, IioDevice::raw(axis) });
    return entries;
}

Acquisition::Outcome IioDeviceSource::read(AccelerationValues *values, quint64 *sampledUs,
                                           int *error)
{
    if (m_bufferReader.isRunning())
        return readBuffer(values, sampledUs, error);
    double raw[3];
    switch (m_device.attributes.read(raw, error)) {
    case IioAttributeReader::Outcome::Failed:
        return isNoDataYet(*error) ? Acquisition::Outcome::Nothing : Acquisition::Outcome::Failed;
    case IioAttributeReader::Outcome::NotANumber:
        return Acquisition::Outcome::Nothing;
    case IioAttributeReader::Outcome::Values:
        break;
    }
    *values = { m_device.axes[0].applied(raw[0], m_divisor),
                m_device.axes[1].applied(raw[1], m_divisor),
                m_device.axes[2].applied(raw[2], m_divisor) };
    return Acquisition::Outcome::Values;
}

// Each axis scaled first, then turned: the matrix works on m/s².
AccelerationValues IioDeviceSource::turned(const AccelerationValues &values) const
{
    return m_device.mountMatrix ? m_device.mountMatrix->applied(values) : values;
}

AccelerationValues IioDeviceSource::countSize() const
{
    const auto count = [this](int axis) {
        const IioAxisScaling &scaling = m_device.axes[axis];
        return scaling.scale ? *scaling.scale : 1 / double(m_divisor);
    };
    return { count(0), count(1), count(2) };
}

Acquisition::Outcome IioDeviceSource::readBuffer(AccelerationValues *values, quint64 *sampledUs,
                                                 int *error)
{
    const IioBufferReader::Outcome outcome = m_bufferReader.read(error);
    switch (outcome) {
    case IioBufferReader::Outcome::Failed:
        m_bufferFailure = *error;
        if (mayBlock())
            setUpWhatIsDue();
        return Acquisition::Outcome::Nothing;
    case IioBufferReader::Outcome::Starved:
        m_fallBackDue = true;
        if (mayBlock())
            setUpWhatIsDue();
        return Acquisition::Outcome::Nothing;
    case IioBufferReader::Outcome::NoScans:
    case IioBufferReader::Outcome::Scans:
        break;
    }
    // Also for scans kept for later, as a burst's.
    if (m_bufferReader.frequencyJustChanged()) {
        m_samplingFrequency = m_bufferReader.samplingFrequency();
        m_settingsDue = true;
        // Scaled as the settings read then say: these scans give no reading where reads must not
        // block.
        if (!mayBlock())
            return Acquisition::Outcome::Nothing;
        setUpWhatIsDue();
    } else if (m_bufferReader.stampsJustDistrusted()) {
        tellReadingMethod();
    }
    if (!m_bufferReader.lastReadGaveNothing())
        m_bufferOnTrial = false;
    if (outcome == IioBufferReader::Outcome::NoScans)
        return Acquisition::Outcome::Nothing;
    *values = valuesOf(m_bufferReader.newest());
    *sampledUs = m_bufferReader.newestTimestampUs();
    return Acquisition::Outcome::Values;
}

QVector<AccelerationSample> IioDeviceSource::earlierSamples() const
{
    QVector<AccelerationSample> samples;
    if (!m_bufferReader.isRunning() || m_bufferReader.earlierCount() == 0)
        return samples;
    samples.reserve(m_bufferReader.earlierCount());
    for (int i = 0; i < m_bufferReader.earlierCount(); ++i) {
        const IioBufferReader::TimedScan earlier = m_bufferReader.earlier(i);
        AccelerationSample sample;
        sample.asRead = valuesOf(earlier.scan);
        sample.timestampUs = earlier.timestampUs;
        samples.append(sample);
    }
    return samples;
}

// As the attributes' values are: the same scaling.
AccelerationValues IioDeviceSource::valuesOf(const IioBuffer::Scan &scan) const
{
    return { m_device.axes[0].applied(double(scan.raw[0]), m_divisor),
             m_device.axes[1].applied(double(scan.raw[1]), m_divisor),
             m_device.axes[2].applied(double(scan.raw[2]), m_divisor) };
}

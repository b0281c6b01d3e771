// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iiodevicesource.h"

#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads an accelerometer through the attribute files in its device folder, one file per axis.
// open() gathers a complete Device through openDevice(): the folder's identity, three open raw
// files, scales, offsets and the mount matrix. read() then needs only the raw files at each tick
// and scales their numbers, and turned() applies the matrix as a separate step. reopenIfReplaced()
// builds a second Device the same way and swaps it in only once it is complete, so m_device is
// never half filled. The descriptors in m_device belong to this object, which closes them on a
// swap and at its end.
const char axisNames[3] = { 'x', 'y', 'z' };

QByteArray rawAttribute(int axis)
{
    return QByteArrayLiteral("in_accel_") + axisNames[axis] + "_raw";
}

// The first of the names that the folder holds; empty when it holds none.
QByteArray firstPresent(const QByteArray &folder, std::initializer_list<QByteArray> names)
{
    for (const QByteArray &name : names) {
        struct stat status;
        // Presence alone decides, not whether the file can be read: a broken specific attribute is
        // still chosen, and the caller then fails instead of quietly using a more general one.
        if (lstat((folder + '/' + name).constData(), &status) == 0)
            return name;
    }
    return QByteArray();
}

// A driver's attribute of a few bytes; nothing when it cannot be read.
std::optional<QByteArray> readAttribute(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[256];
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    if (length < 0)
        return std::nullopt;
    // The length is passed because read() adds no terminating zero. A line feed at the end is
    // kept.
    return QByteArray(text, int(length));
}

// A zero row would hold one resulting axis at 0 whatever the device measures, so openDevice()
// refuses such a matrix.
bool hasZeroRow(const MountMatrix &matrix)
{
    for (int row = 0; row < 3; ++row) {
        if (matrix.at(row, 0) == 0 && matrix.at(row, 1) == 0 && matrix.at(row, 2) == 0)
            return true;
    }
    return false;
}

} // namespace

bool IioDeviceSource::isDeviceFolder(const QByteArray &path)
{
    struct stat status;
    // stat(), not lstat(), so that a symbolic link to a device folder counts as the folder, as the
    // entries under /sys/bus/iio/devices are.
    if (stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        if (firstPresent(path, { rawAttribute(axis) }).isEmpty())
            return false;
    }
    return true;
}

IioDeviceSource::IioDeviceSource(const QByteArray &path, float divisor, bool mountMatrixReplaced)
    : AccelerationSource(path)
    , m_divisor(divisor)
    , m_mountMatrixReplaced(mountMatrixReplaced)
{ }

IioDeviceSource::~IioDeviceSource()
{
    close(m_device);
}

int IioDeviceSource::open()
{
    // Built aside, so that a failed open leaves m_device as it was and closes just what this
    // attempt had opened.
    Device device;
    if (const int error = openDevice(&device, &m_openFailure)) {
        close(device);
        return error;
    }
    close(m_device);
    // The copy takes over the descriptors, so the local Device must not be closed after this.
    m_device = device;
    return 0;
}

void IioDeviceSource::close(Device &device)
{
    // By reference, so that the -1 lands in the Device itself: closing it twice cannot hit a
    // descriptor number that has since been given to another file.
    for (int &fd : device.raw) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// 0, or the errno of the failure and the warning's text in *failure.
int IioDeviceSource::openDevice(Device *device, QByteArray *failure) const
{
    const QByteArray &folder = path();
    struct stat status;
    if (stat(folder.constData(), &status) != 0) {
        *failure = QByteArrayLiteral("Could not open file");
        return errno;
    }
    // Noted before any attribute is opened: if the folder is replaced during the opening, the
    // identity is the old one and reopenIfReplaced() sees the difference.
    device->folderDevice = quint64(status.st_dev);
    device->folderInode = quint64(status.st_ino);

    // The raw values stay open and are read every tick, like a line file.
    for (int axis = 0; axis < 3; ++axis) {
        device->raw[axis] = ::open((folder + '/' + rawAttribute(axis)).constData(),
                                   O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (device->raw[axis] < 0) {
            *failure = QByteArrayLiteral("Could not open file");
            return errno;
        }
    }
    // One file answers for all three, as they lie in the same folder.
    device->readsMayBlock = !isOnLocalFileSystem(device->raw[0]);

    // Read once: some drivers ask the chip for them. Per channel first, then per type, then for
    // the whole device.
    const auto number = [&](const QByteArray &name, double *value) {
        const std::optional<QByteArray> text = readAttribute(folder + '/' + name);
        const std::optional<double> parsed
            = text ? iioNumber(text->constData(), text->size()) : std::nullopt;
        // On failure *value keeps what it held.
        if (parsed)
            *value = *parsed;
        return parsed.has_value();
    };
    for (int axis = 0; axis < 3; ++axis) {
        const QByteArray channel = QByteArrayLiteral("in_accel_") + axisNames[axis];
        IioAxisScaling &scaling = device->axes[axis];
        const QByteArray scale
            = firstPresent(folder,
                           { channel + "_scale", QByteArrayLiteral("in_accel_scale"),
                             QByteArrayLiteral("scale") });
        // A missing scale is no error: scaling.scale stays unset, and countSize() then goes by the
        // divisor. One that is there but gives no number fails the opening.
        if (!scale.isEmpty()) {
            double value = 0;
            if (!number(scale, &value)) {
                *failure = "Could not use the device's " + scale;
                return EINVAL;
            }
            scaling.scale = value;
        }
        const QByteArray offset
            = firstPresent(folder,
                           { channel + "_offset", QByteArrayLiteral("in_accel_offset"),
                             QByteArrayLiteral("offset") });
        if (!offset.isEmpty() && !number(offset, &scaling.offset)) {
            *failure = "Could not use the device's " + offset;
            return EINVAL;
        }
    }

    // With the matrix replaced, the device's own is not even read, so a bad one cannot fail the
    // opening.
    if (!m_mountMatrixReplaced) {
        const QByteArray name = firstPresent(folder,
                                             { QByteArrayLiteral("in_accel_mount_matrix"),
                                               QByteArrayLiteral("mount_matrix"),
                                               QByteArrayLiteral("in_mount_matrix") });
        if (!name.isEmpty()) {
            const std::optional<QByteArray> text = readAttribute(folder + '/' + name);
            device->mountMatrix
                = text ? MountMatrix::fromText(QString::fromLatin1(text->trimmed())) : std::nullopt;
            if (!device->mountMatrix || hasZeroRow(*device->mountMatrix)) {
                *failure = "Could not use the device's " + name;
                return EINVAL;
            }
        }
    }
    return 0;
}

void IioDeviceSource::reopenIfReplaced()
{
    // A device plugged in again has a new folder; until it is usable the old one answers.
    struct stat named;
    // Device and inode are compared together, since an inode number is unique only within its file
    // system.
    if (stat(path().constData(), &named) != 0 || !S_ISDIR(named.st_mode)
        || (quint64(named.st_dev) == m_device.folderDevice
            && quint64(named.st_ino) == m_device.folderInode))
        return;
    Device device;
    // A local text: a failed attempt here is silent and leaves m_openFailure alone.
    QByteArray failure;
    if (openDevice(&device, &failure) != 0) {
        close(device);
        return;
    }
    close(m_device);
    m_device = device;
}

Acquisition::Outcome IioDeviceSource::read(AccelerationValues *values, int *error)
{
    // All three axes of one tick, or nothing: never a mix of fresh and failed ones.
    double scaled[3];
    for (int axis = 0; axis < 3; ++axis) {
        char text[64];
        // Reading from offset 0 makes sysfs produce the value anew and leaves no file position to
        // rewind.
        const ssize_t length = pread(m_device.raw[axis], text, sizeof text, 0);
        if (length < 0)
            return failedRead(error);
        const std::optional<double> raw = iioNumber(text, int(length));
        // Text that is no number gives no reading but is not reported as a failure. *values is
        // still untouched, even if an earlier axis was read.
        if (!raw)
            return Acquisition::Outcome::Nothing;
        scaled[axis] = m_device.axes[axis].applied(*raw, m_divisor);
    }
    *values = { scaled[0], scaled[1], scaled[2] };
    return Acquisition::Outcome::Values;
}

// Each axis scaled first, then turned: the matrix works on m/s².
AccelerationValues IioDeviceSource::turned(const AccelerationValues &values) const
{
    return m_device.mountMatrix ? m_device.mountMatrix->applied(values) : values;
}

// What one raw count is worth on each axis, before turned(). An offset plays no part, as it shifts
// values without changing the step between them. Without a scale, a divisor of 256 gives 1 / 256 =
// 0.00390625.
AccelerationValues IioDeviceSource::countSize() const
{
    const auto count = [this](int axis) {
        const IioAxisScaling &scaling = m_device.axes[axis];
        return scaling.scale ? *scaling.scale : 1 / double(m_divisor);
    };
    return { count(0), count(1), count(2) };
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iiodevicesource.h"

#include "iioattributenames.h"

#include <QHash>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char axisNames[3] = { 'x', 'y', 'z' };

QByteArray rawAttribute(int axis)
{
    return IioAttributeNames::raw(axisNames[axis]);
}

// The first of the names that the folder holds; empty when it holds none.
QByteArray firstPresent(const QByteArray &folder, const QByteArrayList &names)
{
    for (const QByteArray &name : names) {
        struct stat status;
        if (lstat((folder + '/' + name).constData(), &status) == 0)
            return name;
    }
    return QByteArray();
}

// A driver's attribute of a few bytes: 0, or the errno of the failure.
int readAttribute(const QByteArray &path, QByteArray *text)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[256];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    const int error = errno;
    ::close(fd);
    if (length < 0)
        return error;
    *text = QByteArray(buffer, int(length));
    return 0;
}

// Delivers an accelerometer's samples from the device's buffer where that can be used, else from
// its raw attributes. open() opens the files; prepare() joins the shared device at the wanted rate
// and then reads scales, offsets and mount matrix, which can depend on that rate. read() takes
// whichever way is running, and both use the scaling in m_device, read again after a frequency
// change that changeInterval() or a buffer read notices. A buffer without data for too long is
// given up for the attributes, and a replaced device is told by the identity of the file its path
// names.
bool hasZeroRow(const MountMatrix &matrix)
{
    for (int row = 0; row < 3; ++row) {
        // Such a row would hold one turned axis at 0 whatever the device measures; readSettings()
        // refuses the matrix for it.
        if (matrix.at(row, 0) == 0 && matrix.at(row, 1) == 0 && matrix.at(row, 2) == 0)
            return true;
    }
    return false;
}

} // namespace

bool IioDeviceSource::isDevice(const QByteArray &path)
{
    const QByteArray folder = attributeFolderOf(path);
    if (folder.isEmpty())
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        if (firstPresent(folder, { rawAttribute(axis) }).isEmpty())
            return false;
    }
    return true;
}

QByteArray IioDeviceSource::attributeFolderOf(const QByteArray &path)
{
    // Through any links, resolved one by one as the kernel does (and as test beds that stand in
    // for /dev can follow): udev names a device by a link to its node.
    const PathFollower::Route route = PathFollower::routeOf(path);
    struct stat status;
    if (!route.namesSomething || stat(route.named.constData(), &status) != 0)
        return QByteArray();
    if (S_ISDIR(status.st_mode))
        return path;
    if (!S_ISCHR(status.st_mode))
        return QByteArray();
    return "/sys/dev/char/" + QByteArray::number(major(status.st_rdev)) + ':'
        + QByteArray::number(minor(status.st_rdev));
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
    Device device;
    if (const int error = openFiles(&device, &m_openFailure)) {
        close(device);
        return error;
    }
    close(m_device);
    m_device = device;
    return 0;
}

int IioDeviceSource::prepare()
{
    return readSettings(&m_device, &m_openFailure);
}

void IioDeviceSource::close(Device &device)
{
    for (int &fd : device.raw) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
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
    device->folder = attributeFolderOf(path());
    if (device->folder.isEmpty()) {
        *failure = QByteArrayLiteral("Could not open file");
        return ENOTDIR;
    }
    const QByteArray &folder = device->folder;

    // The raw values stay open and are read every tick, like a line file.
    for (int axis = 0; axis < 3; ++axis) {
        device->raw[axis] = ::open((folder + '/' + rawAttribute(axis)).constData(),
                                   O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (device->raw[axis] < 0) {
            *failure = QByteArrayLiteral("Could not open file");
            return errno;
        }
        if (fstat(device->raw[axis], &status) == 0) {
            device->rawDevice[axis] = quint64(status.st_dev);
            device->rawInode[axis] = quint64(status.st_ino);
        }
    }
    device->readsMayBlock = !isOnLocalFileSystem(device->raw[0]);
    return 0;
}

// Read once, and each attribute once: some drivers ask the chip for them. Per channel first, then
// per type, then for the whole device. 0, or the errno of the failure and the warning's text in
// *failure.
int IioDeviceSource::readSettings(Device *device, QByteArray *failure) const
{
    const QByteArray &folder = device->folder;
    const auto text = [&](const QByteArray &name, QByteArray *content) {
        const int error = readAttribute(folder + '/' + name, content);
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
        const QByteArray scale = firstPresent(folder, IioAttributeNames::scale(axisNames[axis]));
        if (!scale.isEmpty()) {
            double value = 0;
            if (const int error = number(scale, &value))
                return error;
            scaling.scale = value;
        }
        const QByteArray offset = firstPresent(folder, IioAttributeNames::offset(axisNames[axis]));
        if (!offset.isEmpty()) {
            if (const int error = number(offset, &scaling.offset))
                return error;
        }
    }

    if (!m_mountMatrixReplaced) {
        const QByteArray name = firstPresent(folder, IioAttributeNames::mountMatrix());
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
        Device device;
        QByteArray failure;
        if (openFiles(&device, &failure) != 0 || readSettings(&device, &failure) != 0) {
            close(device);
            return;
        }
        close(m_device);
        m_device = device;
        return;
    }
    // In the same folder, an attribute written anew as a new file renamed over the old one, as
    // test beds such as umockdev write them.
    for (int axis = 0; axis < 3; ++axis) {
        const QByteArray attribute = m_device.folder + '/' + rawAttribute(axis);
        if (stat(attribute.constData(), &named) != 0
            || (quint64(named.st_dev) == m_device.rawDevice[axis]
                && quint64(named.st_ino) == m_device.rawInode[axis]))
            continue;
        const int fd = ::open(attribute.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::close(m_device.raw[axis]);
        m_device.raw[axis] = fd;
        m_device.rawDevice[axis] = quint64(named.st_dev);
        m_device.rawInode[axis] = quint64(named.st_ino);
    }
}

QList<PathFollower::Entry> IioDeviceSource::entriesBeneath() const
{
    // Before the first open, where it will be.
    const QByteArray folder
        = m_device.folder.isEmpty() ? attributeFolderOf(path()) : m_device.folder;
    QList<PathFollower::Entry> entries;
    if (folder.isEmpty())
        return entries;
    for (int axis = 0; axis < 3; ++axis)
        entries.append({ folder, rawAttribute(axis) });
    return entries;
}

Acquisition::Outcome IioDeviceSource::read(AccelerationValues *values, int *error)
{
    // All three axes of one tick, or nothing: never a mix of fresh and failed ones.
    double scaled[3];
    for (int axis = 0; axis < 3; ++axis) {
        char text[64];
        const ssize_t length = pread(m_device.raw[axis], text, sizeof text, 0);
        if (length < 0)
            return failedRead(error);
        const std::optional<double> raw = iioNumber(text, int(length));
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

AccelerationValues IioDeviceSource::countSize() const
{
    const auto count = [this](int axis) {
        const IioAxisScaling &scaling = m_device.axes[axis];
        // What one count is worth on the axis, before turning. The offset plays no part, as it
        // shifts values without changing the step between them. The divisor is widened so that the
        // division keeps double precision.
        return scaling.scale ? *scaling.scale : 1 / double(m_divisor);
    };
    return { count(0), count(1), count(2) };
}

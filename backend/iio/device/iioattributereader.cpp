// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iioattributereader.h"

#include "iio/maths/iiovalue.h"
#include "source/localfilesystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Keeps the files of a device's three axes open and reads their numbers on request. Opening also
// notes each file's device and inode; reopenReplaced() compares these with what the paths name now
// and swaps the descriptors that differ. close() sets each slot to -1, so it can run repeatedly,
// as opening, assignment and destruction rely on.
IioAttributeReader::~IioAttributeReader()
{
    close();
}

// The member defaults have set the descriptors to -1 by now, so the close() inside the assignment
// finds nothing to close.
IioAttributeReader::IioAttributeReader(IioAttributeReader &&other) noexcept
{
    *this = std::move(other);
}

IioAttributeReader &IioAttributeReader::operator=(IioAttributeReader &&other) noexcept
{
    if (this == &other)
        return *this;
    close();
    for (int axis = 0; axis < 3; ++axis) {
        // The other reader is left with -1, or its destructor would close descriptors that now
        // belong here.
        m_fds[axis] = std::exchange(other.m_fds[axis], -1);
        m_devices[axis] = other.m_devices[axis];
        m_inodes[axis] = other.m_inodes[axis];
    }
    m_readsMayBlock = other.m_readsMayBlock;
    return *this;
}

void IioAttributeReader::close()
{
    for (int &fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int IioAttributeReader::open(const IioDevice &device)
{
    close();
    for (int axis = 0; axis < 3; ++axis) {
        m_fds[axis]
            = ::open(device.path(device.raw(axis)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fds[axis] < 0) {
            const int error = errno;
            close();
            return error;
        }
        struct stat status;
        if (fstat(m_fds[axis], &status) == 0) {
            m_devices[axis] = quint64(status.st_dev);
            m_inodes[axis] = quint64(status.st_ino);
        }
    }
    m_readsMayBlock = !isOnLocalFileSystem(m_fds[0]);
    return 0;
}

// Only with Values is raw complete: a failure on a later axis leaves the earlier ones already
// filled in. *error is set only with Failed.
IioAttributeReader::Outcome IioAttributeReader::read(double raw[3], int *error) const
{
    for (int axis = 0; axis < 3; ++axis) {
        char text[64];
        // Offset 0 reads the file from its start at each tick, without a seek or a reopening.
        const ssize_t length = pread(m_fds[axis], text, sizeof text, 0);
        if (length < 0) {
            *error = errno;
            return Outcome::Failed;
        }
        const std::optional<double> value = iioNumber(text, int(length));
        if (!value)
            return Outcome::NotANumber;
        raw[axis] = *value;
    }
    return Outcome::Values;
}

void IioAttributeReader::reopenReplaced(const IioDevice &device)
{
    for (int axis = 0; axis < 3; ++axis) {
        const QByteArray attribute = device.path(device.raw(axis));
        struct stat named;
        // Inode numbers are unique only within one file system, so both must match. A path that
        // cannot be looked up keeps its open file.
        if (stat(attribute.constData(), &named) != 0
            || (quint64(named.st_dev) == m_devices[axis]
                && quint64(named.st_ino) == m_inodes[axis]))
            continue;
        const int fd = ::open(attribute.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The old descriptor is closed only once the new one is open; until then the axis stays on
        // its old file, and the unchanged notes let a later call try again.
        if (fd < 0)
            continue;
        ::close(m_fds[axis]);
        m_fds[axis] = fd;
        m_devices[axis] = quint64(named.st_dev);
        m_inodes[axis] = quint64(named.st_ino);
    }
}

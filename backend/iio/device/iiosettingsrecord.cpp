// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iiosettingsrecord.h"

#include "iio/device/iioattribute.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char folderName[] = "linuxsys-accelerometer";

// A folder of this user's that nobody else can write, and no link.
bool isOwnFolder(const QByteArray &path)
{
    struct stat status;
    return lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QByteArray ownFolderIn(const QByteArray &parent)
{
    if (parent.isEmpty() || !parent.startsWith('/') || !isOwnFolder(parent))
        return QByteArray();
    const QByteArray path = parent + '/' + folderName;
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QByteArray();
    return isOwnFolder(path) ? path : QByteArray();
}

QByteArray contentOf(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat status;
    QByteArray content;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid()
        && status.st_size < 65536) {
        content.resize(int(status.st_size));
        if (::read(fd, content.data(), size_t(content.size())) != content.size())
            content.clear();
    }
    ::close(fd);
    return content;
}

bool isRunning(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

QByteArray IioSettingsRecord::folder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return ownFolderIn(runtime);
    return geteuid() == 0 ? ownFolderIn("/run") : QByteArray();
}

int IioSettingsRecord::begin(const IioDevice &device)
{
    m_path.clear();
    const QByteArray records = folder();
    const QByteArray number = device.text("dev");
    const QByteArray folder = device.realFolder();
    if (records.isEmpty() || number.isEmpty() || folder.isEmpty())
        return 0;
    const QByteArray path = records + "/iio-" + QByteArray(number).replace(':', '-');
    const QByteArrayList written = device.attributesWritten();

    // What a program that is gone left.
    const QList<QByteArray> lines = contentOf(path).split('\n');
    if (lines.size() > 3 && lines[0] == "device " + folder && lines[1] == "number " + number
        && lines[2].startsWith("pid ")) {
        const pid_t owner = pid_t(lines[2].mid(4).toInt());
        if (owner != getpid() && isRunning(owner))
            return EBUSY;
        QList<QPair<QByteArray, QByteArray>> values;
        for (int i = 3; i < lines.size(); ++i) {
            const int equals = lines[i].indexOf('=');
            const QByteArray name = lines[i].left(equals);
            const QByteArray value = lines[i].mid(equals + 1);
            if (equals > 0 && written.contains(name) && IioDevice::isValidValue(name, value))
                values.append({ name, value });
        }
        // The buffer off first, as the kernel wants, and its enable as it was last.
        writeIioAttribute(device.path(IioDevice::bufferEnable()), "0\n");
        QByteArray enable;
        for (const auto &[name, value] : values) {
            if (name == IioDevice::bufferEnable())
                enable = value;
            else
                writeIioAttribute(device.path(name), value + '\n');
        }
        if (!enable.isEmpty())
            writeIioAttribute(device.path(IioDevice::bufferEnable()), enable + '\n');
    }

    QByteArray record = "device " + folder + "\nnumber " + number + "\npid "
        + QByteArray::number(getpid()) + '\n';
    for (const QByteArray &name : written)
        record += name + '=' + device.text(name) + '\n';
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const bool complete = ::write(fd, record.constData(), size_t(record.size())) == record.size();
    if (::close(fd) == 0 && complete && ::rename(temporary.constData(), path.constData()) == 0)
        m_path = path;
    else
        ::unlink(temporary.constData());
    return 0;
}

void IioSettingsRecord::end()
{
    if (!m_path.isEmpty())
        ::unlink(m_path.constData());
    m_path.clear();
}

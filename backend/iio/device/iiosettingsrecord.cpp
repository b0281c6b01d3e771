// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iiosettingsrecord.h"

#include "iio/device/iioattribute.h"

#include <QFile>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr char folderName[] = "linuxsys-accelerometer";
// Far more than any device's attributes need.
constexpr qint64 maxRecordSize = 65536;

// A folder of the user's that nobody else can write, and no link: 0, or why not.
int checkOwnFolder(const QByteArray &path, uid_t user, bool exactly0700)
{
    struct stat status;
    // lstat() does not follow a link, so one in the folder's place ends in ENOTDIR below.
    if (lstat(path.constData(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    if (status.st_uid != user)
        return EPERM;
    // The strict check compares all twelve mode bits, so 0755 fails it. The other refuses only
    // writing by group or others, and 0755 passes.
    if (exactly0700 ? (status.st_mode & 07777) != 0700 : (status.st_mode & (S_IWGRP | S_IWOTH)))
        return EPERM;
    return 0;
}

void tellUnkept(int error)
{
    static std::atomic<bool> told { false };
    // exchange() returns the earlier value, so one thread alone gets to warn, once in the life of
    // the process. Later errors of any kind stay silent.
    if (!told.exchange(true))
        qWarning("Could not keep a record of the device's settings %s", std::strerror(error));
}

bool isSameFile(int fd, const QByteArray &path)
{
    struct stat opened;
    struct stat named;
    // Device and inode together identify a file, so this tells whether the name still leads to the
    // one that was opened.
    return fstat(fd, &opened) == 0 && lstat(path.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

QByteArray IioSettingsRecord::folderFor(uid_t user, const QByteArray &runtime,
                                        const QByteArray &rootFolder, int *error)
{
    *error = 0;
    // The runtime folder comes first, and root alone may fall back to rootFolder. Anyone else gets
    // an empty path with the error left at 0, which claim() takes as no place for records and does
    // not warn about.
    QByteArray parent;
    if (runtime.startsWith('/') && checkOwnFolder(runtime, user, true) == 0)
        parent = runtime;
    else if (user == 0)
        parent = rootFolder;
    else
        return QByteArray();
    if (user == 0 && parent == rootFolder) {
        if ((*error = checkOwnFolder(parent, user, false)))
            return QByteArray();
    }
    const QByteArray path = parent + '/' + folderName;
    // A folder that exists already is accepted here, which is why its owner and mode are checked
    // next.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = errno;
        return QByteArray();
    }
    if ((*error = checkOwnFolder(path, user, false)))
        return QByteArray();
    return path;
}

QByteArray IioSettingsRecord::folder(int *error)
{
    int ignored = 0;
    return folderFor(geteuid(), qgetenv("XDG_RUNTIME_DIR"), QByteArrayLiteral("/run"),
                     error ? error : &ignored);
}

QList<QPair<QByteArray, QByteArray>> IioSettingsRecord::valuesOf(const QByteArray &text,
                                                                 const QByteArray &folder,
                                                                 const QByteArray &number,
                                                                 const QByteArrayList &written)
{
    QList<QPair<QByteArray, QByteArray>> values;
    const QList<QByteArray> lines = text.split('\n');
    // The first three lines must fit exactly, so a number now given to another device does not
    // bring back the settings of the former one. An empty or cut record gives no values.
    if (lines.size() < 4 || lines[0] != "device " + folder || lines[1] != "number " + number
        || !lines[2].startsWith("pid "))
        return values;
    for (int i = 3; i < lines.size(); ++i) {
        const int equals = lines[i].indexOf('=');
        const QByteArray name = lines[i].left(equals);
        const QByteArray value = lines[i].mid(equals + 1);
        // "buffer/enable=1" splits at the first equals sign. A line without one, such as the empty
        // one after the last line feed, has equals at -1 and is skipped, as are names the device
        // does not have and values they cannot hold.
        if (equals > 0 && written.contains(name) && IioDevice::isValidValue(name, value))
            values.append({ name, value });
    }
    return values;
}

// The record's own file is the lock: a new one is locked before it takes the name, and one
// unlinked or replaced while another waited for it is not the record any more.
IioSettingsRecord::Claim IioSettingsRecord::claim(const IioDevice &device)
{
    // Lets go of what an earlier claim holds, so one object can be used again for another device.
    end();
    int error = 0;
    const QByteArray records = folder(&error);
    const QByteArray number = device.text("dev");
    const QByteArray realFolder = device.realFolder();
    if (records.isEmpty()) {
        if (error != 0)
            tellUnkept(error);
        return Claim::Unkept;
    }
    if (number.isEmpty() || realFolder.isEmpty())
        return Claim::Unkept;
    const QByteArray path = pathIn(records, number);
    // Between open() and flock() the holder may replace or remove the record, which leaves this
    // lock on a file without the name. Each new attempt opens what the name leads to by then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Never waits: whatever sits at the name, a FIFO included, opens at once.
        const int fd = ::open(path.constData(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            tellUnkept(errno);
            return Claim::Unkept;
        }
        struct stat status;
        // The size is checked before any of the file is read into memory.
        const int unusable = fstat(fd, &status) != 0 ? errno
            : !S_ISREG(status.st_mode)               ? EINVAL
            : status.st_uid != geteuid()             ? EPERM
            : status.st_size > maxRecordSize         ? EFBIG
                                                     : 0;
        if (unusable != 0) {
            ::close(fd);
            tellUnkept(unusable);
            return Claim::Unkept;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved at once, because close() may change errno.
            const int lockError = errno;
            ::close(fd);
            if (lockError == EWOULDBLOCK)
                return Claim::HeldElsewhere;
            tellUnkept(lockError);
            return Claim::Unkept;
        }
        if (!isSameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        QByteArray text(int(status.st_size), '\0');
        // A partial read counts as nothing, so no half record is put back. A file just created is
        // empty and leaves nothing over.
        if (pread(fd, text.data(), size_t(text.size()), 0) != text.size())
            text.clear();
        m_path = path;
        m_fd = fd;
        m_realFolder = realFolder;
        m_number = number;
        // Values found here come from a holder that did not reach end(). They are only remembered;
        // begin() writes them.
        m_leftOver = valuesOf(text, realFolder, number, device.attributesWritten());
        return Claim::Held;
    }
    tellUnkept(EAGAIN);
    return Claim::Unkept;
}

QByteArray IioSettingsRecord::pathIn(const QByteArray &records, const QByteArray &number)
{
    // The number 240:0 gives the file name iio-240-0.
    return number.isEmpty() ? QByteArray()
                            : records + "/iio-" + QByteArray(number).replace(':', '-');
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 812 00:1a:4711 0 EOF"; a program waiting for
// the lock has "->" before its type.
qint64 IioSettingsRecord::holderOf(const IioDevice &device, const QByteArray &locks)
{
    const QByteArray records = folder();
    const QByteArray path = records.isEmpty() ? QByteArray() : pathIn(records, device.text("dev"));
    struct stat record;
    // The record is only looked at, never opened or locked, so asking who holds it cannot get in
    // the way of a claim.
    if (path.isEmpty() || lstat(path.constData(), &record) != 0 || !S_ISREG(record.st_mode))
        return 0;
    QFile file(QFile::decodeName(locks));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // simplified() makes single spaces of the padding so that the fields can be counted. For a
        // waiting program the arrow moves into fields[1], and the line is skipped.
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[3] != "WRITE")
            continue;
        const QList<QByteArray> file = fields[5].split(':');
        bool isMajor = false;
        bool isMinor = false;
        bool isInode = false;
        // The device numbers are hexadecimal and the inode decimal: 00:1a:4711 is major 0, minor
        // 26, inode 4711. The flags matter because text that does not parse gives 0, which could
        // equal a real major number.
        if (file.size() != 3 || file[0].toUInt(&isMajor, 16) != major(record.st_dev)
            || file[1].toUInt(&isMinor, 16) != minor(record.st_dev)
            || file[2].toULongLong(&isInode) != quint64(record.st_ino) || !isMajor || !isMinor
            || !isInode)
            continue;
        return fields[4].toLongLong();
    }
    return 0;
}

void IioSettingsRecord::begin(const IioDevice &device)
{
    // Does nothing without a claim, and runs once for each claim, even when keeping the record
    // fails below.
    if (m_fd < 0 || m_begun)
        return;
    m_begun = true;
    // The old settings go back before the new record is made; otherwise it would store what the
    // interrupted program had set as if it were the user's own.
    if (!m_leftOver.isEmpty()) {
        // The buffer off first, as the kernel wants, and its enable as it was last.
        writeIioAttribute(device.path(IioDevice::bufferEnable()), "0\n");
        QByteArray enable;
        for (const auto &[name, value] : std::as_const(m_leftOver)) {
            // Held back until the others are written, since turning the buffer on early could make
            // the driver refuse them.
            if (name == IioDevice::bufferEnable())
                enable = value;
            else
                writeIioAttribute(device.path(name), value + '\n');
        }
        if (!enable.isEmpty())
            writeIioAttribute(device.path(IioDevice::bufferEnable()), enable + '\n');
        m_leftOver.clear();
    }

    // These three lines are the ones valuesOf() checks, so the two must change together.
    QByteArray record = "device " + m_realFolder + "\nnumber " + m_number + "\npid "
        + QByteArray::number(getpid()) + '\n';
    for (const QByteArray &name : device.attributesWritten())
        record += name + '=' + device.text(name) + '\n';
    // Whole or not at all: written under a name of this process's, locked before it replaces the
    // record.
    const QByteArray temporary = m_path + '.' + QByteArray::number(getpid()) + ".new";
    ::unlink(temporary.constData());
    const int fd
        = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL takes only a file made by this very call, so anything that reappears at the name
    // after the unlink is an error.
    if (fd < 0) {
        tellUnkept(errno);
        return;
    }
    const bool complete = ::write(fd, record.constData(), size_t(record.size())) == record.size();
    // The order keeps the name on a locked file throughout: lock the new one, rename it over the
    // old, and only then close the old. A program that had opened the old one finds through
    // isSameFile() that it lost its name, and tries again.
    if (complete && flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::rename(temporary.constData(), m_path.constData()) == 0) {
        ::close(m_fd);
        m_fd = fd;
        return;
    }
    // A short write need not set errno, hence EIO. m_fd still holds the claimed file, so the
    // device stays claimed without a new record.
    tellUnkept(complete ? errno : EIO);
    ::close(fd);
    ::unlink(temporary.constData());
}

void IioSettingsRecord::end()
{
    // Calling this twice, or without a claim, is harmless. Below, the name goes before the lock
    // does, so nobody can lock the record while it is still to be removed.
    if (m_fd < 0)
        return;
    // A record left over stays for a program that can put it back.
    if (m_leftOver.isEmpty())
        ::unlink(m_path.constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_realFolder.clear();
    m_number.clear();
    m_begun = false;
    m_leftOver.clear();
}

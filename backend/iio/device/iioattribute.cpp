// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/device/iioattribute.h"

#include "iio/maths/iiovalue.h"
#include "source/tracecategory.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Reads and writes small attribute files by path and keeps an undo list of what was changed. A
// change reads the present text first and is noted only once the new text has gone in; undoing
// walks the notes through the same writing helper. Failures travel as errno values, with 0 for
// success.
int readIioAttribute(const QByteArray &path, QByteArray *text)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[256];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    // Saved before close(), which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (length < 0)
        return error;
    *text = QByteArray(buffer, int(length));
    return 0;
}

int writeIioAttribute(const QByteArray &path, const QByteArray &text)
{
    // Truncated: sysfs ignores it, and a test bed's plain file then holds just the new value.
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    // A short write sets no errno, so it is reported as EIO; an error from close() counts only
    // when the write succeeded.
    int error = written < 0 ? errno : written != text.size() ? EIO : 0;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

std::optional<double> readIioNumber(const QByteArray &path)
{
    QByteArray text;
    if (readIioAttribute(path, &text) != 0)
        return std::nullopt;
    return iioNumber(text.constData(), text.size());
}

int IioAttributeChanges::write(const QByteArray &path, const QByteArray &value)
{
    QByteArray before;
    if (const int error = readIioAttribute(path, &before))
        return error;
    // Without the trim, "1\n" would not match "1". A match is neither written nor noted, so
    // restore() leaves that attribute alone.
    before = before.trimmed();
    if (before == value)
        return 0;
    if (const int error = writeIioAttribute(path, value + '\n'))
        return error;
    m_changes.append({ path, before });
    return 0;
}

// An attribute written twice has two notes: taken from 4 to 8 to 16, it gets 8 and then 4 back,
// where the other order would leave it at 8.
void IioAttributeChanges::restore()
{
    // Nothing more can be done about one the driver refuses now.
    for (auto change = m_changes.crbegin(); change != m_changes.crend(); ++change) {
        const int error = writeIioAttribute(change->path, change->before + '\n');
        qCDebug(lcAccelerometer, "%s put back to \"%s\"%s", change->path.constData(),
                change->before.constData(), error ? ", refused" : "");
    }
    m_changes.clear();
}

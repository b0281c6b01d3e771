// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/iioattribute.h"

#include "iio/iiosamplingfrequency.h"
#include "iio/iiovalue.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads and writes driver attributes as short text, and picks and applies a sampling frequency
// through them. Failures come back as an errno, or as an empty optional where a number is wanted.
// Each change made through IioAttributeChanges leaves its old text there, so the same object must
// later restore it.
int readIioAttribute(const QByteArray &path, QByteArray *text)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[256];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    // Kept before close(), which may overwrite errno.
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
    // A short write leaves only part of the value, so it counts as EIO.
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

IioSamplingFrequencyChoice IioSamplingFrequencyChoice::of(const QByteArray &folder, double pollRate)
{
    IioSamplingFrequencyChoice choice;
    for (const char *name : { "/in_accel_sampling_frequency", "/sampling_frequency" }) {
        struct stat status;
        if (lstat((folder + name).constData(), &status) == 0) {
            choice.attribute = folder + name;
            break;
        }
    }
    if (choice.attribute.isEmpty())
        return choice;
    choice.before = readIioNumber(choice.attribute);
    QByteArray available;
    // Without a readable list of frequencies nothing is chosen here, and applied() then writes
    // only if a choice was already set.
    if (readIioAttribute(choice.attribute + "_available", &available) == 0)
        choice.chosen = chosenSamplingFrequency(available.constData(), available.size(), pollRate);
    return choice;
}

std::optional<double> IioSamplingFrequencyChoice::applied(IioAttributeChanges *changes) const
{
    if (attribute.isEmpty())
        return std::nullopt;
    if (chosen)
        changes->write(attribute, QByteArray::number(*chosen, 'g', 15));
    // Read back rather than assumed, since a driver may settle on another value than the one
    // written.
    return readIioNumber(attribute);
}

int IioAttributeChanges::write(const QByteArray &path, const QByteArray &value)
{
    QByteArray before;
    if (const int error = readIioAttribute(path, &before))
        return error;
    // Without the trailing newline, "100\n" matches "100" and is neither written nor recorded;
    // "100.000" differs as text and is written.
    before = before.trimmed();
    if (before == value)
        return 0;
    if (const int error = writeIioAttribute(path, value + '\n'))
        return error;
    m_changes.append({ path, before });
    return 0;
}

// Newest first, so an attribute changed twice ends at its first value: 100 to 200 to 400 is undone
// as 200, then 100.
void IioAttributeChanges::restore()
{
    // Nothing more can be done about one the driver refuses now.
    for (auto change = m_changes.crbegin(); change != m_changes.crend(); ++change)
        writeIioAttribute(change->path, change->before + '\n');
    m_changes.clear();
}

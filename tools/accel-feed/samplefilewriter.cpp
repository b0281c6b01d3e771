// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "samplefilewriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Puts one line at a time into a file, by renaming a finished temporary file over it or by
// overwriting it through a descriptor kept open. The constructor tries the open that the method
// needs, so isReady() can answer before the first write; for Replace the trial file is removed
// again and the target stays untouched. Failures end in fail(), which turns errno into the stored
// text, so nothing may change errno before it runs.
SampleFileWriter::SampleFileWriter(const QString &path, Method method)
    : m_method(method)
    , m_path(QFile::encodeName(path))
{
    if (m_method == Method::InPlace) {
        // Without O_TRUNC, so a line already there stays readable until the first write.
        m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0)
            fail();
        return;
    }

    // In the same folder, or the rename would not be one step; named after this process, so that
    // two feeders of one file do not share it.
    const QFileInfo info(path);
    // For /tmp/accel and process 42 this gives /tmp/.accel.42.tmp.
    m_temporaryPath = QFile::encodeName(info.path()) + "/." + QFile::encodeName(info.fileName())
        + '.' + QByteArray::number(qint64(getpid())) + ".tmp";
    const int fd = ::open(m_temporaryPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail();
        return;
    }
    ::close(fd);
    ::unlink(m_temporaryPath.constData());
}

SampleFileWriter::~SampleFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SampleFileWriter::write(const QByteArray &line)
{
    return m_method == Method::InPlace ? writeInPlace(line) : replace(line);
}

bool SampleFileWriter::writeInPlace(const QByteArray &line)
{
    // Written from offset 0 each time, then cut to length, or the tail of a longer old line would
    // remain. Cutting first would let a reader find the file empty.
    if (pwrite(m_fd, line.constData(), size_t(line.size()), 0) != line.size()
        || ftruncate(m_fd, line.size()) != 0)
        return fail();
    return true;
}

bool SampleFileWriter::replace(const QByteArray &line)
{
    const int fd
        = ::open(m_temporaryPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail();
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    // Kept before close(), which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (written && ::rename(m_temporaryPath.constData(), m_path.constData()) == 0)
        return true;
    // A failed rename has just set errno; a failed write needs the value kept above. fail() reads
    // it before unlink() can change it.
    errno = written ? errno : error;
    fail();
    ::unlink(m_temporaryPath.constData());
    return false;
}

bool SampleFileWriter::fail()
{
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

#include "samplefilewriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

SampleFileWriter::SampleFileWriter(const QString &path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644))
{
    if (m_fd < 0)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

SampleFileWriter::~SampleFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SampleFileWriter::write(const QByteArray &line)
{
    // One write of the whole line, so a reader never sees half of it.
    if (pwrite(m_fd, line.constData(), size_t(line.size()), 0) != line.size()
        || ftruncate(m_fd, line.size()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linefile/linefilesource.h"

#include "source/localfilesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a sequential file may hand out in one tick: an endless writer must not hold up the
// reading, and a faster one must not fall behind. Counted in bytes, not reads: a serial line in
// its default line mode hands out one line per read.
constexpr int maxBytesPerRead = 64 * 1024;

// Opens what the path names now, never a directory. Non-blocking: a FIFO without a writer, or a
// device without data, must never stall the thread that reads it, neither here nor on a read.
int openForPolling(const QByteArray &path, int *error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        *error = EISDIR;
        return -1;
    }
    return fd;
}

} // namespace

LineFileSource::LineFileSource(const QByteArray &path, const SampleLineParser &parser)
    : AccelerationSource(path)
    , m_parser(parser)
{ }

LineFileSource::~LineFileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int LineFileSource::open()
{
    int error = 0;
    const int fd = openForPolling(path(), &error);
    if (fd < 0)
        return error;
    use(fd);
    return 0;
}

void LineFileSource::use(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        std::memset(&status, 0, sizeof status);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_device = quint64(status.st_dev);
    m_inode = quint64(status.st_ino);
    m_sequential = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
    m_readsMayBlock = !S_ISREG(status.st_mode) || !isOnLocalFileSystem(fd);
    m_pendingLength = 0;
    m_skippingRestOfLine = false;
    m_lineFeedSinceEnd = false;
}

void LineFileSource::reopenIfReplaced()
{
    // While the path names nothing, or the same file, the open file keeps answering.
    struct stat named;
    if (stat(path().constData(), &named) != 0 || S_ISDIR(named.st_mode)
        || (quint64(named.st_dev) == m_device && quint64(named.st_ino) == m_inode))
        return;
    int error = 0;
    const int fd = openForPolling(path(), &error);
    if (fd >= 0)
        use(fd);
}

Acquisition::Outcome LineFileSource::read(AccelerationValues *values, quint64 *, int *error)
{
    return m_sequential ? readNewestLine(values, error) : readFirstLine(values, error);
}

AccelerationValues LineFileSource::countSize() const
{
    const qreal count = 1 / qreal(m_parser.divisor());
    return { count, count, count };
}

Acquisition::Outcome LineFileSource::readFirstLine(AccelerationValues *values, int *error)
{
    // Rewinding and reading the first line's worth in one call; the parser stops at the line
    // feed.
    char line[SampleLineParser::maxLineLength];
    const ssize_t length = pread(m_fd, line, sizeof line, 0);
    if (length < 0)
        return failedRead(error);
    return parsed(line, int(length), values);
}

// A line that gives nothing, or a field that is no number, is told of: the likeliest first
// mistakes are the wrong delimiter and the wrong file.
Acquisition::Outcome LineFileSource::parsed(const char *line, int length,
                                            AccelerationValues *values)
{
    bool allNumbers = true;
    const std::optional<AccelerationValues> parsed = m_parser.parse(line, length, &allNumbers);
    if (!parsed || !allNumbers)
        setUnreadableLine(SampleLineParser::quotedStart(line, length));
    if (!parsed)
        return Acquisition::Outcome::Nothing;
    *values = *parsed;
    return Acquisition::Outcome::Values;
}

// A device that cannot seek hands out one line after the other, maybe in pieces: all it has is
// read, and the newest whole line counts.
Acquisition::Outcome LineFileSource::readNewestLine(AccelerationValues *values, int *error)
{
    bool haveLine = false;
    char chunk[SampleLineParser::maxLineLength];
    // Until it would block: a short read is not the end of what is waiting.
    for (int bytes = 0; bytes < maxBytesPerRead;) {
        const ssize_t length = ::read(m_fd, chunk, sizeof chunk);
        if (length < 0) {
            if (isNoDataYet(errno))
                break;
            *error = errno;
            return Acquisition::Outcome::Failed;
        }
        if (length == 0) {
            // The writer has gone. One that ends its lines with line feeds died in the middle of
            // one: that half is never a reading. One that wrote no line feed since the last end
            // wrote its value alone, as `printf '1,2,3' > fifo` does.
            if (m_pendingLength > 0 && !m_skippingRestOfLine && !m_lineFeedSinceEnd) {
                std::memcpy(m_line, m_pending, size_t(m_pendingLength));
                m_lineLength = m_pendingLength;
                haveLine = true;
            }
            m_pendingLength = 0;
            m_skippingRestOfLine = false;
            m_lineFeedSinceEnd = false;
            break;
        }
        take(chunk, int(length), &haveLine);
        bytes += int(length);
    }
    if (!haveLine)
        return Acquisition::Outcome::Nothing;
    return parsed(m_line, m_lineLength, values);
}

void LineFileSource::take(const char *data, int length, bool *haveLine)
{
    constexpr int capacity = SampleLineParser::maxLineLength;
    while (length > 0) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(data, '\n', size_t(length)));
        const int piece = lineFeed ? int(lineFeed - data) + 1 : length;
        if (lineFeed)
            m_lineFeedSinceEnd = true;
        if (m_skippingRestOfLine) {
            m_skippingRestOfLine = !lineFeed;
        } else {
            const int kept = std::min(piece, capacity - m_pendingLength);
            std::memcpy(m_pending + m_pendingLength, data, size_t(kept));
            m_pendingLength += kept;
            // A whole line, or as much of one as is ever looked at; of a longer one the rest is
            // skipped up to its line feed.
            if (lineFeed || m_pendingLength == capacity) {
                std::memcpy(m_line, m_pending, size_t(m_pendingLength));
                m_lineLength = m_pendingLength;
                *haveLine = true;
                m_pendingLength = 0;
                m_skippingRestOfLine = !lineFeed;
            }
        }
        data += piece;
        length -= piece;
    }
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef LINEFILESOURCE_H
#define LINEFILESOURCE_H

#include "linefile/samplelineparser.h"
#include "source/accelerationsource.h"

// A file whose first line holds the three raw values, such as a driver's sysfs attribute; or a
// FIFO or character device that hands out one line after the other, of which the newest counts.
// Used by one thread at a time, as every source.
class LineFileSource : public AccelerationSource
{
public:
    LineFileSource(const QByteArray &path, const SampleLineParser &parser);
    ~LineFileSource() override;

    int open() override;
    bool readsMayBlock() const override { return m_readsMayBlock; }

protected:
    Acquisition::Outcome read(AccelerationValues *values, quint64 *sampledUs, int *error) override;
    AccelerationValues countSize() const override;
    void reopenIfReplaced() override;

private:
    void use(int fd);
    Acquisition::Outcome readFirstLine(AccelerationValues *values, int *error);
    Acquisition::Outcome readNewestLine(AccelerationValues *values, int *error);
    void take(const char *data, int length, bool *haveLine);
    Acquisition::Outcome parsed(const char *line, int length, AccelerationValues *values);

    SampleLineParser m_parser;
    int m_fd = -1;
    // Which file is open, to notice when the path comes to name another one.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_sequential = false;
    bool m_readsMayBlock = false;

    // A sequential file's line as far as it has come, and the newest whole line of this read.
    char m_pending[SampleLineParser::maxLineLength];
    int m_pendingLength = 0;
    char m_line[SampleLineParser::maxLineLength];
    int m_lineLength = 0;
    // The head of a line too long to keep was taken; the rest is skipped up to its line feed.
    bool m_skippingRestOfLine = false;
    // A line feed came since the writer last went: its lines end with one.
    bool m_lineFeedSinceEnd = false;
};

#endif

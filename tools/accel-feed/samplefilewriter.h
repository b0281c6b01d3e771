#ifndef SAMPLEFILEWRITER_H
#define SAMPLEFILEWRITER_H

#include <QByteArray>
#include <QString>

// Rewrites a sample file in place. A reader keeps the file open across samples, so the file is
// never replaced: the new line goes to offset 0 and the file is cut to its length.
class SampleFileWriter
{
public:
    explicit SampleFileWriter(const QString &path);
    ~SampleFileWriter();
    SampleFileWriter(const SampleFileWriter &) = delete;
    SampleFileWriter &operator=(const SampleFileWriter &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

    bool write(const QByteArray &line);

private:
    int m_fd = -1;
    QString m_error;
};

#endif

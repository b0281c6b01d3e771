// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef SAMPLEFILEWRITER_H
#define SAMPLEFILEWRITER_H

#include <QByteArray>
#include <QString>

// Writes each new line into a sample file that a reader polls.
class SampleFileWriter
{
public:
    enum class Method {
        // A new file, renamed over the old one: a reader sees the old line or the new, never a mix.
        Replace,
        // The new line over the old one in the same file, as a driver's attribute changes. A
        // reader that reads meanwhile can see part of each.
        InPlace,
    };

    explicit SampleFileWriter(const QString &path, Method method = Method::Replace);
    ~SampleFileWriter();
    SampleFileWriter(const SampleFileWriter &) = delete;
    SampleFileWriter &operator=(const SampleFileWriter &) = delete;

    // False when the file (or, for Replace, its folder) cannot be written; errorString() says why.
    bool isReady() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    bool write(const QByteArray &line);

private:
    bool writeInPlace(const QByteArray &line);
    bool replace(const QByteArray &line);
    bool fail();

    Method m_method;
    QByteArray m_path;
    // Replace: where the next line is written before it takes the file's name.
    QByteArray m_temporaryPath;
    // InPlace: the file, kept open.
    int m_fd = -1;
    QString m_error;
};

#endif

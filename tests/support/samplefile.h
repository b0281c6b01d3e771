// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef SAMPLEFILE_H
#define SAMPLEFILE_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A sample file in a folder of its own, rewritten in place as a driver would.
class SampleFile
{
public:
    explicit SampleFile(const QByteArray &content = QByteArray(),
                        const QString &name = QStringLiteral("sample"));

    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    bool write(const QByteArray &content) const;
    // Any file, created when missing.
    static bool writeTo(const QString &path, const QByteArray &content);

private:
    QTemporaryDir m_dir;
    QString m_path;
};

#endif

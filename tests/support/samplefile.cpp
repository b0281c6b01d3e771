// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "samplefile.h"

#include <QFile>

SampleFile::SampleFile(const QByteArray &content, const QString &name)
    : m_path(m_dir.filePath(name))
{
    write(content);
}

bool SampleFile::write(const QByteArray &content) const
{
    return writeTo(m_path, content);
}

bool SampleFile::writeTo(const QString &path, const QByteArray &content)
{
    // Truncating keeps the inode, so a backend holding the file open sees the new content.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

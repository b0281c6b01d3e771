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
    // Truncating keeps the inode, so a backend holding the file open sees the new content.
    QFile file(m_path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

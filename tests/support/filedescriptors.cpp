// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "filedescriptors.h"

#include <QDir>
#include <QFile>

#include <algorithm>

int openFileDescriptors()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // System adds the descriptors that are not regular files, such as pipes, sockets and character
    // devices, which Files alone would leave out of the count.
    const QStringList entries = fds.entryList(QDir::Files | QDir::System);
    return int(std::count_if(entries.cbegin(), entries.cend(), [&fds](const QString &fd) {
        return !QFile::symLinkTarget(fds.filePath(fd)).endsWith(QLatin1String("inotify"));
    }));
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iionodeholders.h"

#include "iio/device/iiosettingsrecord.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Finds the processes that have a device, by way of a proc folder. One search compares the node's
// device number with that of the files each process has open; the other asks IioSettingsRecord for
// a pid, using the folder's locks file. Both pass the pid to holderOf, which falls back to "a
// program" when comm cannot be opened.
IioNodeHolder holderOf(qint64 pid, const QByteArray &procFolder)
{
    QFile comm(QFile::decodeName(procFolder + '/' + QByteArray::number(pid) + "/comm"));
    IioNodeHolder holder;
    holder.pid = pid;
    holder.name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : "a program";
    return holder;
}

} // namespace

QList<IioNodeHolder> iioRecordHolders(const QByteArray &path, const QByteArray &procFolder)
{
    const qint64 pid = IioSettingsRecord::holderOf(IioDevice::named(path), procFolder + "/locks");
    return pid > 0 ? QList<IioNodeHolder> { holderOf(pid, procFolder) } : QList<IioNodeHolder>();
}

QList<IioNodeHolder> iioNodeHolders(const QByteArray &node, const QByteArray &procFolder)
{
    QList<IioNodeHolder> holders;
    struct stat named;
    // A regular file in place of a node ends here with an empty list, as does a path that does not
    // exist.
    if (stat(node.constData(), &named) != 0 || !S_ISCHR(named.st_mode))
        return holders;
    const QString proc = QFile::decodeName(procFolder);
    const QStringList processes = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool isNumber = false;
        const qint64 pid = process.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        // Another user's files cannot be listed: they are not looked at.
        const QString fds = proc + QLatin1Char('/') + process + QStringLiteral("/fd");
        const QStringList open
            = QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : open) {
            struct stat status;
            const QByteArray path = QFile::encodeName(fds + QLatin1Char('/') + fd);
            // stat() follows the fd link to the open file, so the node is found under whatever
            // name it was opened.
            if (stat(path.constData(), &status) != 0 || !S_ISCHR(status.st_mode)
                || status.st_rdev != named.st_rdev)
                continue;
            holders.append(holderOf(pid, procFolder));
            // One match is enough: a process with the node open twice is listed once.
            break;
        }
    }
    return holders;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef FOLDERENTRYWATCHER_H
#define FOLDERENTRYWATCHER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QVector>

#include <functional>

// Tells the backends of one thread when a folder entry on their path's route (a link it leads
// through, the file it names, or its first missing part) is created, removed or renamed, so that
// a tick need not look up the path itself. One inotify
// instance per thread, not per sensor: a user may only have a few of them. It lives until the
// thread finishes.
class FolderEntryWatcher : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QByteArray folder;
        QByteArray name;

        bool operator==(const Entry &other) const
        {
            return folder == other.folder && name == other.name;
        }
    };

    // Sets *changed whenever one of the entries changes, until unwatch(changed), and then calls
    // `whenChanged` if given; replaces what was watched for `changed` before. False unless every
    // one of them is watched: the caller must then look for itself.
    static bool watch(bool *changed, const QList<Entry> &entries,
                      const std::function<void()> &whenChanged = {});
    static void unwatch(bool *changed);

private:
    struct Watch
    {
        int descriptor;
        QByteArray name;
        bool *changed;
        std::function<void()> whenChanged;
    };

    explicit FolderEntryWatcher(int fd);
    ~FolderEntryWatcher() override;

    void readEvents();
    void remove(bool *changed, const QVector<int> &keptDescriptors);

    int m_fd;
    QSocketNotifier m_notifier;
    QVector<Watch> m_watches;
};

#endif

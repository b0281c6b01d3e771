// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "watching/folderentrywatcher.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {

// Whatever can make the name stand for another file, or for none.
constexpr uint32_t entryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

thread_local FolderEntryWatcher *threadWatcher = nullptr;

} // namespace

FolderEntryWatcher::FolderEntryWatcher(int fd)
    : m_fd(fd)
    , m_notifier(fd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &FolderEntryWatcher::readEvents);
}

FolderEntryWatcher::~FolderEntryWatcher()
{
    if (threadWatcher == this)
        threadWatcher = nullptr;
    m_notifier.setEnabled(false);
    ::close(m_fd);
}

bool FolderEntryWatcher::watch(bool *changed, const QList<Entry> &entries,
                               const std::function<void()> &whenChanged)
{
    FolderEntryWatcher *watcher = threadWatcher;
    if (!watcher) {
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return false;
        // Kept while the thread runs, even when idle: closing an instance that had watches waits
        // for the kernel's grace period, about a millisecond, and sensors start and stop often.
        watcher = threadWatcher = new FolderEntryWatcher(fd);
        connect(QThread::currentThread(), &QThread::finished, watcher, &QObject::deleteLater);
    }

    QVector<Watch> added;
    QVector<int> descriptors;
    bool all = true;
    for (const Entry &entry : entries) {
        // The same folder watched twice gives the same descriptor.
        const int descriptor
            = inotify_add_watch(watcher->m_fd, entry.folder.constData(), entryChanges);
        if (descriptor >= 0) {
            added.append({ descriptor, entry.name, changed, whenChanged });
            descriptors.append(descriptor);
        } else {
            all = false;
        }
    }
    watcher->remove(changed, descriptors);
    watcher->m_watches += added;
    return all && !entries.isEmpty();
}

void FolderEntryWatcher::unwatch(bool *changed)
{
    if (threadWatcher)
        threadWatcher->remove(changed, {});
}

void FolderEntryWatcher::remove(bool *changed, const QVector<int> &keptDescriptors)
{
    QVector<int> dropped;
    for (const Watch &watch : std::as_const(m_watches)) {
        if (watch.changed == changed && !keptDescriptors.contains(watch.descriptor))
            dropped.append(watch.descriptor);
    }
    m_watches.erase(
        std::remove_if(m_watches.begin(), m_watches.end(),
                       [changed](const Watch &watch) { return watch.changed == changed; }),
        m_watches.end());
    // A folder stays watched while anybody else still watches it.
    for (const int descriptor : std::as_const(dropped)) {
        const bool stillUsed
            = std::any_of(m_watches.cbegin(), m_watches.cend(), [descriptor](const Watch &watch) {
                  return watch.descriptor == descriptor;
              });
        if (!stillUsed)
            inotify_rm_watch(m_fd, descriptor);
    }
}

void FolderEntryWatcher::readEvents()
{
    alignas(struct inotify_event) char buffer[4096];
    QVector<bool *> told;
    QVector<std::function<void()>> toTell;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            // Events were lost, or the folder itself went: everybody concerned looks again.
            const bool everyone = event->mask & IN_Q_OVERFLOW;
            const bool wholeFolder = event->len == 0;
            for (const Watch &watch : std::as_const(m_watches)) {
                if (everyone
                    || (watch.descriptor == event->wd
                        && (wholeFolder || qstrcmp(watch.name.constData(), event->name) == 0))) {
                    *watch.changed = true;
                    if (watch.whenChanged && !told.contains(watch.changed)) {
                        told.append(watch.changed);
                        toTell.append(watch.whenChanged);
                    }
                }
            }
            // The kernel has dropped that watch.
            if (event->mask & IN_IGNORED) {
                m_watches.erase(std::remove_if(m_watches.begin(), m_watches.end(),
                                               [event](const Watch &watch) {
                                                   return watch.descriptor == event->wd;
                                               }),
                                m_watches.end());
            }
        }
    }
    // Once all is read: whoever is told may watch anew.
    for (const std::function<void()> &tell : std::as_const(toTell))
        tell();
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "watching/pathfollower.h"

#include <QByteArrayList>

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's own limit on links followed in one look-up.
constexpr int maxLinks = 40;

// An empty folder is the start of a relative path; inotify needs a name for it.
PathFollower::Entry entryIn(const QByteArray &folder, const QByteArray &name)
{
    return { folder.isEmpty() ? QByteArrayLiteral(".") : folder, name };
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

PathFollower::~PathFollower()
{
    // The thread's watcher holds a pointer to m_changed, which must not outlive this object.
    unwatch();
}

// With b a link to c, /a/b gives the entries (/a, b) and (/a, c), and names /a/c.
PathFollower::Route PathFollower::routeOf(const QByteArray &path)
{
    Route route;
    // Resolved part by part, as the kernel does, so that every link on the way is seen, even one
    // that leads nowhere now.
    QByteArrayList parts = path.split('/');
    QByteArray folder = path.startsWith('/') ? QByteArrayLiteral("/") : QByteArray();
    int links = 0;
    while (!parts.isEmpty()) {
        const QByteArray name = parts.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            // Left for the kernel to resolve: cutting off the last part would fail for a relative
            // path's empty folder.
            folder = joined(folder, name);
            continue;
        }
        const QByteArray current = joined(folder, name);
        struct stat status;
        if (lstat(current.constData(), &status) != 0) {
            // Missing: its entry is what tells when it comes.
            route.entries.append(entryIn(folder, name));
            return route;
        }
        if (S_ISLNK(status.st_mode)) {
            route.entries.append(entryIn(folder, name));
            char target[PATH_MAX];
            const ssize_t length = readlink(current.constData(), target, sizeof target);
            // The 41st link ends the look-up, so a loop of links ends too, naming nothing.
            if (length <= 0 || ++links > maxLinks)
                return route;
            const QByteArray leadsTo(target, int(length));
            // The target's parts go before those left: y/z with w left gives y, z, w. A relative
            // target starts from the link's own folder, so that stays.
            parts = leadsTo.split('/') + parts;
            if (leadsTo.startsWith('/'))
                folder = QByteArrayLiteral("/");
            continue;
        }
        if (parts.isEmpty() || std::all_of(parts.cbegin(), parts.cend(), [](const QByteArray &p) {
                return p.isEmpty() || p == ".";
            })) {
            route.entries.append(entryIn(folder, name));
            route.namesSomething = true;
            route.named = current;
            return route;
        }
        folder = current;
    }
    // Reached when no named part comes last, as with "/" or a closing "..".
    return route;
}

bool PathFollower::beginLookUp()
{
    const bool watchAnew = m_changed || !m_complete;
    // Cleared before the look-up, so that a change told during it still counts for the next.
    m_changed = false;
    return watchAnew;
}

void PathFollower::follow(const Route &route, bool watchAnew)
{
    m_namesSomething = route.namesSomething;
    // After a change, equal entries are watched anew too: inotify follows the folder itself, and
    // another may now bear its name.
    if (!watchAnew && route.entries == m_watched)
        return;
    m_watched = route.entries;
    m_complete = FolderEntryWatcher::watch(&m_changed, m_watched, m_whenChanged);
}

void PathFollower::unwatch()
{
    FolderEntryWatcher::unwatch(&m_changed);
    m_watched.clear();
    // Makes lookUpDue() true until a route is followed again.
    m_complete = false;
}

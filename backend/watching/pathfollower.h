// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef PATHFOLLOWER_H
#define PATHFOLLOWER_H

#include "watching/folderentrywatcher.h"

#include <QByteArray>
#include <QList>

#include <functional>

// Knows when a sensor's path may have come to name another file, or a file again: it watches the
// folder entry of every link the path leads through and of what it names at the end, or of its
// first missing part. Lives in the sensor's thread.
class PathFollower
{
public:
    using Entry = FolderEntryWatcher::Entry;

    // What the path leads through now. Only reads the file system: safe on any thread.
    struct Route
    {
        QList<Entry> entries;
        bool namesSomething = false;
        // What it names at the end, every link on the way resolved.
        QByteArray named;
    };
    static Route routeOf(const QByteArray &path);

    PathFollower() = default;
    ~PathFollower();
    PathFollower(const PathFollower &) = delete;
    PathFollower &operator=(const PathFollower &) = delete;

    // Something on the route changed, a part of it could not be watched, or the path named
    // nothing when it was last looked up: a tick must look it up.
    bool lookUpDue() const { return m_changed || !m_complete || !m_namesSomething; }
    // Called before each look-up; whether its route must be watched anew afterwards.
    bool beginLookUp();
    // Watches the route a look-up found.
    void follow(const Route &route, bool watchAnew);
    // Called as soon as something on the watched route changes, for whoever cannot ask
    // lookUpDue() at its own ticks.
    void setWhenChanged(std::function<void()> whenChanged)
    {
        m_whenChanged = std::move(whenChanged);
    }
    void unwatch();

private:
    bool m_changed = false;
    bool m_complete = false;
    bool m_namesSomething = true;
    QList<Entry> m_watched;
    std::function<void()> m_whenChanged;
};

#endif

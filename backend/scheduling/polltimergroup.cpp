// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "scheduling/polltimergroup.h"

#include "scheduling/readscheduler.h"

#include <QEvent>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

thread_local PollTimerGroup *threadGroup = nullptr;

} // namespace

PollTimerGroup::~PollTimerGroup()
{
    if (threadGroup == this)
        threadGroup = nullptr;
}

void PollTimerGroup::join(ReadScheduler *owner, int interval)
{
    PollTimerGroup *group = threadGroup;
    if (!group) {
        group = threadGroup = new PollTimerGroup;
        connect(QThread::currentThread(), &QThread::finished, group, &QObject::deleteLater);
    }
    const bool shared = std::any_of(
        group->m_members.cbegin(), group->m_members.cend(),
        [interval](const Member &member) { return member.owner && member.interval == interval; });
    group->m_members.append({ owner, interval, shared });
    if (shared)
        group->waitForTickOf(interval);
}

void PollTimerGroup::leave(ReadScheduler *owner)
{
    PollTimerGroup *group = threadGroup;
    if (!group)
        return;
    const auto member = std::find_if(group->m_members.begin(), group->m_members.end(),
                                     [owner](const Member &m) { return m.owner == owner; });
    if (member == group->m_members.end())
        return;
    const int interval = member->interval;
    if (member->owner)
        member->owner->removeEventFilter(group);
    group->m_members.erase(member);
    // Whoever still waits for the one that left waits for another.
    group->waitForTickOf(interval);
}

// The timer to wait for: one of that interval that is not waiting itself, else any of them.
void PollTimerGroup::waitForTickOf(int interval)
{
    const Member *leader = nullptr;
    bool anyWaiting = false;
    for (const Member &member : std::as_const(m_members)) {
        if (!member.owner || member.interval != interval)
            continue;
        anyWaiting = anyWaiting || member.waiting;
        if (!leader || (leader->waiting && !member.waiting))
            leader = &member;
    }
    if (leader && anyWaiting)
        leader->owner->installEventFilter(this);
}

bool PollTimerGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Timer)
        return false;
    watched->removeEventFilter(this);
    const auto leader = std::find_if(m_members.cbegin(), m_members.cend(),
                                     [watched](const Member &m) { return m.owner == watched; });
    if (leader == m_members.cend())
        return false;
    // Once this pass is over, so that those of them due in it still tick.
    const int interval = leader->interval;
    QMetaObject::invokeMethod(
        this, [this, interval] { restartAll(interval); }, Qt::QueuedConnection);
    return false;
}

// All within a few microseconds of each other, so that they expire together from now on.
void PollTimerGroup::restartAll(int interval)
{
    for (Member &member : m_members) {
        if (!member.owner || member.interval != interval)
            continue;
        member.waiting = false;
        member.owner->restartPollTimer();
    }
}

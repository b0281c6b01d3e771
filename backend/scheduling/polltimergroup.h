// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef POLLTIMERGROUP_H
#define POLLTIMERGROUP_H

#include <QObject>
#include <QPointer>
#include <QVector>

// Makes the poll timers of one thread that share an interval fire together, so that the thread
// wakes once per tick for all its sensors instead of once per sensor. Qt keeps the phase a timer
// started with, and coalesces none of them itself. When a timer joins while others of its
// interval run, all of them are started again right after the next tick of one of them; from
// then on they expire in the same pass of the event loop. The one that joined may wait up to one
// interval longer for its first tick; the others lose none.
class ReadScheduler;

class PollTimerGroup : public QObject
{
    Q_OBJECT

public:
    // `owner` runs its poll timer of `interval`; the group has it restarted to bring it in step.
    // Both run on the owner's thread.
    static void join(ReadScheduler *owner, int interval);
    static void leave(ReadScheduler *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Member
    {
        QPointer<ReadScheduler> owner;
        int interval;
        bool waiting;
    };

    PollTimerGroup() = default;
    ~PollTimerGroup() override;

    void waitForTickOf(int interval);
    void restartAll(int interval);

    QVector<Member> m_members;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "terminationwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Written by the signal handler, read by the event loop.
int signalPipe[2] = { -1, -1 };
} // namespace

// Carries signals into the event loop through a pipe: handle() writes the signal number, and the
// notifier wakes readPipe(), which emits it as a Qt signal. The pipe is shared by the whole
// process and reused by a later watcher.
TerminationWatcher::TerminationWatcher(QObject *parent)
    : QObject(parent)
{
    // Without a pipe no handler is installed, so the signals keep their effect.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::readPipe);

    struct sigaction action = {};
    action.sa_handler = &TerminationWatcher::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

TerminationWatcher::~TerminationWatcher()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

void TerminationWatcher::handle(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // write() may be called from a signal handler; emitting a Qt signal may not.
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

void TerminationWatcher::readPipe()
{
    unsigned char byte;
    // The pipe is non-blocking, so the loop ends once it is empty.
    while (read(signalPipe[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}

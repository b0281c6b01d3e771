// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef PROCESSTHREADS_H
#define PROCESSTHREADS_H

// The threads of this process now, as /proc lists them: a reading thread that outlives its use
// shows.
int processThreads();

#endif

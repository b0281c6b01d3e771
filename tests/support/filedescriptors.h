// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef FILEDESCRIPTORS_H
#define FILEDESCRIPTORS_H

// The process's open file descriptors, less the inotify instance that a thread running sensors
// keeps for as long as it lives.
int openFileDescriptors();

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef LOCALFILESYSTEM_H
#define LOCALFILESYSTEM_H

// Whether the file is on a local disk or in memory, whose reads come from the page cache or the
// disk. Anything else (sysfs, procfs, FUSE, a network's) may make each read wait for a driver, a
// daemon or a server.
bool isOnLocalFileSystem(int fd);

#endif

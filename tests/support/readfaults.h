// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef READFAULTS_H
#define READFAULTS_H

#include <QByteArray>

#include <vector>

// Makes the reads of one file slow, hang or fail, as drivers do, for the test program it is
// linked into: it stands in for the C library's open, read, pread and close there (and for
// inotify_add_watch, stat and lstat, to fail watches and count look-ups). Only files opened after
// it was told of them are affected.
namespace ReadFaults {

// Only counts the reads and look-ups of that file.
void track(const QByteArray &path);
void delayReads(const QByteArray &path, int milliseconds);
// Until releaseHungReads(); the process may also exit meanwhile.
void hangReads(const QByteArray &path);
void releaseHungReads();
// The same file's reads hang again, on the descriptors it has open now.
void hangReadsAgain();
// Every n-th read fails with `error`.
void failEveryNthRead(const QByteArray &path, int n, int error);
// Each read fails with the next of these errors in turn, round and round; 0 lets one succeed.
void failReadsInTurn(const QByteArray &path, const std::vector<int> &errors);
// Watches of this folder fail as when the user's inotify limits are used up.
void failWatchesOf(const QByteArray &folder);
// Opens of `path` give a new descriptor of `fd`'s open file, as a pipe standing in for a device's
// node. Their reads go straight to the C library, past any preloaded library.
void openInstead(const QByteArray &path, int fd);
// Back to the C library's behaviour; the counts start again.
void reset();

// Reads of the affected file, on the thread that called reset() and on any other.
int readsOnMainThread();
int readsOnOtherThreads();
// stat and lstat calls for paths that begin with the affected one.
int lookUps();

} // namespace ReadFaults

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "readfaults.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// beforeRead() applies one of these to reads of the tracked descriptors, and counts the read first
// in all four cases.
enum class Fault { None, Delay, Hang, FailInTurn };

struct State
{
    std::mutex mutex;
    std::condition_variable released;
    Fault fault = Fault::None;
    QByteArray path;
    QByteArray unwatchableFolder;
    // Paths opened as another descriptor's file instead.
    std::vector<std::pair<QByteArray, int>> replacements;
    int milliseconds = 0;
    // The errors the reads fail with in turn, 0 for one that succeeds.
    std::vector<int> errors;
    size_t reads = 0;
    bool hangReleased = false;
    // Open descriptors of path: opened() adds them, close() removes them, and a read of one not
    // listed passes untouched.
    std::vector<int> descriptors;
    // Whichever thread first calls state(), until reset() puts its own caller here.
    pthread_t mainThread = pthread_self();
    int readsOnMain = 0;
    int readsElsewhere = 0;
    int lookUps = 0;
};

// Never destroyed: threads left in a hung read may still use it while the process exits.
State &state()
{
    static State *const instance = new State;
    return *instance;
}

// Tested before the mutex is taken, so that while nothing is tracked the checks it guards cost no
// lock.
std::atomic<bool> active { false };
// Apart from the faults, so that reads of replacements cost nothing more.
std::atomic<bool> replacing { false };
// The descriptors handed out for replaced paths, whose reads go straight to the C library.
std::array<std::atomic<bool>, 1024> straightReads {};

bool readsStraight(int fd)
{
    // Descriptors of 1024 and above have no slot and take the ordinary path through beforeRead().
    return fd >= 0 && size_t(fd) < straightReads.size() && straightReads[size_t(fd)];
}

void setReadsStraight(int fd, bool straight)
{
    if (fd >= 0 && size_t(fd) < straightReads.size())
        straightReads[size_t(fd)] = straight;
}

template<typename Function> Function next(const char *name)
{
    // RTLD_NEXT skips this program's own definition; a plain lookup would find the wrapper again
    // and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void opened(const char *path, int fd)
{
    if (fd < 0 || !active)
        return;
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // The bytes must match exactly: a relative or differently spelled path to the same file is not
    // tracked.
    if (!s.path.isEmpty() && s.path == path)
        s.descriptors.push_back(fd);
}

// False when the read is to fail, with errno set.
bool beforeRead(int fd)
{
    if (!active)
        return true;
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (std::find(s.descriptors.cbegin(), s.descriptors.cend(), fd) == s.descriptors.cend())
        return true;
    if (pthread_equal(pthread_self(), s.mainThread))
        ++s.readsOnMain;
    else
        ++s.readsElsewhere;
    switch (s.fault) {
    case Fault::None:
        return true;
    case Fault::Delay: {
        // Copied while the mutex is held, which is then let go: sleeping with it would stall every
        // other wrapper that needs the state.
        const int milliseconds = s.milliseconds;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return true;
    }
    case Fault::Hang:
        // Waiting gives up the mutex, so releaseHungReads() can take it. The condition also lets
        // through a read that arrives after the release, and sends a spurious wake-up back to
        // waiting.
        s.released.wait(lock, [&s] { return s.hangReleased; });
        return true;
    case Fault::FailInTurn: {
        // The list must not be empty, as its size is the divisor. With { 0, 0, EIO } reads 0 and 1
        // succeed, read 2 fails, and read 3 starts again at the first entry.
        const int error = s.errors[s.reads++ % s.errors.size()];
        if (error == 0)
            return true;
        errno = error;
        return false;
    }
    }
    return true;
}

void configure(Fault fault, const QByteArray &path)
{
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.fault = fault;
    s.path = path;
    // Descriptors opened earlier are forgotten, even for the same path; the counts of reads and
    // look-ups carry on.
    s.descriptors.clear();
    active = true;
}

} // namespace

namespace ReadFaults {

void track(const QByteArray &path)
{
    configure(Fault::None, path);
}

void delayReads(const QByteArray &path, int milliseconds)
{
    configure(Fault::Delay, path);
    state().milliseconds = milliseconds;
}

void hangReads(const QByteArray &path)
{
    configure(Fault::Hang, path);
    state().hangReleased = false;
}

void releaseHungReads()
{
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Stays true, so later reads do not hang either until hangReadsAgain() or hangReads() clears
    // it.
    s.hangReleased = true;
    s.released.notify_all();
}

void hangReadsAgain()
{
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Leaves path and descriptors alone, unlike configure(), so a file that is already open stays
    // affected.
    s.fault = Fault::Hang;
    s.hangReleased = false;
}

void failEveryNthRead(const QByteArray &path, int n, int error)
{
    // n must be at least 1, for back() needs an element. With n = 3 the list is { 0, 0, error },
    // so reads 3, 6, 9 and so on fail.
    std::vector<int> errors(size_t(n), 0);
    errors.back() = error;
    failReadsInTurn(path, errors);
}

void failReadsInTurn(const QByteArray &path, const std::vector<int> &errors)
{
    configure(Fault::FailInTurn, path);
    const std::lock_guard<std::mutex> lock(state().mutex);
    state().errors = errors;
    state().reads = 0;
}

void failWatchesOf(const QByteArray &folder)
{
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.unwatchableFolder = folder;
    active = true;
}

void openInstead(const QByteArray &path, int fd)
{
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // The caller keeps fd, which has to stay open as long as opens are to be replaced. The first
    // entry for a path wins.
    s.replacements.emplace_back(path, fd);
    replacing = true;
}

void reset()
{
    // Before the lock below, since it takes the same mutex, which is not recursive.
    releaseHungReads();
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.fault = Fault::None;
    s.path.clear();
    s.unwatchableFolder.clear();
    s.replacements.clear();
    s.descriptors.clear();
    s.mainThread = pthread_self();
    s.readsOnMain = s.readsElsewhere = s.lookUps = 0;
    active = false;
    replacing = false;
}

int readsOnMainThread()
{
    const std::lock_guard<std::mutex> lock(state().mutex);
    return state().readsOnMain;
}

int readsOnOtherThreads()
{
    const std::lock_guard<std::mutex> lock(state().mutex);
    return state().readsElsewhere;
}

int lookUps()
{
    const std::lock_guard<std::mutex> lock(state().mutex);
    return state().lookUps;
}

} // namespace ReadFaults

// What the program calls instead of the C library's functions of these names.
extern "C" {

int open(const char *path, int flags, ...)
{
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    if (replacing) {
        State &s = state();
        const std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto &replacement : s.replacements) {
            if (replacement.first != path)
                continue;
            // A duplicate shares the offset and status flags of the original, so of the caller's
            // flags only O_CLOEXEC counts. Returning here skips opened(): these reads are neither
            // counted nor made to fail.
            const int fd
                = fcntl(replacement.second, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
            setReadsStraight(fd, true);
            return fd;
        }
    }
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    const int fd = real(path, flags, mode);
    opened(path, fd);
    return fd;
}

int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    // Both marks go before the real close: once that frees the number, another thread's open may
    // get it, and its fresh mark would be wiped.
    setReadsStraight(fd, false);
    if (active) {
        State &s = state();
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.descriptors.erase(std::remove(s.descriptors.begin(), s.descriptors.end(), fd),
                            s.descriptors.end());
    }
    return real(fd);
}

ssize_t read(int fd, void *buffer, size_t count)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    // Past preloaded libraries too: umockdev's wraps every read in two more system calls, which a
    // device's node does not cost.
    static const auto library = reinterpret_cast<ssize_t (*)(int, void *, size_t)>(
        dlsym(dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD), "read"));
    // library is the C library's own read: RTLD_NOLOAD only gives a handle of the copy already
    // loaded.
    if (readsStraight(fd))
        return library(fd, buffer, count);
    return beforeRead(fd) ? real(fd, buffer, count) : -1;
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    return beforeRead(fd) ? real(fd, buffer, count, offset) : -1;
}

int inotify_add_watch(int fd, const char *path, uint32_t mask)
{
    static const auto real = next<int (*)(int, const char *, uint32_t)>("inotify_add_watch");
    if (active) {
        State &s = state();
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.unwatchableFolder.isEmpty() && s.unwatchableFolder == path) {
            errno = ENOSPC;
            return -1;
        }
    }
    return real(fd, path, mask);
}

namespace {

void lookingUp(const char *path)
{
    if (!active)
        return;
    State &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Compares only the beginning: for /tmp/a, look-ups of /tmp/a/b and /tmp/ab count as well.
    if (!s.path.isEmpty() && std::strncmp(path, s.path.constData(), size_t(s.path.size())) == 0)
        ++s.lookUps;
}

} // namespace

int lstat(const char *path, struct stat *status)
{
    static const auto real = next<int (*)(const char *, struct stat *)>("lstat");
    // Counted before the call, so that look-ups of missing files count too.
    lookingUp(path);
    return real(path, status);
}

int stat(const char *path, struct stat *status)
{
    static const auto real = next<int (*)(const char *, struct stat *)>("stat");
    lookingUp(path);
    return real(path, status);
}
}

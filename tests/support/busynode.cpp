// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Preloaded into a program, stands in for the C library's open: a path that ends in $BUSY_NODE
// fails with EBUSY, as a device node does while another program holds it. Test beds cannot
// refuse a second opener themselves.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

bool isBusy(const char *path)
{
    const char *busy = std::getenv("BUSY_NODE");
    if (!busy || !*busy || !path)
        return false;
    const size_t length = std::strlen(path);
    const size_t busyLength = std::strlen(busy);
    return length >= busyLength && std::strcmp(path + length - busyLength, busy) == 0;
}

template<typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
}

// The C library's function of that name and type, unless the path is the busy node.
template<typename Function, typename... Arguments>
int openUnlessBusy(const char *name, const char *path, Arguments... arguments)
{
    if (isBusy(path)) {
        errno = EBUSY;
        return -1;
    }
    return next<Function>(name)(path, arguments...);
}

using VariadicOpen = int (*)(const char *, int, ...);
using CheckedOpen = int (*)(const char *, int);

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openUnlessBusy<VariadicOpen>("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openUnlessBusy<VariadicOpen>("open64", path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    return openUnlessBusy<CheckedOpen>("__open_2", path, flags);
}

int __open64_2(const char *path, int flags)
{
    return openUnlessBusy<CheckedOpen>("__open64_2", path, flags);
}

} // extern "C"

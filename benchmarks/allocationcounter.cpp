// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "allocationcounter.h"

#include <atomic>
#include <cstddef>

// glibc's own entry points, under the names it exports them as as well.
extern "C" void *__libc_malloc(std::size_t size);
extern "C" void *__libc_calloc(std::size_t count, std::size_t size);
extern "C" void *__libc_realloc(void *pointer, std::size_t size);

namespace {
std::atomic<bool> enabled { false };
std::atomic<std::uint64_t> allocations { 0 };

void note()
{
    if (enabled.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// Defined in the program, these take the place of the C library's for every library it loads.
extern "C" void *malloc(std::size_t size)
{
    note();
    return __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *pointer, std::size_t size)
{
    note();
    return __libc_realloc(pointer, size);
}

void AllocationCounter::setEnabled(bool on)
{
    enabled = on;
}

std::uint64_t AllocationCounter::count()
{
    return allocations;
}

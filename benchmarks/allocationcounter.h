// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ALLOCATIONCOUNTER_H
#define ALLOCATIONCOUNTER_H

#include <cstdint>

// Counts the heap allocations of the whole process (malloc, calloc, realloc) while enabled.
namespace AllocationCounter {
void setEnabled(bool enabled);
std::uint64_t count();
} // namespace AllocationCounter

#endif

# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Cross-building for 64-bit Arm Linux with Debian's multiarch packages: the cross compiler from
# g++-aarch64-linux-gnu, Qt's arm64 libraries and headers from qtbase5-dev:arm64 and
# libqt5sensors5-dev:arm64. moc and the other code generators are the native ones that those
# packages' CMake files name.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Programs run through the emulator, tests included.
find_program(QEMU_AARCH64 qemu-aarch64)
if(QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QEMU_AARCH64}")
endif()

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

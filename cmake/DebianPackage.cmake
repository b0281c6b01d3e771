# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# A Debian package of the plugin and the tools: `cpack -G DEB` in a build folder. The packages of
# the two majors install side by side.
set(CPACK_GENERATOR DEB)
if(QT_MAJOR_VERSION EQUAL 5)
    set(CPACK_PACKAGE_NAME linuxsys-accelerometer)
else()
    set(CPACK_PACKAGE_NAME linuxsys-accelerometer-qt6)
endif()
set(PACKAGE_MAINTAINER
    "Seed 9118ccb2 maintainers <maintainers@users.noreply.c-seed-9118ccb2.example>"
    CACHE STRING "Name and address of the Debian packages' maintainer")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The linuxsys accelerometer authors")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Qt ${QT_MAJOR_VERSION} Sensors accelerometer backend for sample files and IIO devices")
set(CPACK_PACKAGE_DESCRIPTION
    "Gives every QAccelerometer, in C++ or QML, the acceleration that a driver
writes as a line of text into a file such as a sysfs attribute, or that an
industrial-I/O device gives through its attributes or its buffer, read at 1 to
100 Hz. Includes accel-monitor to watch the readings, accel-feed to simulate a
device, and accel-calibrate to find the divisor and mount matrix of a board.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
else()
    execute_process(COMMAND dpkg --print-architecture
        OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET)
endif()

# What Debian asks of every package: its copyright and its changelog, compressed without a name or
# a time stamp.
set(PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog
    OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${PACKAGE_DOC_DIR})

include(CPack)

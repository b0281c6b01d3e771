# A Debian package of the plugin and the tools: `cpack -G DEB` in a build folder. The packages of
# the two majors install side by side.
set(CPACK_GENERATOR DEB)
if(QT_MAJOR_VERSION EQUAL 5)
    set(CPACK_PACKAGE_NAME linuxsys-accelerometer)
    set(DEBIAN_QT_LIBRARIES libqt5core5a libqt5sensors5)
else()
    set(CPACK_PACKAGE_NAME linuxsys-accelerometer-qt6)
    set(DEBIAN_QT_LIBRARIES libqt6core6 libqt6sensors6)
endif()
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "linuxsys accelerometer developers")
set(CPACK_PACKAGE_CONTACT "linuxsys accelerometer developers <accel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Qt ${QT_MAJOR_VERSION} Sensors accelerometer backend that reads a driver's sample file")
set(CPACK_PACKAGE_DESCRIPTION
    "Gives every QAccelerometer, in C++ or QML, the acceleration that a driver writes as a line \
of text into a file such as a sysfs attribute, polled at 1 to 100 Hz. Includes accel-monitor and \
accel-feed to watch readings and to simulate a device.")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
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
include(CPack)

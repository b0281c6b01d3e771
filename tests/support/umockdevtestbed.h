// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef UMOCKDEVTESTBED_H
#define UMOCKDEVTESTBED_H

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Fake devices for umockdev-run, as the tests and benchmarks that read them describe them.

// umockdev-run, which runs a program with a testbed of fake devices; empty when it cannot serve.
QString umockdevRun();
// The environment of a program run under umockdev: its preload library comes before the
// sanitizers' runtime of a sanitizer build, which is harmless here; and $XDG_RUNTIME_DIR is a
// folder of the test program's own.
QProcessEnvironment underUmockdev(QProcessEnvironment environment);

// An industrial-I/O accelerometer with a buffer, iio:deviceN under /devices/platform/accel-test
// with its node /dev/iio:deviceN (240:N): x, y, z as le:s16/16>>0 (raw attributes 7, 0 and 1000,
// scale 0.009806650), a temperature of 8 bits enabled, and a 64-bit timestamp; sampling at
// 12.5 Hz of "12.5 25 50 100 200" unless told otherwise; its timestamps on the real-time clock;
// its buffer's watermark 1, or none, as before Linux 4.2.
struct UmockdevAccelerometer
{
    // What trigger/current_trigger holds; with `ownTrigger`, the device's own is there to set.
    QByteArray currentTrigger;
    bool ownTrigger = true;
    QByteArray bufferEnabled = "0";
    QByteArray samplingFrequency = "12.5";
    QByteArray frequencies = "12.5 25 50 100 200";
    // Empty: none.
    QByteArray watermark = "1";

    QByteArray description(int number) const;
};

// Scans at 100 Hz, stamped from 5 s on.
constexpr qint64 umockdevFirstScanNs = 5000000000;
constexpr qint64 umockdevScanPeriodNs = 10000000;

// Its scan number `index`, of 16 bytes: x = first + 2 index + 1, y = -index, z = 1000, stamped
// `periodMs` after the one before. An odd x never begins a scan with a space, which a script's
// reader would take for the blank before the data.
QByteArray accelerometerScan(int first, int index, int periodMs = 10);
// Its node's reads, as a script for umockdev-run -s: those scans from 0 on, one every `periodMs`
// after the first, which comes after 300 ms; or `together` of them at a time, which umockdev
// keeps pace with at a fast rate.
QByteArray umockdevScanScript(int first, int count, int periodMs = 10, int together = 1);

#endif

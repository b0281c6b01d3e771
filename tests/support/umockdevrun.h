// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef UMOCKDEVRUN_H
#define UMOCKDEVRUN_H

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QVector>

// A program run under umockdev-run with fake industrial-I/O devices and scripts for their nodes
// (made raw, so that every byte of a scan arrives as it is), and the attributes the backend
// writes shown before it starts, once it has printed `readyLines` lines (and a reading of each of
// the first `readySensors` sensors of a sensor group), and after it ends.
struct UmockdevRun
{
    // The attributes shown, each "name=value" on a line of its own.
    static const char *const shownAttributes[];

    QByteArray devices;
    // For /dev/iio:device0, /dev/iio:deviceN...
    QVector<QByteArray> scripts;
    // Above 0, the nodes' scans come instead from devices that sample at this rate, as the kernel
    // stamps and keeps them (the kernel's stand-in, preloaded into the program).
    int generatedRate = 0;
    // With generatedRate: each device samples at its sampling_frequency instead, as written.
    bool generatedFollowsFrequency = false;
    // Shell commands: in the test bed before the program, and once it is ready.
    QString prepare;
    QString meanwhile;
    // The program, as a shell command; what it prints goes to `output`.
    QString command;
    int readyLines = 4;
    int readySensors = 0;
    // The program's, besides the plugin's folder, the test bed's and a runtime folder of its own
    // ($XDG_RUNTIME_DIR); it is asked for with "$NAME" in the commands.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    QByteArray output;
    QByteArray errors;
    // Of iio:device0, and of iio:device1 after, where there is one.
    QByteArray before;
    QByteArray during;
    QByteArray after;
    QByteArray afterOfDevice1;

    // Whether umockdev-run ran it within `timeoutMs` and everything was shown; it warns why not.
    bool run(int timeoutMs = 30000);
};

// What the sensorgroup program printed: each sensor's readings, a line "sensor timestamp x y z
// arrival arrival_raw" each, split into its fields, and every other line.
struct SensorGroupOutput
{
    QVector<QVector<QList<QByteArray>>> readings;
    QByteArrayList notes;

    static SensorGroupOutput of(const QByteArray &output);
    int count(int sensor) const { return sensor < readings.size() ? readings[sensor].size() : 0; }
    // With --count-threads, the threads it had before its sensors, and at its end; -1 where it
    // did not say.
    int threadsBefore() const { return numberOfNote(" threads before the sensors"); }
    int threadsAtTheEnd() const { return numberOfNote(" threads at the end"); }
    // With --watch-stalls, the longest the main thread kept its events waiting; -1 where it did
    // not say.
    int longestStallMs() const { return numberOfNote(" ms longest stall"); }

private:
    // The number a note that ends in `ending` begins with.
    int numberOfNote(const char *ending) const;
};

// The attributes as shown, with those named changed.
QByteArray changedAttributes(const QByteArray &shown,
                             const QList<QPair<QByteArray, QByteArray>> &changes);

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "umockdevtestbed.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// A byte as umockdev's scripts spell it.
void appendEscaped(QByteArray *line, char byte)
{
    // Unsigned, since a byte from 0x80 up would be negative where char is signed, and would pass
    // for a control character.
    const uchar value = uchar(byte);
    // Byte 0 becomes ^@ and a line feed ^J, so no byte of a scan ends the script's line early.
    if (value < 32) {
        *line += '^';
        *line += char(value + 64);
    } else if (value == '^') {
        *line += "^`";
    } else {
        *line += byte;
    }
}

} // namespace

QString umockdevRun()
{
    // Its preload library reaches a program's own C library calls, not those of an emulator.
    if (!qEnvironmentVariableIsEmpty("TEST_LAUNCHER"))
        return QString();
    // Also empty where the tool is not on the PATH, so callers have one case to check.
    return QStandardPaths::findExecutable(QStringLiteral("umockdev-run"));
}

QProcessEnvironment underUmockdev(QProcessEnvironment environment)
{
    // The test bed's devices have the same numbers in every test: records of their settings stay
    // with the test program, not in /run where another test's would be.
    static const QTemporaryDir runtime;
    // One folder for the whole process, made at the first call and removed at exit.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Options already set stay in front, with a colon between: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':'))
                           + QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

// P: opens a device, N: names its node, E: and A: give properties and attributes, and a blank line
// ends it. The raw string starts and ends with a line feed, so the pieces joined to it begin on
// lines of their own.
QByteArray UmockdevAccelerometer::description(int number) const
{
    const QByteArray n = QByteArray::number(number);
    QByteArray text = "P: /devices/platform/accel-test/iio:device" + n + "\nN: iio:device" + n
        + "\nE: SUBSYSTEM=iio\nE: DEVTYPE=iio_device\nE: DEVNAME=/dev/iio:device" + n
        + "\nA: dev=240:" + n + "\nA: sampling_frequency=" + samplingFrequency
        + "\nA: sampling_frequency_available=" + frequencies + R"(
A: name=mxc4005
A: in_accel_x_raw=7
A: in_accel_y_raw=0
A: in_accel_z_raw=1000
A: in_accel_scale=0.009806650
A: current_timestamp_clock=realtime
A: scan_elements/in_accel_x_en=0
A: scan_elements/in_accel_x_index=0
A: scan_elements/in_accel_x_type=le:s16/16>>0
A: scan_elements/in_accel_y_en=0
A: scan_elements/in_accel_y_index=1
A: scan_elements/in_accel_y_type=le:s16/16>>0
A: scan_elements/in_accel_z_en=0
A: scan_elements/in_accel_z_index=2
A: scan_elements/in_accel_z_type=le:s16/16>>0
A: scan_elements/in_temp_en=1
A: scan_elements/in_temp_index=3
A: scan_elements/in_temp_type=le:s8/8>>0
A: scan_elements/in_timestamp_en=0
A: scan_elements/in_timestamp_index=4
A: scan_elements/in_timestamp_type=le:s64/64>>0
A: buffer/length=2
)" + (watermark.isEmpty() ? QByteArray() : "A: buffer/watermark=" + watermark + '\n')
        + "A: buffer/enable=" + bufferEnabled + "\nA: trigger/current_trigger=" + currentTrigger
        + "\n\n";
    // A device of its own, hence after the blank line; for number 0 its name is mxc4005-dev0.
    if (ownTrigger)
        text += "P: /devices/platform/accel-test/trigger" + n
            + "\nE: SUBSYSTEM=iio\nA: name=mxc4005-dev" + n + "\n\n";
    return text;
}

QByteArray accelerometerScan(int first, int index, int periodMs)
{
    // Wrapped round in a long run: its low byte stays odd.
    const qint16 axes[3] = { qint16(first + 2 * index + 1), qint16(-index), 1000 };
    // The qint64 factor keeps the product from overflowing an int. Scan 3 at 10 ms: 5000000000 +
    // 30000000 = 5030000000 ns.
    const qint64 timestamp = umockdevFirstScanNs + index * qint64(periodMs) * 1000000;
    // Axes in bytes 0 to 5, temperature in 6, timestamp from 8 on, aligned to its size. Bytes 6
    // and 7 stay 0.
    QByteArray scan(16, '\0');
    // Low byte first on any machine: 1000, or 0x03e8, is written e8 03.
    for (int axis = 0; axis < 3; ++axis) {
        scan[2 * axis] = char(axes[axis] & 0xff);
        scan[2 * axis + 1] = char((axes[axis] >> 8) & 0xff);
    }
    for (int byte = 0; byte < 8; ++byte)
        scan[8 + byte] = char((timestamp >> (8 * byte)) & 0xff);
    return scan;
}

QByteArray umockdevScanScript(int first, int count, int periodMs, int together)
{
    QByteArray script;
    // A scan takes at most 32 characters escaped, and "r 10 " and the line feed 6 more.
    script.reserve(count * 40);
    // Each line is one read. With `together` 4 at 5 ms, scans 0 to 3 come after 300 ms and 4 to 7
    // come 20 ms later. `together` has to be at least 1, or the loop never advances.
    for (int i = 0; i < count; i += together) {
        QByteArray line
            = i == 0 ? QByteArray("r 300 ") : "r " + QByteArray::number(periodMs * together) + ' ';
        // The last line may be shorter: 10 scans by 4 make lines of 4, 4 and 2.
        for (int scan = i; scan < std::min(count, i + together); ++scan) {
            for (char byte : accelerometerScan(first, scan, periodMs))
                appendEscaped(&line, byte);
        }
        script += line + '\n';
    }
    return script;
}

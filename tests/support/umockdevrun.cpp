// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "umockdevrun.h"

#include "childprocess.h"
#include "samplefile.h"
#include "umockdevtestbed.h"

#include <QFile>
#include <QStringList>

namespace {

// A missing file reads as empty, as "after1" does when there is no second device; run() uses
// emptiness to tell that a step was not reached.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Paths relative to the device's folder, in the order they are shown. They travel to the shell as
// one list separated by spaces, so none may contain a space; the null ends the loop in run().
const char *const UmockdevRun::shownAttributes[] = {
    "buffer/enable",
    "buffer/length",
    "buffer/watermark",
    "trigger/current_trigger",
    "sampling_frequency",
    "current_timestamp_clock",
    "scan_elements/in_accel_x_en",
    "scan_elements/in_accel_y_en",
    "scan_elements/in_accel_z_en",
    "scan_elements/in_temp_en",
    "scan_elements/in_timestamp_en",
    nullptr,
};

// Everything passes through one temporary folder: the device description and node scripts go in, a
// shell under umockdev-run leaves its results there, and they are read back before `description`
// goes out of scope and removes the folder.
bool UmockdevRun::run(int timeoutMs)
{
    const SampleFile description(devices, QStringLiteral("devices.umockdev"));
    const QString folder = description.folder();
    QStringList arguments { QStringLiteral("-d"), description.path() };
    // The position is the device's number: scripts[1] becomes node1.script and plays on
    // /dev/iio:device1.
    for (int i = 0; i < scripts.size(); ++i) {
        const QString script = folder + QStringLiteral("/node%1.script").arg(i);
        if (!SampleFile::writeTo(script, scripts[i]))
            return false;
        arguments << QStringLiteral("-s")
                  << QStringLiteral("/dev/iio:device%1=%2").arg(i).arg(script);
    }
    QStringList shown;
    for (const char *const *attribute = shownAttributes; *attribute; ++attribute)
        shown << QString::fromLatin1(*attribute);

    // A copy, so the caller's environment stays as set. What is inserted below replaces variables
    // of the same name in it.
    QProcessEnvironment env = environment;
    env.remove(QStringLiteral("QT_SENSORS_LOAD_PLUGINS"));
    env.remove(QStringLiteral("QT_ACCEL_DATADIVISOR"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("SENSOR_PLUGINS_DIR"));
    env.insert(QStringLiteral("OUT"), folder);
    env.insert(QStringLiteral("SHOWN"), shown.join(QLatin1Char(' ')));
    // ":" is the shell's command that does nothing, so the script can eval it unconditionally.
    env.insert(QStringLiteral("PREPARE"), prepare.isEmpty() ? QStringLiteral(":") : prepare);
    env.insert(QStringLiteral("MEANWHILE"), meanwhile.isEmpty() ? QStringLiteral(":") : meanwhile);
    env.insert(QStringLiteral("COMMAND"), command);
    env.insert(QStringLiteral("READY_LINES"), QString::number(readyLines));
    env.insert(QStringLiteral("READY_SENSORS"), QString::number(readySensors));
    // Even with generatedFollowsFrequency the rate must be above 0 to switch this on; its number
    // is then not passed, only "follow".
    if (generatedRate > 0) {
        env.insert(QStringLiteral("GENERATED_NODES"), QStringLiteral("/dev/iio:device"));
        env.insert(QStringLiteral("GENERATED_RATE"),
                   generatedFollowsFrequency ? QStringLiteral("follow")
                                             : QString::number(generatedRate));
        env.insert(QStringLiteral("GENERATED_PRELOAD"),
                   qEnvironmentVariable("KERNEL_STANDIN_LIBRARY"));
    }
    // Commands arrive as variables and are evaluated, so they need no quoting here. "before" is
    // taken ahead of PREPARE, and "during" ahead of MEANWHILE. The preload is exported in the
    // subshell alone, in front of the libraries already listed. Readiness is polled 50 times, 0.1
    // s apart, and the script goes on after about 5 s either way. With READY_SENSORS 2 it needs
    // lines such as "0 123" and "1 123"; "1 started" does not match. A bare wait returns 0, so
    // COMMAND's exit status does not reach the script's.
    const QString script = QStringLiteral(R"sh(
        show() {
            for attribute in $SHOWN; do
                folder="$UMOCKDEV_DIR/sys/devices/platform/accel-test/iio:device$1"
                printf '%s=%s\n' "$attribute" "$(cat "$folder/$attribute" 2>/dev/null)"
            done
        }
        # Records of a device's settings of its own: every run's device has the same number.
        export XDG_RUNTIME_DIR="$OUT/runtime"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
        show 0 > "$OUT/before"
        eval "$PREPARE"
        for node in /dev/iio:device0 /dev/iio:device1; do
            if [ -e "$node" ]; then stty raw -echo < "$node"; fi
        done
        ln -s iio:device0 "$UMOCKDEV_DIR/dev/accel-display"
        (
            if [ -n "$GENERATED_PRELOAD" ]; then
                export LD_PRELOAD="$GENERATED_PRELOAD:$LD_PRELOAD"
            fi
            eval "$COMMAND"
        ) > "$OUT/output" &
        # Once the program is under way, whichever way the device is read by then; a sensor of a
        # group that reads has set the device up.
        ready() {
            [ "$(wc -l < "$OUT/output")" -ge "$READY_LINES" ] || return 1
            sensor=0
            while [ "$sensor" -lt "$READY_SENSORS" ]; do
                grep -q "^$sensor [0-9]" "$OUT/output" || return 1
                sensor=$((sensor + 1))
            done
        }
        for wait in $(seq 50); do
            if ready; then break; fi
            sleep 0.1
        done
        show 0 > "$OUT/during"
        eval "$MEANWHILE"
        wait
        show 0 > "$OUT/after"
        if [ -e /dev/iio:device1 ]; then show 1 > "$OUT/after1"; fi
    )sh");
    arguments << QStringLiteral("--") << QStringLiteral("/bin/sh") << QStringLiteral("-c")
              << script;
    ChildProcess child(umockdevRun(), arguments, underUmockdev(env),
                       ChildProcess::Launch::Directly);
    if (!child.waitForFinished(timeoutMs)) {
        qWarning("umockdev-run did not end within %d ms; it wrote: %s", timeoutMs,
                 child.readAllStandardError().constData());
        return false;
    }
    // Kept before the exit code is checked, so a test can look at it after a failure too.
    errors = child.readAllStandardError();
    if (child.exitCode() != 0) {
        qWarning("umockdev-run failed: %s", errors.constData());
        return false;
    }
    output = fileContent(folder + QStringLiteral("/output"));
    before = fileContent(folder + QStringLiteral("/before"));
    during = fileContent(folder + QStringLiteral("/during"));
    after = fileContent(folder + QStringLiteral("/after"));
    afterOfDevice1 = fileContent(folder + QStringLiteral("/after1"));
    // show prints "name=" even for an attribute it cannot read, so an empty result means that the
    // script did not get that far. `output` may rightly be empty.
    return !before.isEmpty() && !after.isEmpty();
}

SensorGroupOutput SensorGroupOutput::of(const QByteArray &output)
{
    SensorGroupOutput parsed;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        bool isSensor = false;
        const int sensor = fields.value(0).toInt(&isSensor);
        bool isTimestamp = false;
        fields.value(1).toULongLong(&isTimestamp);
        // "0 1000 0.1 0.2 9.8 1500 2000" is a reading. "0 started" and "0 error 5" have too few
        // fields and become notes, as does the final "0 reading() ..." line.
        if (fields.size() == 7 && isSensor && isTimestamp) {
            // Grows to the highest sensor heard from: if only sensor 2 reads, 0 and 1 get empty
            // lists.
            if (parsed.readings.size() <= sensor)
                parsed.readings.resize(sensor + 1);
            parsed.readings[sensor].append(fields);
        } else if (!line.isEmpty()) {
            parsed.notes.append(line);
        }
    }
    return parsed;
}

// The first matching note wins: "4 threads at the end" gives 4. Without a match it is -1, which no
// count or duration takes.
int SensorGroupOutput::numberOfNote(const char *ending) const
{
    for (const QByteArray &note : notes) {
        if (note.endsWith(ending))
            return note.left(note.indexOf(' ')).toInt();
    }
    return -1;
}

// Keeps the order and line format of `shown`, so the result can be compared byte for byte with
// another showing: "buffer/length=2" with buffer/length changed to 16 becomes "buffer/length=16".
// A change to a name that is not shown adds nothing; of two for one name, the last counts.
QByteArray changedAttributes(const QByteArray &shown,
                             const QList<QPair<QByteArray, QByteArray>> &changes)
{
    QByteArray result;
    for (const QByteArray &line : shown.split('\n')) {
        if (line.isEmpty())
            continue;
        // Splits at the first '=', so a value may itself contain one.
        const QByteArray name = line.left(line.indexOf('='));
        QByteArray value = line.mid(name.size() + 1);
        for (const auto &change : changes) {
            if (change.first == name)
                value = change.second;
        }
        result += name + '=' + value + '\n';
    }
    return result;
}

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A device that other programs use too, as umockdev fakes it: programs of the backend killed
// while they read it, started together, and a program of another kind that holds its node. The
// kernel's stand-in lets one program at a time open the node, as the kernel does.

#include "ordinaryuser.h"
#include "umockdevrun.h"
#include "umockdevtestbed.h"

#include <QtTest>

class tst_OtherPrograms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordAgainstOtherPrograms_data();
    void recordAgainstOtherPrograms();
    void startedTogether();
    void monitorOfABusyDevice_data();
    void monitorOfABusyDevice();
};

namespace {

bool runWithOthers(const QString &script, UmockdevRun *umockdev, int timeoutMs = 60000)
{
    umockdev->devices = UmockdevAccelerometer().description(0);
    umockdev->generatedRate = 100;
    umockdev->readyLines = 0;
    umockdev->environment.insert(QStringLiteral("QT_ACCEL_FILEPATH"),
                                 QStringLiteral("/dev/iio:device0"));
    umockdev->environment.insert(QStringLiteral("RUN_AS"), asOrdinaryUserCommand());
    umockdev->environment.insert(QStringLiteral("NODE_HOLDER"),
                                 qEnvironmentVariable("NODE_HOLDER"));
    umockdev->command = QStringLiteral(R"sh(
        export EXCLUSIVE_NODE=/dev/iio:device0
        FOLDER=/sys/devices/platform/accel-test/iio:device0
        RECORDS="$XDG_RUNTIME_DIR/linuxsys-accelerometer"
        RECORD="$RECORDS/iio-240-0"
        killed_run() { $RUN_AS "$SENSOR_GROUP" --sensor 20 --kill-after-ms 1500 --seconds 5 || true; }
    )sh")
        + script;
    return umockdev->run(timeoutMs);
}

} // namespace

void tst_OtherPrograms::initTestCase()
{
    if (umockdevRun().isEmpty())
        QSKIP("needs umockdev-run, and a program it can reach (not an emulated one)");
}

void tst_OtherPrograms::recordAgainstOtherPrograms_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("warning");
    QTest::addColumn<QByteArrayList>("said");
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<QByteArray>("method");

    // Killed while it reads the buffer, a program leaves the device changed: the next one puts it
    // back from the record, and removes the record when it ends.
    QTest::newRow("a run killed while it reads")
        << QStringLiteral(R"sh(
            killed_run
            show 0 | grep -q '^sampling_frequency=25$' && echo "left changed"
            $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 1
            echo "records: $(ls "$RECORDS")"
        )sh")
        << QByteArray() << QByteArrayList { "left changed", "0 active, bursts of 1", "records: " }
        << true << QByteArray();
    // A killed run leaves its record; another kind of program then sets the device up and holds
    // its node. A start that cannot have the node writes nothing, the record included; once the
    // other has gone, the next one puts the device back.
    QTest::newRow("another program's set-up, a record left over")
        << QStringLiteral(R"sh(
            killed_run
            "$NODE_HOLDER" /dev/iio:device0 "$FOLDER" 10 buffer/enable=0 sampling_frequency=200 \
                buffer/length=100 buffer/enable=1 > "$OUT/holder" &
            holder=$!
            for wait in $(seq 100); do grep -q held "$OUT/holder" && break; sleep 0.1; done
            cat "$OUT/holder"
            show 0 > "$OUT/held"
            cp "$RECORD" "$OUT/record"
            $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 0.5
            show 0 | cmp -s "$OUT/held" - && echo "set-up untouched"
            cmp -s "$RECORD" "$OUT/record" && echo "record untouched"
            kill $holder; wait $holder
            $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 1
        )sh")
        << QByteArray("Could not open file Device or resource busy")
        << QByteArrayList { "held", "0 error 16", "set-up untouched", "record untouched",
                            "0 active, bursts of 1" }
        << true << QByteArray();
    // Only the lock tells whether its program runs: a pid may name any process by now.
    QTest::newRow("a record whose pid a live process has") << QStringLiteral(R"sh(
            killed_run
            sed -i 's/^pid .*/pid 1/' "$RECORD"
            $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 1
        )sh") << QByteArray() << QByteArrayList { "0 started", "0 active, bursts of 1" }
                                                           << true << QByteArray();
    QTest::newRow("a FIFO where the record goes")
        << QStringLiteral(R"sh(
            mkdir -m 700 "$RECORDS" && mkfifo -m 600 "$RECORD"
            timeout 20 $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 1
            echo "ended $?"
        )sh")
        << QByteArray("Could not keep a record of the device's settings Invalid argument")
        << QByteArrayList { "0 started", "0 active, bursts of 1", "ended 0" } << true
        << QByteArray();
    // Not where another user could have left one: no record, said once, and the device stays as
    // the killed run left it.
    QTest::newRow("a records folder others can write")
        << QStringLiteral(R"sh(
            mkdir "$RECORDS" && chmod 777 "$RECORDS"
            killed_run
            echo "records: $(ls "$RECORDS")"
        )sh")
        << QByteArray("Could not keep a record of the device's settings Operation not permitted")
        << QByteArrayList { "0 started", "records: " } << false << QByteArray();
    // One program reads the buffer, another the attributes: the second writes nothing, and
    // says whose set-up it reads.
    QTest::newRow("its attributes read while another program reads its buffer")
        << QStringLiteral(R"sh(
            $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 3 &
            sleep 1
            show 0 > "$OUT/reading"
            QT_ACCEL_FILEPATH=$FOLDER $RUN_AS "$ACCEL_MONITOR" --rate 20 --duration 1 > /dev/null
            show 0 | cmp -s "$OUT/reading" - && echo "set-up untouched"
            wait
        )sh")
        << QByteArray()
        << QByteArrayList { "0 started", "0 active, bursts of 1", "set-up untouched" } << true
        << QByteArray("from its attributes, sampling at 25 Hz, as another program set it\n");
}

void tst_OtherPrograms::recordAgainstOtherPrograms()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, warning);
    QFETCH(QByteArrayList, said);
    QFETCH(bool, putBack);
    QFETCH(QByteArray, method);

    UmockdevRun umockdev;
    QVERIFY(runWithOthers(script, &umockdev));
    const QByteArray &errors = umockdev.errors;
    if (warning.isEmpty())
        QVERIFY2(!errors.contains("Could not"), errors.constData());
    else
        QVERIFY2(errors.count(warning) == 1 && errors.count("Could not") == 1, errors.constData());
    const QByteArrayList lines = umockdev.output.split('\n');
    for (const QByteArray &line : said)
        QVERIFY2(lines.contains(line), (line + " not in:\n" + umockdev.output).constData());
    if (putBack)
        QCOMPARE(umockdev.after, umockdev.before);
    else
        QVERIFY2(umockdev.after.contains("sampling_frequency=25\n"), umockdev.after.constData());
    QVERIFY2(errors.contains(method), errors.constData());
}

// Two programs that start together, each killed soon after: one of them has the device, and
// whichever it is, its record holds the device as it was found, for the next start to put back.
void tst_OtherPrograms::startedTogether()
{
    UmockdevRun umockdev;
    QVERIFY(runWithOthers(QStringLiteral(R"sh(
        found() {
            (cd "$UMOCKDEV_DIR$FOLDER" && for name in buffer/* trigger/* scan_elements/*_en \
                sampling_frequency current_timestamp_clock; do
                if [ -f "$name" ]; then printf '%s=%s\n' "$name" "$(cat "$name")"; fi
            done)
        }
        found > "$OUT/found"
        missing=0
        wrong=0
        for cycle in $(seq 100); do
            $RUN_AS "$SENSOR_GROUP" --sensor 20 --kill-after-ms 300 --seconds 5 > /dev/null 2>&1 &
            $RUN_AS "$SENSOR_GROUP" --sensor 20 --kill-after-ms 300 --seconds 5 > /dev/null 2>&1 &
            wait
            if [ ! -s "$RECORD" ]; then missing=$((missing + 1)); continue; fi
            if tail -n +4 "$RECORD" | grep -vxF -f "$OUT/found" | grep -q .; then
                wrong=$((wrong + 1))
            fi
        done
        echo "missing $missing, wrong $wrong"
        $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 0.5
        echo "records: $(ls "$RECORDS")"
    )sh"),
                          &umockdev, 600000));
    QVERIFY2(umockdev.output.contains("missing 0, wrong 0\n"), umockdev.output.constData());
    QVERIFY2(umockdev.output.contains("records: \n"), umockdev.output.constData());
    QCOMPARE(umockdev.after, umockdev.before);
}

void tst_OtherPrograms::monitorOfABusyDevice_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::newRow("--count 1") << QStringLiteral("--count 1");
    QTest::newRow("--duration 3") << QStringLiteral("--duration 3");
}

// The backend's start succeeds and the failure comes after it, the sensor then inactive:
// accel-monitor ends as for a failed start, at once, and names the program that has the device
// (a test bed's node is no file /proc can show: from its settings record's lock).
void tst_OtherPrograms::monitorOfABusyDevice()
{
    QFETCH(QString, arguments);

    UmockdevRun umockdev;
    umockdev.environment.insert(QStringLiteral("ARGUMENTS"), arguments);
    QVERIFY(runWithOthers(QStringLiteral(R"sh(
        $RUN_AS "$SENSOR_GROUP" --sensor 20 --seconds 5 > "$OUT/first" &
        first=$!
        for wait in $(seq 100); do grep -q "^0 [0-9]" "$OUT/first" && break; sleep 0.1; done
        echo "holder $first"
        began=$(date +%s%N)
        timeout 20 $RUN_AS "$ACCEL_MONITOR" $ARGUMENTS > /dev/null
        echo "exit $?"
        echo "took $((($(date +%s%N) - began) / 1000000)) ms"
        kill $first; wait $first
    )sh"),
                          &umockdev));
    const QByteArrayList lines = umockdev.output.split('\n');
    QVERIFY2(lines.contains("exit 4"), (umockdev.output + umockdev.errors).constData());
    QByteArray holder;
    int tookMs = -1;
    for (const QByteArray &line : lines) {
        if (line.startsWith("holder "))
            holder = line.mid(7);
        if (line.startsWith("took "))
            tookMs = line.split(' ').value(1).toInt();
    }
    QVERIFY2(umockdev.errors.contains("accel-monitor: the sensor could not start: Device or "
                                      "resource busy, in use by sensorgroup (pid "
                                      + holder + ")\n"),
             umockdev.errors.constData());
    // Not the run's duration, nor for ever: a loaded machine's start takes a while.
    QVERIFY2(tookMs >= 0 && tookMs < 2500, qPrintable(QString::number(tookMs)));
}

QTEST_GUILESS_MAIN(tst_OtherPrograms)
#include "tst_otherprograms.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The record of a device's settings, over a fake device's folder and a runtime folder of the
// test's own.

#include "fakeiiodevice.h"

#include "iio/device/iiosettingsrecord.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks how a device's settings are recorded, locked and put back, using a fake device's
// attribute files and a private runtime folder that is made anew before each test and data row.
// Apart from the choice of folder, which is tested on its own, each test takes a record through
// claim, then usually begin and end, and looks at the files left behind. Claim takes the lock and
// finds what an earlier program left, begin puts that back and leaves a record of the device, and
// end lets go of both. An end without a begin must leave the old record alone. The helpers depend
// on one device number, 240:7, which also names the record's file.
class tst_IioSettingsRecord : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this by its name before each test and each data row; a slot ending in _data
    // supplies the rows of the test it is named after.
    void init();
    void folderFor_data();
    void folderFor();
    void leftOverIsPutBack_data();
    void leftOverIsPutBack();
    void enableGoesBackLast();
    void heldByAnotherProgram();
    void recordOfTheDeviceAsFound();
    void leftOverNotPutBackStays();
    void unusableRecordIsToldOnce();

private:
    // Optional so that init() can replace it: emplacing a new folder destroys the previous one and
    // removes its files, so no record passes from one row to the next.
    std::optional<QTemporaryDir> m_runtime;
};

namespace {

using Attributes = FakeIioDevice::Attributes;

// A device as the backend finds it before it reads the buffer.
Attributes deviceAsFound()
{
    // The number in "dev" must agree with recordPath() and with the planted records. The scale is
    // here although it is not one of the recorded settings, so that a test can show it is left
    // alone.
    return FakeIioDevice::raw("0", "0", "0")
        + Attributes { { "dev", "240:7" },
                       { "buffer/enable", "0" },
                       { "buffer/length", "2" },
                       { "trigger/current_trigger", "" },
                       { "sampling_frequency", "25" },
                       { "current_timestamp_clock", "realtime" },
                       { "in_accel_scale", "0.0098" },
                       { "scan_elements/in_accel_x_en", "0" },
                       { "scan_elements/in_timestamp_en", "0" } };
}

// A file that cannot be opened gives an empty value, just as an empty attribute such as the
// trigger does.
QByteArray valueOf(const FakeIioDevice &fake, const QByteArray &name)
{
    QFile file(fake.attribute(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The device number 240:7 becomes 240-7 in the file's name.
QByteArray recordPath(const QTemporaryDir &runtime)
{
    return QFile::encodeName(runtime.path()) + "/linuxsys-accelerometer/iio-240-7";
}

// Not trimmed, unlike valueOf(): records are compared byte for byte, the last line break included.
QByteArray contentOf(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a record in place as an earlier program would have left it. The folder is made with 0700
// because one open to others is refused, and the file is closed on return, so no lock stays on it.
bool plant(const QTemporaryDir &runtime, const QByteArray &content)
{
    const QByteArray folder = QFile::encodeName(runtime.path()) + "/linuxsys-accelerometer";
    mkdir(folder.constData(), 0700);
    QFile file(QFile::decodeName(recordPath(runtime)));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The pid of a process that has ended.
pid_t endedPid()
{
    // The child leaves by _exit so that it runs none of the exit handlers and flushes none of the
    // buffers it has copied from the test program.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Until it is waited for, an ended child still occupies its pid as a zombie and would pass for
    // an existing process.
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace

void tst_IioSettingsRecord::init()
{
    m_runtime.emplace();
    QVERIFY(m_runtime->isValid());
    // A runtime folder that others may read is not used, as a row of folderFor_data() has it, so
    // the mode is set outright.
    QVERIFY(chmod(QFile::encodeName(m_runtime->path()).constData(), 0700) == 0);
    // claim() is given only the device, so the environment is what leads it to this folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void tst_IioSettingsRecord::folderFor_data()
{
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<int>("runtimeMode");
    // The mode of a records folder made beforehand, or -1 for none.
    QTest::addColumn<int>("recordsMode");
    QTest::addColumn<QString>("expected");
    // Having no usable runtime folder is no error: the result is empty and the error 0. A records
    // folder that exists but is refused does give one.
    QTest::addColumn<int>("error");

    // "R" is the runtime folder, "/run" root's own: both of the test.
    QTest::newRow("the user's runtime folder")
        << false << QStringLiteral("R") << 0700 << -1 << QStringLiteral("R") << 0;
    QTest::newRow("its records folder there already")
        << false << QStringLiteral("R") << 0700 << 0700 << QStringLiteral("R") << 0;
    QTest::newRow("no runtime folder") << false << QString() << 0700 << -1 << QString() << 0;
    QTest::newRow("not absolute") << false << QStringLiteral("relative") << 0700 << -1 << QString()
                                  << 0;
    QTest::newRow("others may read it")
        << false << QStringLiteral("R") << 0755 << -1 << QString() << 0;
    QTest::newRow("missing") << false << QStringLiteral("R/gone") << 0700 << -1 << QString() << 0;
    // The runtime folder itself passes here; it is the folder inside it, with 0777, that is
    // refused.
    QTest::newRow("its records folder open to all")
        << false << QStringLiteral("R") << 0700 << 0777 << QString() << int(EPERM);
    QTest::newRow("root's runtime folder")
        << true << QStringLiteral("R") << 0700 << -1 << QStringLiteral("R") << 0;
    QTest::newRow("root without one")
        << true << QString() << 0700 << -1 << QStringLiteral("/run") << 0;
    // The mode in this row goes to the test's own folder, not to "/", which is passed on as it is.
    QTest::newRow("root's, a folder of the system")
        << true << QStringLiteral("/") << 0700 << -1 << QStringLiteral("/run") << 0;
    QTest::newRow("root's, open to all")
        << true << QStringLiteral("R") << 0777 << -1 << QStringLiteral("/run") << 0;
    QTest::newRow("root's, missing")
        << true << QStringLiteral("R/gone") << 0700 << -1 << QStringLiteral("/run") << 0;
}

// The runtime folder only where the XDG rules have it, root's own folder otherwise.
void tst_IioSettingsRecord::folderFor()
{
    QFETCH(bool, asRoot);
    QFETCH(QString, runtime);
    QFETCH(int, runtimeMode);
    QFETCH(int, recordsMode);
    QFETCH(QString, expected);
    QFETCH(int, error);

    // Two separate folders, so that the result shows which of them was chosen.
    QTemporaryDir runtimeFolder;
    QTemporaryDir rootFolder;
    QVERIFY(runtimeFolder.isValid() && rootFolder.isValid());
    const QByteArray r = QFile::encodeName(runtimeFolder.path());
    const QByteArray run = QFile::encodeName(rootFolder.path());
    QVERIFY(chmod(r.constData(), mode_t(runtimeMode)) == 0);
    QVERIFY(chmod(run.constData(), 0755) == 0);
    // These rows need folders owned by uid 0, which only root can make.
    if (asRoot && geteuid() != 0)
        QSKIP("root's folders are root's");
    // Root stands in for an ordinary user by making files as one.
    const uid_t user = asRoot ? 0 : geteuid() == 0 ? 54321 : geteuid();
    // Run by root, the rows for a user take uid 54321, and the folder root has just made is handed
    // over to it. Run by uid 1000, the user is 1000, and neither this nor the switch below
    // happens.
    if (user != geteuid())
        QVERIFY(chown(r.constData(), user, user) == 0);
    if (recordsMode >= 0) {
        QVERIFY(mkdir((r + "/linuxsys-accelerometer").constData(), 0700) == 0);
        // The umask cuts down the mode given to mkdir, 0777 becoming 0755 under 022; chmod sets it
        // exactly.
        QVERIFY(chmod((r + "/linuxsys-accelerometer").constData(), mode_t(recordsMode)) == 0);
        QVERIFY(chown((r + "/linuxsys-accelerometer").constData(), user, user) == 0);
    }

    QByteArray given = QFile::encodeName(runtime);
    // "R/gone" becomes a path below the test's folder that was never made. "relative" has a small
    // r and stays as it is.
    if (given.startsWith('R'))
        given = r + given.mid(1);
    // Starts at a value no row expects, so a 0 has to come from the call.
    int found = -1;
    // This changes only the uid used for file access, so the process is still root and can switch
    // back. No check may stand between the two switches: a failing one returns from the test and
    // would leave the later ones running as this user.
    if (user != geteuid())
        setfsuid(user);
    const QByteArray folder = IioSettingsRecord::folderFor(user, given, run, &found);
    if (user != geteuid())
        setfsuid(geteuid());
    const QByteArray wanted = expected.isEmpty() ? QByteArray()
        : expected == QLatin1String("R")         ? r + "/linuxsys-accelerometer"
                                                 : run + "/linuxsys-accelerometer";
    QCOMPARE(folder, wanted);
    QCOMPARE(found, error);
    // Made where used, and nowhere else.
    QCOMPARE(QFileInfo::exists(QFile::decodeName(run + "/linuxsys-accelerometer")),
             expected == QLatin1String("/run"));
    // An empty runtime folder, or "/", with the records folder's name simply added to it would end
    // up here.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/linuxsys-accelerometer")));
}

void tst_IioSettingsRecord::leftOverIsPutBack_data()
{
    // FOLDER, PID and SELF are filled in by the test, since the fake device's path is known only
    // once it is made.
    QTest::addColumn<QByteArray>("record");
    // The attributes that begin() is to change. None at all also means that claim() must report
    // nothing left over.
    QTest::addColumn<Attributes>("changed");

    const QByteArray head = "device FOLDER\nnumber 240:7\npid PID\n";
    // The enable stands first here, though it has to be written back last.
    const QByteArray values = "buffer/enable=1\nbuffer/length=64\ntrigger/current_trigger="
                              "accel-dev7\nsampling_frequency=400\n";
    const Attributes all { { "buffer/enable", "1" },
                           { "buffer/length", "64" },
                           { "trigger/current_trigger", "accel-dev7" },
                           { "sampling_frequency", "400" } };
    QTest::newRow("of a program that has ended") << head + values << all;
    // Restarted, a program may have the pid of the one that left it.
    QTest::newRow("of this very program's pid")
        << QByteArray(head).replace("PID", "SELF") + values << all;
    QTest::newRow("its pid a live process's")
        << QByteArray(head).replace("PID", "1") + values << all;
    // From here, one unusable entry is passed over and the sampling frequency after it is still
    // put back.
    QTest::newRow("an attribute never written")
        << head + "in_accel_scale=5\nsampling_frequency=400\n"
        << Attributes { { "sampling_frequency", "400" } };
    QTest::newRow("a length of 0") << head + "buffer/length=0\nsampling_frequency=400\n"
                                   << Attributes { { "sampling_frequency", "400" } };
    QTest::newRow("a trigger with a slash")
        << head + "trigger/current_trigger=../../x\nsampling_frequency=400\n"
        << Attributes { { "sampling_frequency", "400" } };
    // From here the record as a whole is refused: its values are good, but it does not name this
    // device, or lacks its pid line.
    QTest::newRow("another device's folder")
        << QByteArray(head).replace("FOLDER", "/sys/devices/other/iio:device7") + values
        << Attributes {};
    QTest::newRow("another device's number")
        << QByteArray(head).replace("240:7", "240:8") + values << Attributes {};
    QTest::newRow("without its owner")
        << QByteArray("device FOLDER\nnumber 240:7\n") + values << Attributes {};
    QTest::newRow("empty") << QByteArray() << Attributes {};
}

// Whatever the pid names, a record whose lock can be taken was left by a program that is gone.
void tst_IioSettingsRecord::leftOverIsPutBack()
{
    QFETCH(QByteArray, record);
    QFETCH(Attributes, changed);

    FakeIioDevice fake(deviceAsFound());
    QVERIFY(fake.isValid());
    const IioDevice device(QFile::encodeName(fake.path()));
    record.replace("FOLDER", device.realFolder())
        .replace("PID", QByteArray::number(endedPid()))
        .replace("SELF", QByteArray::number(getpid()));
    QVERIFY(plant(*m_runtime, record));

    IioSettingsRecord settings;
    // The lock is got even where the record's content is refused; hasLeftOver() tells the two
    // cases apart.
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::Held);
    QCOMPARE(settings.hasLeftOver(), !changed.isEmpty());
    settings.begin(device);
    // Every attribute is looked at, not just the changed ones. With a length of 0 in the record,
    // the length must still be 2 while the frequency goes from 25 to 400.
    for (const auto &[name, value] : deviceAsFound()) {
        QByteArray expected = value;
        for (const auto &change : changed) {
            if (change.first == name)
                expected = change.second;
        }
        QCOMPARE(valueOf(fake, name), expected);
    }
    // After begin(), end() removes the record, whether or not there was anything in it to put
    // back.
    settings.end();
    QVERIFY(!QFileInfo::exists(QFile::decodeName(recordPath(*m_runtime))));
}

// The kernel takes a buffer's settings only while it is off: the enable is written off first,
// and back on after everything else.
void tst_IioSettingsRecord::enableGoesBackLast()
{
    FakeIioDevice fake(deviceAsFound());
    const IioDevice device(QFile::encodeName(fake.path()));
    // With the enable first in the record, writing the values back in the order of the file would
    // fail this test.
    QVERIFY(plant(*m_runtime,
                  "device " + device.realFolder()
                      + "\nnumber 240:7\npid 1\nbuffer/enable=1\nbuffer/length=64\n"
                        "trigger/current_trigger=accel-dev7\nscan_elements/in_accel_x_en=1\n"));

    // Nonblocking, so that the loop below ends once the waiting events are read. The watch starts
    // after the fake device and the record are written, so only the class's own writes are seen.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QHash<int, QByteArray> folders;
    for (const char *folder : { "buffer", "trigger", "scan_elements" }) {
        // Watching the folder rather than the file makes each event carry the file's name. Closing
        // a file opened for writing gives one event, so the events count the writes in their
        // order.
        const int id
            = inotify_add_watch(watch, QFile::encodeName(fake.attribute(folder)), IN_CLOSE_WRITE);
        QVERIFY(id >= 0);
        folders.insert(id, folder);
    }
    IioSettingsRecord settings;
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::Held);
    settings.begin(device);

    QByteArrayList written;
    char events[4096];
    ssize_t length = 0;
    while ((length = read(watch, events, sizeof events)) > 0) {
        for (char *at = events; at < events + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            written.append(folders.value(event->wd) + '/' + event->name);
            // Events vary in length: the name follows the fixed part, and len includes its
            // padding. An event without a name has a len of 0.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    // Enable off, length, trigger, the x element, enable on. The off is written although the
    // device already has 0. The order of the middle three is left open.
    QVERIFY2(written.size() == 5, written.join(' ').constData());
    QCOMPARE(written.first(), QByteArray("buffer/enable"));
    QCOMPARE(written.last(), QByteArray("buffer/enable"));
    QCOMPARE(valueOf(fake, "buffer/enable"), QByteArray("1"));
}

// Another program's lock: nothing is written, its record stays as it is.
void tst_IioSettingsRecord::heldByAnotherProgram()
{
    FakeIioDevice fake(deviceAsFound());
    const IioDevice device(QFile::encodeName(fake.path()));
    const QByteArray record
        = "device " + device.realFolder() + "\nnumber 240:7\npid 1\nsampling_frequency=400\n";
    QVERIFY(plant(*m_runtime, record));
    // A lock is its open file's: one of this program's own stands for another program's.
    const int other = open(recordPath(*m_runtime).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    QVERIFY(flock(other, LOCK_EX) == 0);

    IioSettingsRecord settings;
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::HeldElsewhere);
    // Called without the lock on purpose: neither may touch the device or the record.
    settings.begin(device);
    settings.end();
    QCOMPARE(valueOf(fake, "sampling_frequency"), QByteArray("25"));
    QCOMPARE(contentOf(recordPath(*m_runtime)), record);

    // Once it has gone, the record is this program's to put back.
    close(other);
    // Closing the only descriptor released the lock, and the same object can claim again after
    // having been turned away.
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::Held);
    settings.begin(device);
    QCOMPARE(valueOf(fake, "sampling_frequency"), QByteArray("400"));
}

// What the device held before the first write, and the program's lock on it while it lasts.
void tst_IioSettingsRecord::recordOfTheDeviceAsFound()
{
    FakeIioDevice fake(deviceAsFound());
    const IioDevice device(QFile::encodeName(fake.path()));
    IioSettingsRecord settings;
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::Held);
    settings.begin(device);
    // Written after begin(), so the record below must still say 25.
    QVERIFY(fake.write("sampling_frequency", "400"));

    const QByteArray record = contentOf(recordPath(*m_runtime));
    // The order of the lines is part of the comparison. An empty trigger is recorded as an empty
    // value, and the scale does not appear.
    QCOMPARE(record,
             "device " + device.realFolder() + "\nnumber 240:7\npid " + QByteArray::number(getpid())
                 + "\nscan_elements/in_accel_x_en=0\nscan_elements/in_timestamp_en=0\n"
                   "buffer/length=2\nbuffer/enable=0\ntrigger/current_trigger=\n"
                   "sampling_frequency=25\ncurrent_timestamp_clock=realtime\n");
    // Opened while the record still has its name: the descriptor stays on the same file after
    // end() removes it, so the lock can be tried again then.
    const int other = open(recordPath(*m_runtime).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    // Opened separately, this descriptor conflicts with the class's lock even within one process.
    // Without LOCK_NB the call would wait for ever.
    QVERIFY(flock(other, LOCK_EX | LOCK_NB) != 0);
    // No other name is left beside it.
    QCOMPARE(
        QDir(m_runtime->path() + QStringLiteral("/linuxsys-accelerometer")).entryList(QDir::Files),
        QStringList { QStringLiteral("iio-240-7") });

    settings.end();
    QVERIFY(flock(other, LOCK_EX | LOCK_NB) == 0);
    close(other);
    QVERIFY(!QFileInfo::exists(QFile::decodeName(recordPath(*m_runtime))));
}

// A program that does not get the device leaves the record for one that will.
void tst_IioSettingsRecord::leftOverNotPutBackStays()
{
    FakeIioDevice fake(deviceAsFound());
    const IioDevice device(QFile::encodeName(fake.path()));
    const QByteArray record
        = "device " + device.realFolder() + "\nnumber 240:7\npid 1\nsampling_frequency=400\n";
    QVERIFY(plant(*m_runtime, record));
    IioSettingsRecord settings;
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::Held);
    QVERIFY(settings.hasLeftOver());
    // With no begin() before it, end() gives up the claim but must not remove the record, whose
    // values have not been put back yet.
    settings.end();
    QCOMPARE(contentOf(recordPath(*m_runtime)), record);
    QCOMPARE(valueOf(fake, "sampling_frequency"), QByteArray("25"));
}

// A FIFO where the record goes would hold an open for ever: the claim returns at once, without a
// record, and says so once in the program.
void tst_IioSettingsRecord::unusableRecordIsToldOnce()
{
    FakeIioDevice fake(deviceAsFound());
    const IioDevice device(QFile::encodeName(fake.path()));
    // Planted only to get the folder made; the file then gives way to the FIFO.
    QVERIFY(plant(*m_runtime, QByteArray()));
    const QByteArray path = recordPath(*m_runtime);
    QVERIFY(unlink(path.constData()) == 0);
    QVERIFY(mkfifo(path.constData(), 0600) == 0);

    // The test fails if this message does not come. As it comes once in the program, an earlier
    // test that brought it about would use it up.
    QTest::ignoreMessage(QtWarningMsg,
                         "Could not keep a record of the device's settings Invalid argument");
    QElapsedTimer timer;
    timer.start();
    IioSettingsRecord settings;
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::Unkept);
    // The second claim must give the same answer as the first, though the warning is not repeated.
    QCOMPARE(settings.claim(device), IioSettingsRecord::Claim::Unkept);
    QVERIFY(timer.elapsed() < 5000);
    settings.begin(device);
    settings.end();
    QFileInfo fifo(QFile::decodeName(path));
    // The FIFO is still there: neither removed by end() nor replaced by an ordinary file.
    QVERIFY(fifo.exists() && !fifo.isFile());
}

QTEST_GUILESS_MAIN(tst_IioSettingsRecord)
#include "tst_iiosettingsrecord.moc"

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// What accel-monitor --list makes of a folder of devices, as sysfs shows them: attributes that
// end in a line feed, devices in number order.

#include "fakeiiodevice.h"
#include "iio/device/iiodevice.h"
#include "iiodevicelist.h"
#include "samplefile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/fsuid.h>
#include <unistd.h>

// Builds small folders of made-up industrial-I/O devices and checks the list that
// iioAccelerometers() makes of them. A test writes its devices with addDevice(), most often from
// the attributes of accelerometer(), then reads the folder through listedIn() and compares the
// entries' fields or their description(). The slots share no state: a test makes its own temporary
// folder, which goes when the test returns. Two tests change the process itself, its working
// folder or its file-system user, and put that back before they compare anything, because a failed
// check returns at once.
class tst_IioDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void listedInNumberOrder();
    void onlyThreeAxesMakeAnAccelerometer();
    void scaleOfTheDevice();
    void attributesWithoutTheirLineFeed();
    void controlBytesAreShownEscaped();
    void frequenciesAsNumbers_data();
    void frequenciesAsNumbers();
    void canonicalPathsFromARelativeFolder();
    void unreadableAttributeIsNamed_data();
    void unreadableAttributeIsNamed();
    void folderThatCannotBeRead();
};

namespace {

// A device of the folder, its attributes written as the kernel writes them, with a line feed.
bool addDevice(const QTemporaryDir &devices, const QString &name,
               const QList<QPair<QString, QByteArray>> &attributes)
{
    // The test data holds attribute names as QString, while the fake device takes bytes; the names
    // are plain ASCII, so Latin-1 loses nothing.
    FakeIioDevice::Attributes written;
    for (const auto &[attribute, value] : attributes)
        written.append({ attribute.toLatin1(), value });
    // A name already in the folder gives false, so a repeated device fails the caller's QVERIFY
    // and is not written over. The FakeIioDevice is a temporary, gone after this statement, but
    // its files stay for the test to read.
    return !QFileInfo::exists(devices.filePath(name))
        && FakeIioDevice(devices.filePath(name), written).isValid();
}

// The attributes that are enough for a device to be listed: three raw axes and a name. Tests
// append scales, labels or frequencies with +, so anything that depends on those is stated in the
// test itself.
QList<QPair<QString, QByteArray>> accelerometer(const QByteArray &name)
{
    return { { QStringLiteral("in_accel_x_raw"), "0" },
             { QStringLiteral("in_accel_y_raw"), "0" },
             { QStringLiteral("in_accel_z_raw"), "1024" },
             { QStringLiteral("name"), name } };
}

// Turns a failed listing into an empty one, after printing why, so that the caller's check of the
// size fails with the reason in the log. QVERIFY cannot do this here: on failure it returns
// without a value, which a function that returns a vector does not allow.
QVector<IioAccelerometer> listedIn(const QString &folder)
{
    QString error;
    const std::optional<QVector<IioAccelerometer>> listed = iioAccelerometers(folder, &error);
    if (!listed)
        qWarning("%s", qPrintable(error));
    return listed.value_or(QVector<IioAccelerometer>());
}

} // namespace

void tst_IioDeviceList::listedInNumberOrder()
{
    const QTemporaryDir devices;
    // Made in the order 10, 2, 1, and sorted as text they would come as 1, 10, 2; the expected 1,
    // 2, 10 can come from comparing the numbers.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device10"), accelerometer("ten")));
    QVERIFY(addDevice(devices, QStringLiteral("iio:device2"), accelerometer("two")));
    QVERIFY(addDevice(devices, QStringLiteral("iio:device1"), accelerometer("one")));
    const QVector<IioAccelerometer> listed = listedIn(devices.path());
    // Comes before the indexing: on a wrong size QCOMPARE leaves the test, so listed[2] is not
    // read out of range.
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0].name, QStringLiteral("one"));
    QCOMPARE(listed[1].name, QStringLiteral("two"));
    QCOMPARE(listed[2].name, QStringLiteral("ten"));
}

void tst_IioDeviceList::onlyThreeAxesMakeAnAccelerometer()
{
    const QTemporaryDir devices;
    // Has x and y but no in_accel_z_raw, and must be left out although its attributes are those of
    // an accelerometer.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"),
                      { { QStringLiteral("in_accel_x_raw"), "0" },
                        { QStringLiteral("in_accel_y_raw"), "0" },
                        { QStringLiteral("name"), "two axes" } }));
    QVERIFY(addDevice(
        devices, QStringLiteral("iio:device1"),
        { { QStringLiteral("in_illuminance_raw"), "5" }, { QStringLiteral("name"), "light" } }));
    QVERIFY(addDevice(devices, QStringLiteral("iio:device2"), accelerometer("three axes")));
    const QVector<IioAccelerometer> listed = listedIn(devices.path());
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].name, QStringLiteral("three axes"));
}

// The one scale of the device: its type's, then x's, then the device's.
void tst_IioDeviceList::scaleOfTheDevice()
{
    const QTemporaryDir devices;
    // Has all three scales with different values, so the text that comes back tells which was
    // taken: 0.009806650 from in_accel_scale, and neither x's, which is twice that, nor the plain
    // 1.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"),
                      accelerometer("both")
                          + QList<QPair<QString, QByteArray>> {
                              { QStringLiteral("in_accel_x_scale"), "0.019613300" },
                              { QStringLiteral("in_accel_scale"), "0.009806650" },
                              { QStringLiteral("scale"), "1" } }));
    // Without in_accel_scale the next in line is x's own, 0.019613300, still before the plain
    // scale of 1.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device1"),
                      accelerometer("x only")
                          + QList<QPair<QString, QByteArray>> {
                              { QStringLiteral("in_accel_x_scale"), "0.019613300" },
                              { QStringLiteral("scale"), "1" } }));
    const QVector<IioAccelerometer> listed = listedIn(devices.path());
    QCOMPARE(listed.size(), 2);
    // Compared as text: the scale keeps its last zero, unlike the frequencies, which are shown
    // without theirs.
    QCOMPARE(listed[0].scale, QStringLiteral("0.009806650"));
    QCOMPARE(listed[1].scale, QStringLiteral("0.019613300"));
}

void tst_IioDeviceList::attributesWithoutTheirLineFeed()
{
    const QTemporaryDir devices;
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"),
                      accelerometer("mxc4005")
                          + QList<QPair<QString, QByteArray>> {
                              { QStringLiteral("label"), "accel-display" },
                              { QStringLiteral("in_accel_scale"), "0.009806650" },
                              { QStringLiteral("sampling_frequency"), "50" } }));
    // Read directly as well as through the list, so that a line feed left by IioDevice itself
    // shows up here. It takes the path as bytes in the file system's encoding.
    const IioDevice device(QFile::encodeName(devices.filePath(QStringLiteral("iio:device0"))));
    QCOMPARE(device.name(), QByteArray("mxc4005"));
    // An attribute that does not exist reads as empty text, the same as one with nothing in it.
    QCOMPARE(device.text("nothing"), QByteArray());

    const QVector<IioAccelerometer> listed = listedIn(devices.path());
    QCOMPARE(listed.size(), 1);
    // Pins the whole line: path, name with the label in brackets, scale, frequency and access, two
    // spaces between the parts. A line feed left on any of the attributes would break the match.
    QCOMPARE(listed[0].description(),
             QDir::cleanPath(devices.filePath(QStringLiteral("iio:device0")))
                 + QStringLiteral("  mxc4005 (accel-display)  scale 0.009806650  50 Hz  readable"));
}

// As /sys/bus/iio/devices holds them: links to the devices' real folders, named relative to
// where the link is, and the folder named relative to the working folder.
// A driver's text must not run in the terminal or forge a line of the list.
void tst_IioDeviceList::controlBytesAreShownEscaped()
{
    const QTemporaryDir devices;
    // A different control byte in each text: escape, which starts a terminal sequence, line feed,
    // carriage return and delete. The frequency is then no number, so it has to be shown as the
    // text it is.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"),
                      accelerometer("mxc\x1b[2J4005")
                          + QList<QPair<QString, QByteArray>> {
                              { QStringLiteral("label"), "accel\nforged line" },
                              { QStringLiteral("in_accel_scale"), "0.00\r98" },
                              { QStringLiteral("sampling_frequency"), "50\x7f" } }));
    const QVector<IioAccelerometer> listed = listedIn(devices.path());
    QCOMPARE(listed.size(), 1);
    const QString description = listed[0].description();
    // A control byte becomes a backslash, an x and two hex digits, so the line feed is shown as
    // \x0a. Only the end is compared, because the path before it changes with the temporary
    // folder.
    QVERIFY2(
        description.endsWith(QStringLiteral(
            "  mxc\\x1b[2J4005 (accel\\x0aforged line)  scale 0.00\\x0d98  50\\x7f Hz  readable")),
        qPrintable(description));
    // The lines of details() go through the same check as the description, as they show the
    // driver's texts too.
    const QStringList lines = listed[0].details() << description;
    for (const QString &line : lines) {
        for (const QChar c : line)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(line));
    }
}

// The frequency as description() shows it, the available ones as samplingFrequencies joins them,
// and the link name at the end of udevRule(). Values are streamed in the order of the columns, and
// their types must match the QFETCH lines.
void tst_IioDeviceList::frequenciesAsNumbers_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("frequency");
    QTest::addColumn<QByteArray>("available");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("link");

    // Zeros at the end go, 62.500000 becoming 62.5, while whole numbers such as 1000 keep theirs.
    // The name does not contain "accel", so the link gets it in front.
    QTest::newRow("as sysfs writes them")
        << QByteArray("mxc4005") << QByteArray("15.620000")
        << QByteArray("15.620000 31.260000 62.500000 125 250 500 1000 2000")
        << QStringLiteral("15.62 Hz") << QStringLiteral("15.62 31.26 62.5 125 250 500 1000 2000")
        << QStringLiteral("accel-mxc4005");
    // A 0 stops cros-ec's sensors: no frequency to read at.
    QTest::newRow("cros-ec, stopped")
        << QByteArray("cros-ec-accel") << QByteArray("0.000000")
        << QByteArray("0.000000 12.500000 400.000000") << QStringLiteral("0 Hz")
        << QStringLiteral("12.5 400") << QStringLiteral("cros-ec-accel");
    // The empty list of frequencies means that the attribute is not written at all, and the listed
    // text must be empty too. The name already says "accel", so the link is the name as it stands.
    QTest::newRow("nine decimals")
        << QByteArray("accel_3d") << QByteArray("100.000000000") << QByteArray()
        << QStringLiteral("100 Hz") << QString() << QStringLiteral("accel_3d");
}

// As a person writes them; the udev link names the kind once.
void tst_IioDeviceList::frequenciesAsNumbers()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, frequency);
    QFETCH(QByteArray, available);
    QFETCH(QString, shown);
    QFETCH(QString, listed);
    QFETCH(QString, link);

    const QTemporaryDir devices;
    QList<QPair<QString, QByteArray>> attributes = accelerometer(name)
        + QList<QPair<QString, QByteArray>> { { QStringLiteral("sampling_frequency"), frequency } };
    if (!available.isEmpty())
        attributes.append({ QStringLiteral("sampling_frequency_available"), available });
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"), attributes));
    const QVector<IioAccelerometer> found = listedIn(devices.path());
    QCOMPARE(found.size(), 1);
    // The spaces on both sides hold the match to the whole part: a bare "0 Hz" would also be found
    // in "100 Hz".
    QVERIFY2(found[0].description().contains(QStringLiteral("  ") + shown + QStringLiteral("  ")),
             qPrintable(found[0].description()));
    QCOMPARE(found[0].samplingFrequencies, listed);
    QVERIFY2(found[0].udevRule().endsWith(QStringLiteral("SYMLINK+=\"%1\"").arg(link)),
             qPrintable(found[0].udevRule()));
}

void tst_IioDeviceList::canonicalPathsFromARelativeFolder()
{
    const QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("devices/platform/accel")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bus/iio/devices")));
    // The folder with the files; bus/iio/devices gets just a link to it. The link's target climbs
    // three levels, from bus/iio/devices to the root, before it goes down into devices.
    const QString real = root.filePath(QStringLiteral("devices/platform/accel/iio:device0"));
    QVERIFY(QDir().mkdir(real));
    for (const auto &[attribute, value] : accelerometer("mxc4005"))
        QVERIFY(SampleFile::writeTo(real + QLatin1Char('/') + attribute, value + '\n'));
    QVERIFY(QFile::link(QStringLiteral("../../../devices/platform/accel/iio:device0"),
                        root.filePath(QStringLiteral("bus/iio/devices/iio:device0"))));
    // The working folder belongs to the whole process. It is put back right after the listing,
    // before the comparisons, since a failed one would leave later tests in a temporary folder
    // that is gone.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));
    const QVector<IioAccelerometer> listed = listedIn(QStringLiteral("bus/iio/devices"));
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(listed.size(), 1);
    // The path must be the real folder's, absolute and without the link, so that it still holds
    // once the working folder has changed, as the next line checks.
    QCOMPARE(listed[0].path, QFileInfo(real).canonicalFilePath());
    QVERIFY(QFileInfo(listed[0].path).isDir());
}

void tst_IioDeviceList::unreadableAttributeIsNamed_data()
{
    QTest::addColumn<QString>("attribute");

    QTest::newRow("raw value") << QStringLiteral("in_accel_y_raw");
    QTest::newRow("scale") << QStringLiteral("in_accel_scale");
    QTest::newRow("offset") << QStringLiteral("in_accel_offset");
    QTest::newRow("mount matrix") << QStringLiteral("mount_matrix");
}

// As an ordinary user, for whom root's attributes are closed (a device's scale often is).
void tst_IioDeviceList::unreadableAttributeIsNamed()
{
    QFETCH(QString, attribute);

    const QTemporaryDir devices;
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"),
                      accelerometer("mxc4005")
                          + QList<QPair<QString, QByteArray>> {
                              { QStringLiteral("in_accel_scale"), "0.009806650" },
                              { QStringLiteral("in_accel_offset"), "0" },
                              { QStringLiteral("mount_matrix"), "1, 0, 0; 0, 1, 0; 0, 0, 1" } }));
    const QString folder = devices.filePath(QStringLiteral("iio:device0"));
    // Anybody's, as in sysfs; the ordinary user keeps root's group.
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions searchable
        = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // QTemporaryDir makes its folder for the owner alone. Without this another user could not even
    // enter it, and the test would fail for that reason and not for the one attribute.
    QVERIFY(QFile::setPermissions(devices.path(), readable | searchable));
    QVERIFY(QFile::setPermissions(folder, readable | searchable));
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        QVERIFY(QFile::setPermissions(folder + QLatin1Char('/') + name, readable));
    // Leaves nobody the right to read, the owner included, so the test also works when an ordinary
    // user runs it and owns the files.
    QVERIFY(QFile::setPermissions(folder + QLatin1Char('/') + attribute, QFileDevice::WriteOwner));

    const bool asRoot = geteuid() == 0;
    // Root may read a file whatever its mode. Changing the file-system user to another than 0
    // takes that away for file access alone, and the process can go back to 0 afterwards.
    if (asRoot)
        setfsuid(65534);
    const QVector<IioAccelerometer> listed = listedIn(devices.path());
    if (asRoot)
        setfsuid(0);
    // The device stays in the list: an attribute closed to this user is reported by name, in the
    // place where the description otherwise ends in "readable".
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].unreadable, attribute);
    QVERIFY2(listed[0].description().endsWith(
                 QStringLiteral("  %1 not readable by this user").arg(attribute)),
             qPrintable(listed[0].description()));
}

void tst_IioDeviceList::folderThatCannotBeRead()
{
    const QTemporaryDir dir;
    QString error;
    // No list at all, as opposed to an empty one: the optional has no value and the error names
    // the path.
    QVERIFY(!iioAccelerometers(dir.filePath(QStringLiteral("nonexistent")), &error));
    QCOMPARE(error, dir.filePath(QStringLiteral("nonexistent")) + QStringLiteral(" is no folder"));
    // A path that exists but is a plain file is refused as well.
    const QString file = dir.filePath(QStringLiteral("file"));
    QVERIFY(SampleFile::writeTo(file, "x"));
    QVERIFY(!iioAccelerometers(file, &error));
}

QTEST_GUILESS_MAIN(tst_IioDeviceList)
#include "tst_iiodevicelist.moc"

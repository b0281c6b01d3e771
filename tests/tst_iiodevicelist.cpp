// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// What accel-monitor --list makes of a folder of devices, as sysfs shows them: attributes that
// end in a line feed, devices in number order.

#include "deviceattribute.h"
#include "iiodevicelist.h"
#include "samplefile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Each test builds its own temporary folder of made-up devices with addDevice, hands the folder to
// iioAccelerometers and compares the names, scales or description that come back. The helper
// accelerometer supplies the attributes a listed device has here, and a test adds only those it is
// about. The tests share no state, as each folder goes with its QTemporaryDir, so they can run in
// any order. A device that cannot be written ends its test at once through QVERIFY.
class tst_IioDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void listedInNumberOrder();
    void onlyThreeAxesMakeAnAccelerometer();
    void scaleOfTheDevice();
    void attributesWithoutTheirLineFeed();
};

namespace {

// A device of the folder, its attributes written as the kernel writes them, with a line feed.
bool addDevice(const QTemporaryDir &devices, const QString &name,
               const QList<QPair<QString, QByteArray>> &attributes)
{
    const QString folder = devices.filePath(name);
    // mkdir also fails when the folder is there already, so a device name can be used once for
    // each QTemporaryDir.
    if (!QDir().mkdir(folder))
        return false;
    for (const auto &[attribute, value] : attributes) {
        // The line feed is added here, so callers pass bare values and compare with bare values:
        // what the list returns must have lost it.
        if (!SampleFile::writeTo(folder + QLatin1Char('/') + attribute, value + '\n'))
            return false;
    }
    return true;
}

// States no scale, so that a test can add the scales it wants to see ranked.
QList<QPair<QString, QByteArray>> accelerometer(const QByteArray &name)
{
    return { { QStringLiteral("in_accel_x_raw"), "0" },
             { QStringLiteral("in_accel_y_raw"), "0" },
             { QStringLiteral("in_accel_z_raw"), "1024" },
             { QStringLiteral("name"), name } };
}

} // namespace

void tst_IioDeviceList::listedInNumberOrder()
{
    const QTemporaryDir devices;
    // Made in the order 10, 2, 1, which is not the order expected. Sorting the names as text would
    // not do either: it puts device10 before device2 and gives one, ten, two.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device10"), accelerometer("ten")));
    QVERIFY(addDevice(devices, QStringLiteral("iio:device2"), accelerometer("two")));
    QVERIFY(addDevice(devices, QStringLiteral("iio:device1"), accelerometer("one")));
    const QVector<IioAccelerometer> listed = iioAccelerometers(devices.path());
    // Compared first because a failed QCOMPARE leaves the test, before the indexes below could run
    // past a shorter list.
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0].name, QStringLiteral("one"));
    QCOMPARE(listed[1].name, QStringLiteral("two"));
    QCOMPARE(listed[2].name, QStringLiteral("ten"));
}

void tst_IioDeviceList::onlyThreeAxesMakeAnAccelerometer()
{
    const QTemporaryDir devices;
    // Only z is missing, so looking for the x axis alone would wrongly list this one.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"),
                      { { QStringLiteral("in_accel_x_raw"), "0" },
                        { QStringLiteral("in_accel_y_raw"), "0" },
                        { QStringLiteral("name"), "two axes" } }));
    QVERIFY(addDevice(
        devices, QStringLiteral("iio:device1"),
        { { QStringLiteral("in_illuminance_raw"), "5" }, { QStringLiteral("name"), "light" } }));
    QVERIFY(addDevice(devices, QStringLiteral("iio:device2"), accelerometer("three axes")));
    const QVector<IioAccelerometer> listed = iioAccelerometers(devices.path());
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].name, QStringLiteral("three axes"));
}

// The one scale of the device: its type's, then x's, then the device's.
void tst_IioDeviceList::scaleOfTheDevice()
{
    const QTemporaryDir devices;
    // All three scales differ, so the answer tells which was taken; the one expected,
    // in_accel_scale, is neither first nor last here.
    QVERIFY(addDevice(devices, QStringLiteral("iio:device0"),
                      accelerometer("both")
                          + QList<QPair<QString, QByteArray>> {
                              { QStringLiteral("in_accel_x_scale"), "0.019613300" },
                              { QStringLiteral("in_accel_scale"), "0.009806650" },
                              { QStringLiteral("scale"), "1" } }));
    QVERIFY(addDevice(devices, QStringLiteral("iio:device1"),
                      accelerometer("x only")
                          + QList<QPair<QString, QByteArray>> {
                              { QStringLiteral("in_accel_x_scale"), "0.019613300" },
                              { QStringLiteral("scale"), "1" } }));
    const QVector<IioAccelerometer> listed = iioAccelerometers(devices.path());
    QCOMPARE(listed.size(), 2);
    // Scales are compared as text: the last zero of 0.009806650 must survive, which a trip through
    // a number would drop.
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
    // The folder has no attribute called nothing, so the search must go on to the second name and
    // report which one it found.
    const std::optional<DeviceAttribute> name
        = firstDeviceAttribute(devices.filePath(QStringLiteral("iio:device0")),
                               { QStringLiteral("nothing"), QStringLiteral("name") });
    QVERIFY(name);
    QCOMPARE(name->name, QStringLiteral("name"));
    QCOMPARE(name->text, QStringLiteral("mxc4005"));

    const QVector<IioAccelerometer> listed = iioAccelerometers(devices.path());
    QCOMPARE(listed.size(), 1);
    // Five attributes meet in this one line, so a line feed left on the name, label, scale or
    // frequency would show.
    QCOMPARE(listed[0].description(),
             QDir::cleanPath(devices.filePath(QStringLiteral("iio:device0")))
                 + QStringLiteral("  mxc4005 (accel-display)  scale 0.009806650  50 Hz  readable"));
}

QTEST_GUILESS_MAIN(tst_IioDeviceList)
#include "tst_iiodevicelist.moc"

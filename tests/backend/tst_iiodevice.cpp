// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Industrial-I/O accelerometers, as fake device folders: one raw attribute per axis, a scale, an
// offset and a mount matrix as the kernel's drivers write them.

#include "childprocess.h"
#include "fakeiiodevice.h"
#include "iio/device/iiodevice.h"
#include "iio/maths/iiovalue.h"
#include "messagelog.h"
#include "ordinaryuser.h"
#include "recordingbackendfactory.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <memory>
#include <unistd.h>

using Attributes = FakeIioDevice::Attributes;
// Runs the accelerometer backend against device folders made for the test. The usual path: a row's
// attributes are written to a fake folder, QT_ACCEL_FILEPATH points to it, m_factory binds a
// QAccelerometer, and the test starts it and compares its readings, its warnings or what it wrote
// back. numbers() and ownTrigger() call the parser and IioDevice directly, without a sensor. The
// environment variables are shared by the whole process, so they are set before a sensor is bound
// and cleared by cleanup(). Declaring the metatype lets a row carry an attribute list in a
// QVariant.
Q_DECLARE_METATYPE(Attributes)

class tst_IioDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void numbers_data();
    void numbers();
    void values_data();
    void values();
    void scaleReadOnlyAtStart();
    void commaDecimalLocale();
    void unusableDevice_data();
    void unusableDevice();
    void unreadableAttribute_data();
    void unreadableAttribute();
    void replacedAttributeIsReadAgain();
    void samplingFrequencySet_data();
    void samplingFrequencySet();
    void rangeAndDescription_data();
    void rangeAndDescription();
    void ownTrigger_data();
    void ownTrigger();

private:
    // Made once in initTestCase() and used by the tests that bind a sensor. Their sensors are
    // locals, so they are gone before the factory is.
    std::unique_ptr<RecordingBackendFactory> m_factory;
};

namespace {

using FakeDevice = FakeIioDevice;

// Shortens the rows: the three raw values come first, and a row joins further attributes to them
// with +.
Attributes raw(const QByteArray &x, const QByteArray &y, const QByteArray &z)
{
    return FakeIioDevice::raw(x, y, z);
}

// The text of a failure as the log is expected to have it: the message, a space, and the system's
// words for the errno value. Those words depend on the C library and the locale, so they are asked
// for at run time and not written into the rows.
QString warning(const QString &text, int error)
{
    return text + QLatin1Char(' ') + QString::fromLocal8Bit(strerror(error));
}

} // namespace

void tst_IioDevice::initTestCase()
{
    // The variable has to be set by whoever runs the test, before the process starts. A failure
    // here ends the run before its first test function, so no test goes on with plugins loaded
    // from the system.
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
    m_factory = std::make_unique<RecordingBackendFactory>();
}

void tst_IioDevice::cleanup()
{
    // Runs after each row, also after one that failed and returned early. Without it the matrix or
    // divisor of one row would still be set for the next test, and many tests here set the path
    // alone.
    for (const char *variable : { "QT_ACCEL_FILEPATH", "QT_ACCEL_DATADIVISOR",
                                  "QT_ACCEL_MOUNT_MATRIX", "QT_ACCEL_DELIMITER" })
        qunsetenv(variable);
}

void tst_IioDevice::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::newRow("integer, line feed") << QByteArray("-1234\n") << true << -1234.;
    QTest::newRow("plus sign") << QByteArray("+7") << true << 7.;
    // More than 4294967296, so a parser that goes through a 32-bit integer would lose the upper
    // digits.
    QTest::newRow("beyond 32 bits") << QByteArray("123456789012") << true << 123456789012.;
    QTest::newRow("scale") << QByteArray("0.009576806\n") << true << 0.009576806;
    QTest::newRow("negative decimal") << QByteArray(" -0.5 ") << true << -0.5;
    QTest::newRow("exponent") << QByteArray("1e-3") << true << 0.001;
    QTest::newRow("many digits: exactly rounded")
        << QByteArray("0.1000000000000000055511151231257827") << true << 0.1;
    // In the rows from here on, the text must be refused as a whole. A parser that takes what it
    // can and stops would make 0 of "0,5" and 1 of "1 2", both believable values and both wrong.
    QTest::newRow("empty") << QByteArray("\n") << false << 0.;
    QTest::newRow("decimal comma") << QByteArray("0,5") << false << 0.;
    QTest::newRow("two numbers") << QByteArray("1 2") << false << 0.;
    QTest::newRow("nan") << QByteArray("nan") << false << 0.;
    QTest::newRow("infinity") << QByteArray("inf") << false << 0.;
    // Well formed, but past the largest double, about 1.8e308: the result would be infinite, so it
    // counts as no number.
    QTest::newRow("beyond double") << QByteArray("1e999") << false << 0.;
    QTest::newRow("hexadecimal") << QByteArray("0x10") << false << 0.;
    QTest::newRow("sign alone") << QByteArray("-") << false << 0.;
}

void tst_IioDevice::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    // The length is passed along with the pointer, and an empty optional stands for a refusal. A 0
    // could not stand for it, being a valid value itself.
    const std::optional<double> number = iioNumber(text.constData(), text.size());
    QCOMPARE(number.has_value(), valid);
    if (valid)
        QCOMPARE(*number, value);
}

void tst_IioDevice::values_data()
{
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<QByteArray>("divisor");
    QTest::addColumn<QByteArray>("mountMatrix");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");

    const QByteArray none;
    // (raw + offset) × scale, not negated.
    QTest::newRow("per-type scale")
        << raw("100", "-200", "1000") + Attributes { { "in_accel_scale", "0.01" } } << none << none
        << 1. << -2. << 10.;
    // The axis's own scale wins where there is one: x is 2 * 0.5 = 1, while y and z fall back to
    // 0.25 and give 4 * 0.25 = 1 and 10 * 0.25 = 2.5.
    QTest::newRow("per-axis scales, the rest per type") << raw("2", "4", "10")
            + Attributes { { "in_accel_x_scale", "0.5" }, { "in_accel_scale", "0.25" } }
                                                        << none << none << 1. << 1. << 2.5;
    QTest::newRow("device-wide scale") << raw("10", "20", "30") + Attributes { { "scale", "0.5" } }
                                       << none << none << 5. << 10. << 15.;
    // With the device-wide 0.5 the first value would be 5, not 20.
    QTest::newRow("per-type before device-wide")
        << raw("10", "20", "30") + Attributes { { "in_accel_scale", "2" }, { "scale", "0.5" } }
        << none << none << 20. << 40. << 60.;
    // The offset is added before scaling: x is (10 + 1) * 2 = 22, where scaling first would give
    // 10 * 2 + 1 = 21. Offsets may be negative or fractional.
    QTest::newRow("offsets per axis") << raw("10", "20", "30")
            + Attributes { { "in_accel_scale", "2" },
                           { "in_accel_x_offset", "1" },
                           { "in_accel_y_offset", "-20" },
                           { "in_accel_z_offset", "0.5" } }
                                      << none << none << 22. << 0. << 61.;
    QTest::newRow("shared offset") << raw("10", "20", "30")
            + Attributes { { "in_accel_scale", "1" }, { "in_accel_offset", "-10" } }
                                   << none << none << 0. << 10. << 20.;
    // The driver has the chip apply this correction, so the raw value already contains it. Added
    // again, it would make x 110.
    QTest::newRow("calibbias is the hardware's own") << raw("10", "20", "30")
            + Attributes { { "in_accel_scale", "1" }, { "in_accel_x_calibbias", "100" } }
                                                     << none << none << 10. << 20. << 30.;
    QTest::newRow("no scale: the divisor, default 1")
        << raw("1000", "-2000", "4000") << none << none << 1000. << -2000. << 4000.;
    QTest::newRow("no scale: divided by the divisor")
        << raw("1000", "-2000", "4000") << QByteArray("100") << none << 10. << -20. << 40.;
    // The scale gives 1000 * 0.001 = 1. Were the divisor used as well, x would be 0.01; used
    // instead of the scale, it would give 10.
    QTest::newRow("a scale: the divisor does not apply")
        << raw("1000", "-2000", "4000") + Attributes { { "in_accel_scale", "0.001" } }
        << QByteArray("100") << none << 1. << -2. << 4.;
    QTest::newRow("decimal raw values")
        << raw("12.5", "-0.25", "3") + Attributes { { "in_accel_scale", "2" } } << none << none
        << 25. << -0.5 << 6.;
    // A rotation that is not its own transpose, with unequal scales: a transposed matrix gives
    // -40, 5, 30, and scaling after it 10, -20, 30.
    const Attributes unequal = raw("10", "20", "30")
        + Attributes { { "in_accel_x_scale", "0.5" },
                       { "in_accel_y_scale", "2" },
                       { "in_accel_z_scale", "1" } };
    // Scaled, the axes are 5, 40 and 30. The first row of the matrix picks y, giving 40, and the
    // second negates x, giving -5.
    QTest::newRow("in_accel_mount_matrix, scaled first")
        << unequal + Attributes { { "in_accel_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1" } }
        << none << none << 40. << -5. << 30.;
    QTest::newRow("mount_matrix") << unequal
            + Attributes { { "mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1" } }
                                  << none << none << 40. << -5. << 30.;
    QTest::newRow("in_mount_matrix")
        << unequal + Attributes { { "in_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1" } } << none
        << none << 40. << -5. << 30.;
    // Both files are there and disagree: the identity matrix in mount_matrix would leave 5, 40,
    // 30.
    QTest::newRow("in_accel_mount_matrix first") << unequal
            + Attributes { { "in_accel_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1" },
                           { "mount_matrix", "1, 0, 0; 0, 1, 0; 0, 0, 1" } }
                                                 << none << none << 40. << -5. << 30.;
    QTest::newRow("decimals in the device's matrix") << raw("10", "20", "30")
            + Attributes { { "in_accel_scale", "1" },
                           { "mount_matrix", "0.5, 0, 0; 0, 0.25, 0; 0, 0, 1.0" } }
                                                     << none << none << 5. << 5. << 30.;
    // Replaces, and is not applied on top: 5, 40, 30 becomes 5, -40, -30. With the device's matrix
    // turned first, the result would be 40, 5, -30.
    QTest::newRow("QT_ACCEL_MOUNT_MATRIX replaces the device's")
        << unequal + Attributes { { "in_accel_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1" } }
        << none << QByteArray("1, 0, 0; 0, -1, 0; 0, 0, -1") << 5. << -40. << -30.;
}

void tst_IioDevice::values()
{
    QFETCH(Attributes, attributes);
    QFETCH(QByteArray, divisor);
    QFETCH(QByteArray, mountMatrix);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);

    // Declared before the sensor, so the sensor is destroyed first and does not outlive the folder
    // object it reads from.
    const FakeDevice device(attributes);
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    qputenv("QT_ACCEL_DATADIVISOR", divisor);
    qputenv("QT_ACCEL_MOUNT_MATRIX", mountMatrix);
    // The delimiter is a line's, not a device's.
    qputenv("QT_ACCEL_DELIMITER", ";");
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    // The spy and the log stand before start(), so that whatever start() itself sends or warns of
    // is caught too.
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    QVERIFY(sensor.start());
    // Waits for a signal that comes after start() has returned, for up to five seconds, and gives
    // false if none does. The values below are read after it, so they come from a real reading.
    QVERIFY(readings.wait());
    // Doubles are compared with a small relative tolerance, so the last digits of a product do not
    // matter. An expected 0 has no such room: it has to come out exactly, as (20 - 20) * 2 does.
    QCOMPARE(sensor.reading()->x(), x);
    QCOMPARE(sensor.reading()->y(), y);
    QCOMPARE(sensor.reading()->z(), z);
    // A usable device starts without a single message, also where it has several scales or
    // matrices to choose from.
    QCOMPARE(log.messages(), QStringList());
}

void tst_IioDevice::scaleReadOnlyAtStart()
{
    // Some drivers ask the chip for the scale: it is read when the sensor starts, the raw
    // values on every tick.
    const FakeDevice device(raw("1", "2", "3") + Attributes { { "in_accel_scale", "1" } });
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), 1.);
    // The scale is changed before the raw value. Once x reads 5, the new scale has been in its
    // file for some time and was still not used; with it x would be 5000. In the other order, 5
    // could be seen before the scale changed and would prove nothing.
    QVERIFY(device.write("in_accel_scale", "1000"));
    QVERIFY(device.write("in_accel_x_raw", "5"));
    QTRY_COMPARE(sensor.reading()->x(), 5.);
    QCOMPARE(sensor.reading()->y(), 2.);

    // A new start reads the scale again: 5 * 1000 = 5000. The sensor may still hold the last
    // reading of the run before, so the check is repeated until the new value is there.
    sensor.stop();
    QVERIFY(sensor.start());
    QTRY_COMPARE(sensor.reading()->x(), 5000.);
}

// The scale, offset and matrix are read and closed at each start; the raw values closed at stop.

void tst_IioDevice::commaDecimalLocale()
{
    // A German application: its C library writes and reads 0,5 for a half. The device's numbers
    // are the kernel's, with a point, whatever the application's locale.
    const QString localedef = QStandardPaths::findExecutable(
        QStringLiteral("localedef"), { QStringLiteral("/usr/bin"), QStringLiteral("/bin") });
    // The tool or the locale's sources may be absent on a machine, which says nothing about the
    // backend: the test is skipped then and does not fail.
    if (localedef.isEmpty())
        QSKIP("no localedef to make a comma-decimal locale with");
    const QTemporaryDir locales;
    ChildProcess make(localedef,
                      { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                        QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8")) },
                      QProcessEnvironment::systemEnvironment(), ChildProcess::Launch::Directly);
    QVERIFY(make.waitForFinished(60000));
    // The C library looks for locales in this folder, so it has to be set before the setlocale()
    // call that asks for the new one.
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    // Copied at once into a byte array: the string setlocale() returns may be overwritten by the
    // next call to it.
    const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        QSKIP("the comma-decimal locale could not be made here");
    // Runs on each way out from here, also when a comparison fails and returns, so the comma does
    // not reach the tests that follow. It refers to `previous`, which is declared earlier and so
    // still exists when the guard runs.
    const auto restore = qScopeGuard([&] {
        std::setlocale(LC_NUMERIC, previous.constData());
        qunsetenv("LOCPATH");
    });
    // Proves that the comma is in force: strtod() stops at the point and gives 0. If the locale
    // had no effect, the rest would pass without testing anything.
    QCOMPARE(std::strtod("0.5", nullptr), 0.);

    // A raw value, the scale, the offset and the matrix each have a decimal point, so a parser
    // that follows the locale would show in the results. x is (100.5 + 0.5) * scale, and y is
    // (-200 + 0.5) * scale * 0.5.
    const FakeDevice device(raw("100.5", "-200", "1000")
                            + Attributes { { "in_accel_scale", "0.009576806" },
                                           { "in_accel_offset", "0.5" },
                                           { "mount_matrix", "1, 0, 0; 0, 0.5, 0; 0, 0, 1" } });
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->x(), 101 * 0.009576806);
    QCOMPARE(sensor.reading()->y(), -199.5 * 0.009576806 * 0.5);
    QCOMPARE(sensor.reading()->z(), 1000.5 * 0.009576806);
}

void tst_IioDevice::unusableDevice_data()
{
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<QByteArray>("mountMatrix");
    QTest::addColumn<QString>("message"); // empty: starts
    // The errno value expected both in the warning and in the sensor's error signal. ENOENT also
    // tells unusableDevice() to add a link that leads nowhere.
    QTest::addColumn<int>("error");

    const Attributes device = raw("1", "2", "3");
    const QByteArray none;
    QTest::newRow("scale not a number")
        << device + Attributes { { "in_accel_scale", "fast" } } << none
        << QStringLiteral("Could not use the device's in_accel_scale") << EINVAL;
    // An unusable scale of an axis's own is not passed over for the per-type scale, though that
    // one is a good number: the start fails and names the file at fault.
    QTest::newRow("per-axis scale not finite")
        << device + Attributes { { "in_accel_y_scale", "nan" }, { "in_accel_scale", "1" } } << none
        << QStringLiteral("Could not use the device's in_accel_y_scale") << EINVAL;
    // Finite numbers, but readings that would not be.
    QTest::newRow("scale that makes readings infinite")
        << device + Attributes { { "in_accel_scale", "1e308" } } << none
        << QStringLiteral("Could not use the device's in_accel_scale") << EINVAL;
    // The scale of 10 is harmless in itself, but (3 + 1e308) * 10 is past the largest double. The
    // message names the offset, not the scale.
    QTest::newRow("offset that makes readings infinite")
        << device + Attributes { { "in_accel_scale", "10" }, { "in_accel_z_offset", "1e308" } }
        << none << QStringLiteral("Could not use the device's in_accel_z_offset") << EINVAL;
    // The limit is on the readings, not on the number: 3 * 1e298 is still finite, so the sensor
    // starts.
    QTest::newRow("a huge scale that keeps readings finite")
        << device + Attributes { { "in_accel_scale", "1e298" } } << none << QString() << 0;
    // A scale that is there but holds no number stops the start. It is not treated like a missing
    // one, for which the divisor would be used.
    QTest::newRow("empty device-wide scale")
        << device + Attributes { { "scale", "" } } << none
        << QStringLiteral("Could not use the device's scale") << EINVAL;
    QTest::newRow("offset not a number")
        << device + Attributes { { "in_accel_offset", "1,5" } } << none
        << QStringLiteral("Could not use the device's in_accel_offset") << EINVAL;
    QTest::newRow("matrix of two rows")
        << device + Attributes { { "mount_matrix", "1, 0, 0; 0, 1, 0" } } << none
        << QStringLiteral("Could not use the device's mount_matrix") << EINVAL;
    // Nine good numbers, but y would be 0 whatever the device measured.
    QTest::newRow("matrix with a row of zeros")
        << device + Attributes { { "in_accel_mount_matrix", "1, 0, 0; 0, 0, 0; 0, 0, 1" } } << none
        << QStringLiteral("Could not use the device's in_accel_mount_matrix") << EINVAL;
    // The device's matrix is not needed here, so it causes neither a failure nor a warning.
    QTest::newRow("unusable matrix, replaced by QT_ACCEL_MOUNT_MATRIX")
        << device + Attributes { { "mount_matrix", "nonsense" } }
        << QByteArray("1, 0, 0; 0, 1, 0; 0, 0, 1") << QString() << 0;
    // Without the third axis the folder does not count as a device. Its path is opened like a
    // file's, and the error is the one for a directory.
    QTest::newRow("two raw attributes only")
        << Attributes { { "in_accel_x_raw", "1" }, { "in_accel_y_raw", "2" } } << none
        << QStringLiteral("Could not open file") << EISDIR;
    // The same two attributes as above; the third is added as a dangling link by unusableDevice().
    // Its name is there, so the folder counts as a device, and opening the attribute is what
    // fails.
    QTest::newRow("a raw attribute that is a link to nothing")
        << Attributes { { "in_accel_x_raw", "1" }, { "in_accel_y_raw", "2" } } << none
        << QStringLiteral("Could not open file") << ENOENT;
}

void tst_IioDevice::unusableDevice()
{
    QFETCH(Attributes, attributes);
    QFETCH(QByteArray, mountMatrix);
    QFETCH(QString, message);
    QFETCH(int, error);

    const FakeDevice device(attributes);
    // Made by hand, since the attribute list describes files with a content. "gone" is not
    // created, so the link has no target.
    if (error == ENOENT)
        QVERIFY(QFile::link(device.attribute("gone"), device.attribute("in_accel_z_raw")));
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    qputenv("QT_ACCEL_MOUNT_MATRIX", mountMatrix);
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    const MessageLog log;
    const bool started = sensor.start();
    // An empty message stands for a row that has to start, so the one column decides which half of
    // the test applies.
    QCOMPARE(started, message.isEmpty());
    if (started) {
        QVERIFY(readings.wait());
        QCOMPARE(log.messages(), QStringList());
        return;
    }
    // Exactly one warning and one error signal for a failed start, both with the same errno value.
    // A second message for the same cause would fail the test.
    QCOMPARE(log.messages(), QStringList(warning(message, error)));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), error);
}

void tst_IioDevice::unreadableAttribute_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QString>("message");

    // Often root's alone on boards. The reason is the open's or the read's, not a value that
    // cannot be used.
    QTest::newRow("raw value") << QByteArray("in_accel_y_raw")
                               << QStringLiteral("Could not open file");
    // The raw values are reported as a file that cannot be opened, while the attributes read at
    // the start are reported by name.
    QTest::newRow("scale") << QByteArray("in_accel_scale")
                           << QStringLiteral("Could not read the device's in_accel_scale");
    QTest::newRow("offset") << QByteArray("in_accel_offset")
                            << QStringLiteral("Could not read the device's in_accel_offset");
    QTest::newRow("mount matrix") << QByteArray("in_accel_mount_matrix")
                                  << QStringLiteral(
                                         "Could not read the device's in_accel_mount_matrix");
}

void tst_IioDevice::unreadableAttribute()
{
    QFETCH(QByteArray, attribute);
    QFETCH(QString, message);

    const FakeDevice device(
        raw("1", "2", "3")
        + Attributes { { "in_accel_scale", "0.5" },
                       { "in_accel_offset", "1" },
                       { "in_accel_mount_matrix", "1, 0, 0; 0, 1, 0; 0, 0, 1" } });
    // Comes before the one attribute loses its read permission. With the rest of the folder
    // readable, EACCES can only come from that attribute.
    QVERIFY(device.readableByAnybody());
    // Leaves write permission alone, for the owner. Root reads a file whatever its mode, so the
    // sensor is started as an ordinary user below; a plain start() in a run as root would succeed.
    QVERIFY(QFile::setPermissions(device.attribute(attribute), QFileDevice::WriteOwner));
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    const MessageLog log;
    QVERIFY(!startAsOrdinaryUser(sensor));
    QCOMPARE(log.messages(), QStringList(warning(message, EACCES)));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EACCES);
}

// Written as umockdev writes an attribute: a new file renamed over the old one.
void tst_IioDevice::replacedAttributeIsReadAgain()
{
    const FakeDevice device(raw("1", "2", "3"));
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    QCOMPARE(sensor.reading()->y(), 2.);
    // The new content is written beside the attribute, which stays as it was until the rename.
    QVERIFY(device.write("in_accel_y_raw.new", "20"));
    // The system's rename(), because QFile::rename() does not overwrite an existing file. The name
    // now leads to another file, while a descriptor opened earlier still shows the old one with
    // its 2. So 20 can be read only after the name has been opened again.
    QCOMPARE(::rename(QFile::encodeName(device.attribute("in_accel_y_raw.new")).constData(),
                      QFile::encodeName(device.attribute("in_accel_y_raw")).constData()),
             0);
    QTRY_COMPARE(sensor.reading()->y(), 20.);
    // The axes that were not replaced go on being read.
    QCOMPARE(sensor.reading()->x(), 1.);
    // And again, with the attribute watched anew.
    QVERIFY(device.write("in_accel_y_raw.new", "200"));
    QCOMPARE(::rename(QFile::encodeName(device.attribute("in_accel_y_raw.new")).constData(),
                      QFile::encodeName(device.attribute("in_accel_y_raw")).constData()),
             0);
    QTRY_COMPARE(sensor.reading()->y(), 200.);
}

void tst_IioDevice::samplingFrequencySet_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("frequencies");
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("name");

    // At 20 Hz the first entry, 15.62, is too slow, and the next, 31.26, is taken. The zeros at
    // its end are not written back, so the rows expect "31.26".
    const QByteArray bmc150("15.620000 31.260000 62.500000 125 250 500 1000 2000");
    QTest::newRow("the type's, listed as the type's")
        << QByteArray("in_accel_sampling_frequency")
        << QByteArray("in_accel_sampling_frequency_available") << bmc150 << QByteArray("31.26")
        << QByteArray("mxc4005");
    QTest::newRow("the device's, listed as the device's")
        << QByteArray("sampling_frequency") << QByteArray("sampling_frequency_available") << bmc150
        << QByteArray("31.26") << QByteArray("mxc4005");
    // bmc150, mma8452, adxl345, adxl372, stk8312.
    QTest::newRow("the type's, listed as the device's")
        << QByteArray("in_accel_sampling_frequency") << QByteArray("sampling_frequency_available")
        << bmc150 << QByteArray("31.26") << QByteArray("mxc4005");
    // The attribute and its list need not share a prefix: the four pairings of the type's and the
    // device's names have to give the same result.
    QTest::newRow("the device's, listed as the type's")
        << QByteArray("sampling_frequency") << QByteArray("in_accel_sampling_frequency_available")
        << bmc150 << QByteArray("31.26") << QByteArray("mxc4005");
    // cros-ec: 0 stops the sensor.
    QTest::newRow("a list with 0")
        << QByteArray("sampling_frequency") << QByteArray("sampling_frequency_available")
        << QByteArray("0.000000 12.500000 400.000000") << QByteArray("400")
        << QByteArray("mxc4005");
    // cros-ec's controller takes any rate between the bounds it lists: the poll rate itself.
    QTest::newRow("cros-ec's range")
        << QByteArray("sampling_frequency") << QByteArray("sampling_frequency_available")
        << QByteArray("0.000000 12.500000 400.000000") << QByteArray("20")
        << QByteArray("cros-ec-accel");
}

// Polled at 20 Hz, the device samples at its first listed frequency at or above that while the
// sensor runs, and as before after.
void tst_IioDevice::samplingFrequencySet()
{
    QFETCH(QByteArray, attribute);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, frequencies);
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, name);

    const FakeDevice device(
        raw("1", "2", "3")
        + Attributes { { attribute, "1" }, { list, frequencies }, { "name", name } });
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    // Set before the start, which is when the device's frequency is chosen.
    sensor.setDataRate(20);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    // Gives an empty text if the attribute cannot be opened, which then fails the comparison, as
    // no row expects an empty one.
    const auto content = [&] {
        QFile file(device.attribute(attribute));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    // Looked at after a reading has come, so while the sensor is running. After stop() the
    // attribute must hold the 1 it was created with, not the frequency used.
    QCOMPARE(content(), set);
    sensor.stop();
    QCOMPARE(content(), QByteArray("1"));
}

void tst_IioDevice::rangeAndDescription_data()
{
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<QByteArray>("matrix");
    // 0 for the range any accelerometer gives.
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("accuracy");

    // The kernel's notation for a scan element: little-endian, signed, 16 bits used of 16 stored,
    // no shift. Such a raw value goes from -32768 to 32767.
    const Attributes s16 { { "scan_elements/in_accel_x_type", "le:s16/16>>0" },
                           { "scan_elements/in_accel_y_type", "le:s16/16>>0" },
                           { "scan_elements/in_accel_z_type", "le:s16/16>>0" } };
    const Attributes s32 { { "scan_elements/in_accel_x_type", "le:s32/32>>0" },
                           { "scan_elements/in_accel_y_type", "le:s32/32>>0" },
                           { "scan_elements/in_accel_z_type", "le:s32/32>>0" } };
    // 32767 * 0.004788403 is about 156.9 m/s², which is 16 g. The accuracy is one raw step, so the
    // scale itself.
    QTest::newRow("a 16 g chip") << s16 + Attributes { { "in_accel_scale", "0.004788403" } }
                                 << QByteArray() << 32767 * 0.004788403 << 0.004788403;
    // One range describes the three axes, so the largest scale counts: 32767 * 0.004 = 131.068,
    // with steps of 0.004.
    QTest::newRow("axes of their own scale") << s16
            + Attributes { { "in_accel_x_scale", "0.001" },
                           { "in_accel_y_scale", "0.002" },
                           { "in_accel_z_scale", "0.004" } }
                                             << QByteArray() << 32767 * 0.004 << 0.004;
    // 32.768 and not 32.767: with a matrix the larger end of the raw range counts, 32768 * 0.001,
    // since an entry may turn the negative end into the positive one.
    QTest::newRow("its own matrix") << s16 + Attributes { { "in_accel_scale", "0.001" } }
                                    << QByteArray("0, 1, 0; 1, 0, 0; 0, 0, 1") << 32.768 << 0.001;
    // Negative entries turn as far as positive ones: a board upside down and mirrored, or
    // turned by 45 degrees and flipped, each row of mixed or negative signs.
    QTest::newRow("upside down and mirrored")
        << s16 + Attributes { { "in_accel_scale", "0.001" } }
        << QByteArray("-1, 0, 0; 0, -1, 0; 0, 0, -1") << 32.768 << 0.001;
    // The entries of a row count by their size: 0.70710678 twice makes about 1.414, so the maximum
    // is about 46.34. Summed with their signs, the first row would come to 0.
    QTest::newRow("by 45 degrees, flipped")
        << s16 + Attributes { { "in_accel_scale", "0.001" } }
        << QByteArray("0.70710678, -0.70710678, 0; -0.70710678, -0.70710678, 0; 0, 0, -1")
        << 32.768 * (0.70710678 + 0.70710678) << 0.001;
    QTest::newRow("no type") << Attributes { { "in_accel_scale", "0.001" } } << QByteArray() << 0.
                             << 0.;
    // Taken at its word, the type would promise 2147483647 * 0.001, over two million m/s². The row
    // expects the general range instead.
    QTest::newRow("a hub's 32 bits")
        << s32 + Attributes { { "in_accel_scale", "0.001" } } << QByteArray() << 0. << 0.;
}

// As an application sees them before it starts the sensor; the description says what is read.
void tst_IioDevice::rangeAndDescription()
{
    QFETCH(Attributes, attributes);
    QFETCH(QByteArray, matrix);
    QFETCH(double, maximum);
    QFETCH(double, accuracy);

    // The folder lies in a directory of its own so that it can be called iio:device4, a name the
    // description repeats.
    QTemporaryDir devices;
    Attributes all = raw("1", "2", "3") + attributes + Attributes { { "name", "lis3dh" } };
    if (!matrix.isEmpty())
        all.append({ "in_accel_mount_matrix", matrix });
    const FakeDevice device(devices.filePath(QStringLiteral("iio:device4")), all);
    QVERIFY(device.isValid());
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(device.path()));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    // Asked for before start(), so the path and the matrix have to be in the environment by now.
    const qoutputrangelist ranges = sensor.outputRanges();
    QCOMPARE(ranges.size(), 1);
    if (maximum == 0) {
        QCOMPARE(ranges[0].maximum, 22.418);
    } else {
        // The margin is far below one raw step of 0.001, so it tells 32.767 from 32.768.
        QVERIFY2(qAbs(ranges[0].maximum - maximum) < 1e-6,
                 qPrintable(QString::number(ranges[0].maximum)));
        // Half a step of room: a minimum of -32768 steps passes beside a maximum of 32767, and so
        // does a symmetric one, but one that is a whole step short does not.
        QVERIFY(ranges[0].minimum < -maximum + accuracy * 0.5);
        QCOMPARE(ranges[0].accuracy, accuracy);
    }
    QCOMPARE(sensor.description(), QStringLiteral("lis3dh (iio:device4)"));
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());
    // Once the sensor runs, the description also says where the values come from. It is given time
    // to change, and only its beginning is compared.
    QTRY_VERIFY2(sensor.description().startsWith(
                     QStringLiteral("lis3dh (iio:device4), from its attributes")),
                 qPrintable(sensor.description()));
}

void tst_IioDevice::ownTrigger_data()
{
    QTest::addColumn<QByteArray>("chip");
    QTest::addColumn<QByteArrayList>("triggers");
    // Empty where none of the triggers is the device's own. The device is number 3 in each row, so
    // "-dev3" is the ending that belongs to it.
    QTest::addColumn<QByteArray>("own");

    QTest::newRow("<name>-devN") << QByteArray("mxc4005") << QByteArrayList { "mxc4005-dev3" }
                                 << QByteArray("mxc4005-dev3");
    QTest::newRow("st_sensors' <name>-trigger")
        << QByteArray("lis3dh") << QByteArrayList { "lis3dh-trigger" }
        << QByteArray("lis3dh-trigger");
    QTest::newRow("msa311's <name>-new-data")
        << QByteArray("msa311") << QByteArrayList { "msa311-new-data" }
        << QByteArray("msa311-new-data");
    // Both names begin with the chip's and end in -dev3. What stands between them rules out the
    // first.
    QTest::newRow("beside an event trigger")
        << QByteArray("bmc150_accel")
        << QByteArrayList { "bmc150_accel-any-motion-dev3", "bmc150_accel-dev3" }
        << QByteArray("bmc150_accel-dev3");
    // One has more text after the number, the other has it before: a trigger for events gives no
    // steady scans, so no trigger at all is the better answer.
    QTest::newRow("event triggers only")
        << QByteArray("adxl372")
        << QByteArrayList { "adxl372-dev3-peak", "adxl372-any-motion-dev3" } << QByteArray();
    // One has the right chip and the wrong number, the other the right number and the wrong chip;
    // both parts have to match.
    QTest::newRow("another device's")
        << QByteArray("mxc4005") << QByteArrayList { "mxc4005-dev1", "kxcjk1013-dev3" }
        << QByteArray();
    // The better match stands second in the list, so taking the first that fits would give the
    // wrong one.
    QTest::newRow("the device number's first")
        << QByteArray("lis3dh") << QByteArrayList { "lis3dh-new-data", "lis3dh-dev3" }
        << QByteArray("lis3dh-dev3");
    QTest::newRow("a name it only begins")
        << QByteArray("lis3dh") << QByteArrayList { "lis3dh-trigger2" } << QByteArray();
}

// As /sys/bus/iio/devices holds them: the device and its triggers, each a folder with a name.
void tst_IioDevice::ownTrigger()
{
    QFETCH(QByteArray, chip);
    QFETCH(QByteArrayList, triggers);
    QFETCH(QByteArray, own);

    QTemporaryDir devices;
    QVERIFY(devices.isValid());
    const FakeDevice device(devices.filePath(QStringLiteral("iio:device3")),
                            raw("1", "2", "3") + Attributes { { "name", chip } });
    QVERIFY(device.isValid());
    // Each trigger's object ends with its turn of the loop, but its folder has to stay for the
    // search below. It lies in `devices`, which removes it at the end of the test.
    for (int i = 0; i < triggers.size(); ++i) {
        const FakeDevice trigger(devices.filePath(QStringLiteral("trigger%1").arg(i)),
                                 { { "name", triggers[i] } });
        QVERIFY(trigger.isValid());
    }
    // The search is given the test's directory in place of the system's, so the triggers of the
    // machine the test runs on play no part.
    const IioDevice iio(QFile::encodeName(device.path()));
    QCOMPARE(iio.ownTrigger(QFile::encodeName(devices.path())), own);
}

// An application object without a display: the sensors need its event loop to deliver readings,
// and so do the waits for signals.
QTEST_GUILESS_MAIN(tst_IioDevice)
#include "tst_iiodevice.moc"

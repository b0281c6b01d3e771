// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// What an application's QAccelerometer properties make of the readings, tick by tick: the ticks
// are sent to the backend, so that each one is one read.

#include "recordingbackendfactory.h"
#include "samplefile.h"

#include <QAccelerometer>
#include <QDir>
#include <QSensorBackend>
#include <QtTest>

#include <memory>

class tst_ReadingProperties : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void features_data();
    void features();
    void lineFileDoesNotBuffer();
    void modeChangedWhileRunning();
    void skipDuplicates();
    void skipDuplicatesOfADevice();
    void userOrientationChangedWhileRunning();
    void automaticOrientationWithoutAScreen();

private:
    // Started with the file named in the environment, at 1 Hz so that the real timer stays out
    // of the way of the sent ticks.
    QSensorBackend *start(QAccelerometer &sensor, const QString &path);
    // One tick; whether it published a reading.
    bool tick(QSensorBackend *backend, QAccelerometer &sensor);

    std::unique_ptr<RecordingBackendFactory> m_factory;
};

void tst_ReadingProperties::initTestCase()
{
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
    m_factory = std::make_unique<RecordingBackendFactory>();
}

void tst_ReadingProperties::cleanup()
{
    qunsetenv("QT_ACCEL_FILEPATH");
    qunsetenv("QT_ACCEL_DATADIVISOR");
}

QSensorBackend *tst_ReadingProperties::start(QAccelerometer &sensor, const QString &path)
{
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(path));
    QSensorBackend *backend = m_factory->bind(sensor);
    if (!backend)
        return nullptr;
    sensor.setDataRate(1);
    return sensor.start() ? backend : nullptr;
}

bool tst_ReadingProperties::tick(QSensorBackend *backend, QAccelerometer &sensor)
{
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QTimerEvent event(0);
    QCoreApplication::sendEvent(pollTimerOwner(backend), &event);
    return readings.count() == 1;
}

void tst_ReadingProperties::features_data()
{
    // As an int: Qt 5 does not register the enum.
    QTest::addColumn<int>("feature");
    QTest::addColumn<bool>("supported");

    QTest::newRow("acceleration mode") << int(QSensor::AccelerationMode) << true;
    QTest::newRow("skip duplicates") << int(QSensor::SkipDuplicates) << true;
    QTest::newRow("axes orientation") << int(QSensor::AxesOrientation) << true;
    QTest::newRow("buffering") << int(QSensor::Buffering) << false;
    QTest::newRow("always on") << int(QSensor::AlwaysOn) << false;
    QTest::newRow("geo values") << int(QSensor::GeoValues) << false;
    QTest::newRow("field of view") << int(QSensor::FieldOfView) << false;
    QTest::newRow("pressure sensor temperature")
        << int(QSensor::PressureSensorTemperature) << false;
}

void tst_ReadingProperties::features()
{
    QFETCH(int, feature);
    QFETCH(bool, supported);

    const SampleFile file("1,2,3\n");
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(file.path()));
    QAccelerometer sensor;
    QVERIFY(m_factory->bind(sensor));
    QCOMPARE(sensor.isFeatureSupported(QSensor::Feature(feature)), supported);
}

// Qt's rule for a request above maxBufferSize, which is 1 for a line file: it counts as that, and
// the property says so once started; each tick is a reading of its own.
void tst_ReadingProperties::lineFileDoesNotBuffer()
{
    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    sensor.setBufferSize(10);
    QSensorBackend *backend = start(sensor, file.path());
    QVERIFY(backend);
    QCOMPARE(sensor.maxBufferSize(), 1);
    QCOMPARE(sensor.bufferSize(), 1);
    QVERIFY(tick(backend, sensor));
    QVERIFY(tick(backend, sensor));
}

// Each change counts from the next reading on, without a restart.
void tst_ReadingProperties::modeChangedWhileRunning()
{
    const SampleFile file("0,0,-9.75\n");
    QAccelerometer sensor;
    QSensorBackend *backend = start(sensor, file.path());
    QVERIFY(backend);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.reading()->z(), 9.75);

    // The user's part starts from nothing: gravity is taken from the first reading in the mode.
    sensor.setAccelerationMode(QAccelerometer::User);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.reading()->z(), 0.);

    // Turned: what the filter has not yet taken for gravity is the user's.
    QVERIFY(file.write("-9.75,0,0\n"));
    QVERIFY(tick(backend, sensor));
    const double userX = sensor.reading()->x();
    const double userZ = sensor.reading()->z();
    QVERIFY(userX > 0 && userX <= 9.75);
    QVERIFY(userZ < 0 && userZ >= -9.75);

    // Gravity goes on from the same filter: gravity and the user's part make up what was read.
    sensor.setAccelerationMode(QAccelerometer::Gravity);
    QVERIFY(tick(backend, sensor));
    QVERIFY(sensor.reading()->x() >= 9.75 - userX);
    QVERIFY(sensor.reading()->z() <= -userZ);
    QVERIFY(qAbs(sensor.reading()->x() + sensor.reading()->z() - 9.75) < 1e-9);

    sensor.setAccelerationMode(QAccelerometer::Combined);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.reading()->x(), 9.75);
    QCOMPARE(sensor.reading()->z(), -0.);

    // Gravity chosen again starts again, from the reading it is chosen at.
    sensor.setAccelerationMode(QAccelerometer::Gravity);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.reading()->x(), 9.75);
    QCOMPARE(sensor.reading()->z(), -0.);
}

// A file that changes every fifth tick gives a fifth of the readings, each with its own values
// and timestamp; turned off, every tick publishes again.
void tst_ReadingProperties::skipDuplicates()
{
    const SampleFile file("0,0,0\n");
    QAccelerometer sensor;
    QSensorBackend *backend = start(sensor, file.path());
    QVERIFY(backend);
    sensor.setSkipDuplicates(true);
    int published = 0;
    quint64 lastTimestamp = 0;
    for (int i = 0; i < 50; ++i) {
        if (i % 5 == 0)
            QVERIFY(file.write(QByteArray::number(i) + ",0,0\n"));
        if (tick(backend, sensor)) {
            ++published;
            QCOMPARE(sensor.reading()->x(), -double(i));
            QVERIFY(sensor.reading()->timestamp() > lastTimestamp);
            lastTimestamp = sensor.reading()->timestamp();
        } else {
            // The reading keeps the values and the timestamp it had.
            QCOMPARE(sensor.reading()->timestamp(), lastTimestamp);
        }
    }
    QCOMPARE(published, 10);

    sensor.setSkipDuplicates(false);
    for (int i = 0; i < 5; ++i)
        QVERIFY(tick(backend, sensor));
    sensor.setSkipDuplicates(true);
    QVERIFY(!tick(backend, sensor));
}

// A device's count is its scale: one count more is a new reading, the same counts are not.
void tst_ReadingProperties::skipDuplicatesOfADevice()
{
    const QTemporaryDir device;
    const auto attribute = [&](const char *name, const QByteArray &value) {
        return SampleFile::writeTo(device.filePath(QLatin1String(name)), value);
    };
    QVERIFY(attribute("in_accel_x_raw", "100\n"));
    QVERIFY(attribute("in_accel_y_raw", "0\n"));
    QVERIFY(attribute("in_accel_z_raw", "1024\n"));
    QVERIFY(attribute("in_accel_scale", "0.009576806\n"));
    QAccelerometer sensor;
    QSensorBackend *backend = start(sensor, device.path());
    QVERIFY(backend);
    sensor.setSkipDuplicates(true);
    QVERIFY(tick(backend, sensor));
    QVERIFY(!tick(backend, sensor));
    QVERIFY(attribute("in_accel_x_raw", "101\n"));
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.reading()->x(), 101 * 0.009576806);
    QVERIFY(!tick(backend, sensor));
}

void tst_ReadingProperties::userOrientationChangedWhileRunning()
{
    const SampleFile file("-1,-2,-3\n");
    QAccelerometer sensor;
    QSensorBackend *backend = start(sensor, file.path());
    QVERIFY(backend);
    QSignalSpy orientations(&sensor, &QSensor::currentOrientationChanged);
    sensor.setSkipDuplicates(true);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.currentOrientation(), 0);

    sensor.setAxesOrientationMode(QSensor::UserOrientation);
    sensor.setUserOrientation(90);
    // A new turn of the axes is no duplicate, though the counts are the same.
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.currentOrientation(), 90);
    QCOMPARE(sensor.reading()->x(), -2.);
    QCOMPARE(sensor.reading()->y(), 1.);
    QCOMPARE(sensor.reading()->z(), 3.);
    QVERIFY(!tick(backend, sensor));

    sensor.setUserOrientation(270);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.currentOrientation(), 270);
    QCOMPARE(sensor.reading()->x(), 2.);
    QCOMPARE(sensor.reading()->y(), -1.);

    sensor.setAxesOrientationMode(QSensor::FixedOrientation);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.currentOrientation(), 0);
    QCOMPARE(sensor.reading()->x(), 1.);
    QCOMPARE(sensor.reading()->y(), 2.);
    QCOMPARE(orientations.count(), 3);
}

// No screen to follow in a QCoreApplication: the axes stay as they are.
void tst_ReadingProperties::automaticOrientationWithoutAScreen()
{
    const SampleFile file("-1,-2,-3\n");
    QAccelerometer sensor;
    sensor.setAxesOrientationMode(QSensor::AutomaticOrientation);
    sensor.setUserOrientation(90);
    QSensorBackend *backend = start(sensor, file.path());
    QVERIFY(backend);
    QVERIFY(tick(backend, sensor));
    QCOMPARE(sensor.currentOrientation(), 0);
    QCOMPARE(sensor.reading()->x(), 1.);
    QCOMPARE(sensor.reading()->y(), 2.);
}

QTEST_GUILESS_MAIN(tst_ReadingProperties)
#include "tst_readingproperties.moc"

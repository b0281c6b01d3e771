// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A program that makes its sensor before its QGuiApplication: the backend finds no application
// to ask for a screen then, and must ask again once there is one.

#include "recordingbackendfactory.h"
#include "samplefile.h"
#include "watching/screenorientationwatcher.h"

#include <QAccelerometer>
#include <QGuiApplication>
#include <QtTest>

#include <memory>

class tst_ScreenLookUp : public QObject
{
    Q_OBJECT

public:
    explicit tst_ScreenLookUp(QAccelerometer *sensor)
        : m_sensor(sensor)
    { }

private slots:
    void screenFoundOnceThereIsAnApplication();

private:
    QAccelerometer *m_sensor;
};

void tst_ScreenLookUp::screenFoundOnceThereIsAnApplication()
{
    QVERIFY(!qApp->findChild<ScreenOrientationWatcher *>());
    QSignalSpy readings(m_sensor, &QSensor::readingChanged);
    QVERIFY(m_sensor->start());
    QVERIFY(readings.wait());
    QVERIFY(qApp->findChild<ScreenOrientationWatcher *>());
}

int main(int argc, char *argv[])
{
    const SampleFile file("1,2,3\n");
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(file.path()));
    RecordingBackendFactory factory;
    QAccelerometer sensor;
    sensor.setAxesOrientationMode(QSensor::AutomaticOrientation);
    if (!factory.bind(sensor))
        return 1;
    QGuiApplication application(argc, argv);
    tst_ScreenLookUp test(&sensor);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenlookup.moc"

#ifndef LINUXSYSACCELEROMETER_H
#define LINUXSYSACCELEROMETER_H

#include "samplelineparser.h"

#include <QAccelerometerReading>
#include <QFile>
#include <QSensorBackend>
#include <QString>

class LinuxSysAccelerometer : public QSensorBackend
{
public:
    static const char *const backendIdentifier;

    explicit LinuxSysAccelerometer(QSensor *sensor);
    ~LinuxSysAccelerometer() override;

    void start() override;
    void stop() override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    bool openSampleFile();
    void acquireSample();

    QAccelerometerReading m_accelReading;
    int m_pollTimerId = 0;
    QString m_filePath;
    QFile m_sampleFile;
    float m_dataDivisor = 0;
    QString m_delimiter;
    SampleLineParser m_lineParser;
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef LINUXSYSACCELEROMETER_H
#define LINUXSYSACCELEROMETER_H

#include "mountmatrix.h"
#include "samplelineparser.h"

#include <QAccelerometerReading>
#include <QByteArray>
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
    int pollInterval() const;
    int openSampleFile();
    void refuseStart(const char *what, int error);
    bool useFile(int fd);
    void watchPath();
    void followReplacedFile();
    void acquireSample();
    qint64 readFirstLine(char *line);
    qint64 readNextLine(char *line);
    bool discardRestOfLine();
    void reportReadError(int error);

    QAccelerometerReading m_accelReading;
    int m_pollTimerId = 0;
    QString m_filePath;
    QFile m_sampleFile;
    float m_dataDivisor = 0;
    QString m_delimiter;
    SampleLineParser m_lineParser;
    // Unset: the values as the line gives them, untouched.
    std::optional<MountMatrix> m_mountMatrix;
    bool m_mountMatrixInvalid = false;
    // The path as the environment spells it: the bytes name the file, whatever their encoding.
    QByteArray m_encodedFilePath;
    // Which file is open, to notice when the path comes to name another one.
    quint64 m_openDevice = 0;
    quint64 m_openInode = 0;
    // Set when the path's folder entry changed; without a watch on it, every tick looks.
    bool m_pathMayHaveChanged = false;
    bool m_watchingPath = false;
    bool m_readFailing = false;
    // A device that cannot seek handed out the start of a line too long to read whole.
    bool m_discardingLine = false;
};

#endif

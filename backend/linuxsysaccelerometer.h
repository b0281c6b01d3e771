// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef LINUXSYSACCELEROMETER_H
#define LINUXSYSACCELEROMETER_H

#include "linefile/samplelineparser.h"
#include "shaping/readingpipeline.h"
#include "source/accelerationsource.h"
#include "watching/pathfollower.h"

#include <QAccelerometer>
#include <QAccelerometerReading>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSensorBackend>

#include <memory>
#include <optional>

class ReadingThread;
class ScreenOrientationWatcher;

class LinuxSysAccelerometer : public QSensorBackend
{
public:
    static const char *const backendIdentifier;

    // Reads that take longer move to a thread of their own, from then on.
    static constexpr int slowReadMs = 50;
    // The most readings of a burst, and the number that suits a device's buffer best.
    static constexpr int maxBurstSize = 100;
    static constexpr int efficientBurstSize = 10;
    // A read that has not returned after this long is reported.
    static constexpr int hungReadSeconds = 5;
    // At most one read-error warning per sensor in this time.
    static constexpr int readWarningIntervalSeconds = 10;

    explicit LinuxSysAccelerometer(QSensor *sensor);
    ~LinuxSysAccelerometer() override;

    void start() override;
    void stop() override;
    bool isFeatureSupported(QSensor::Feature feature) const override;

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int pollInterval() const;
    void refuseStart(const char *what, int error);
    bool isPolling() const;
    void stopPollTimer();
    void readOnThread(bool prepareFirst);
    void readInline();
    void stopReading();
    bool lookUpDue() const;
    void acquireSample();
    void takeThreadedSample();
    void requestThreadedLookUpIfDue();
    void startHungReadCheck(int inMs);
    void checkForHungRead();
    void use(const Acquisition &acquisition);
    void publish(const AccelerationSample &sample);
    void takeSettings();
    void followScreen();
    void setAxesDegrees(int degrees);
    void reportReadError(int error, bool failedBefore);
    void reportHungRead();
    void leaveThread();
    void joinThread();

    QAccelerometerReading m_accelReading;
    int m_pollTimerId = 0;
    int m_hungReadCheckTimerId = 0;
    int m_pollInterval = 0;
    // Devices that keep their samples in a buffer, with timestamps, deliver them in bursts.
    bool m_burstsPossible = false;
    // The path as the environment spells it: the bytes name the file, whatever their encoding.
    QByteArray m_encodedFilePath;
    SampleLineParser m_lineParser;
    ReadingPipeline m_pipeline;
    bool m_mountMatrixInvalid = false;
    // Null for a sensor that is not a QAccelerometer: its acceleration mode is Combined.
    QAccelerometer *const m_accelerometer;
    ReadingPipeline::Settings m_settings;
    bool m_axesFollowScreen = false;
    // Looked up when the axes first follow the screen.
    QPointer<ScreenOrientationWatcher> m_screen;
    bool m_screenLookedUp = false;

    // Shared with the reading thread while a read there is going on.
    std::shared_ptr<AccelerationSource> m_source;
    std::unique_ptr<ReadingThread> m_readingThread;
    PathFollower m_pathFollower;
    // The look-up under way on the reading thread came from a change of the path's route.
    bool m_watchAnewAfterLookUp = false;

    bool m_readFailing = false;
    bool m_hungReadReported = false;
    int m_unreportedReadFailures = 0;
    QDeadlineTimer m_nextReadWarning;
};

#endif

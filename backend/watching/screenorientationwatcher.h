// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef SCREENORIENTATIONWATCHER_H
#define SCREENORIENTATIONWATCHER_H

#include <QObject>
#include <QPointer>

#include <atomic>

// The angle, 0, 90, 180 or 270, by which a screen shows its content turned clockwise against the
// screen's native orientation, as QScreen::angleBetween(nativeOrientation(), orientation())
// gives it. `primary` stands in for Qt::PrimaryOrientation, as there.
int screenAngleBetween(Qt::ScreenOrientation from, Qt::ScreenOrientation to,
                       Qt::ScreenOrientation primary);

// Follows a screen's orientation. The screen is reached through its properties and signals
// only, so that the plugin does not load QtGui into applications that have none.
class ScreenOrientationWatcher : public QObject
{
    Q_OBJECT

public:
    // Any object with QScreen's orientation, nativeOrientation and primaryOrientation properties
    // and their signals.
    explicit ScreenOrientationWatcher(QObject *screen = nullptr);

    // The application's, following its primary screen; nothing outside a QGuiApplication. Lives
    // in the application's thread, so that the screen's signals reach it directly, and may be
    // asked from any thread.
    static ScreenOrientationWatcher *ofApplication();

    int degrees() const { return m_degrees.load(std::memory_order_relaxed); }

private slots:
    void update();
    void followPrimaryScreen();

private:
    void watch(QObject *screen);

    QPointer<QObject> m_screen;
    std::atomic<int> m_degrees { 0 };
};

#endif

// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "watching/screenorientationwatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QVariant>

namespace {

// Portrait, landscape, inverted portrait, inverted landscape: a quarter turn each.
int quarterTurns(Qt::ScreenOrientation orientation)
{
    switch (orientation) {
    case Qt::PortraitOrientation:
        return 0;
    case Qt::LandscapeOrientation:
        return 1;
    case Qt::InvertedPortraitOrientation:
        return 2;
    case Qt::InvertedLandscapeOrientation:
        return 3;
    // Qt::PrimaryOrientation and combined flags have no turn of their own; -1 makes
    // screenAngleBetween() answer 0.
    default:
        return -1;
    }
}

Qt::ScreenOrientation orientationProperty(const QObject *screen, const char *name)
{
    // A missing property gives an invalid QVariant, whose toInt() is 0, the value of
    // Qt::PrimaryOrientation.
    return Qt::ScreenOrientation(screen->property(name).toInt());
}

// QGuiApplication::primaryScreen(), asked through the meta-object: a property read with a
// QVariant would need QScreen * registered, which only QtGui can do.
QObject *primaryScreen()
{
    QObject *application = QCoreApplication::instance();
    if (!application)
        return nullptr;
    const int index = application->metaObject()->indexOfProperty("primaryScreen");
    if (index < 0)
        return nullptr;
    QObject *screen = nullptr;
    // A property read through metacall() writes its result where the first argument points, here
    // straight into `screen`.
    void *arguments[] = { &screen };
    QMetaObject::metacall(application, QMetaObject::ReadProperty, index, arguments);
    return screen;
}

} // namespace

int screenAngleBetween(Qt::ScreenOrientation from, Qt::ScreenOrientation to,
                       Qt::ScreenOrientation primary)
{
    const int a = quarterTurns(from == Qt::PrimaryOrientation ? primary : from);
    const int b = quarterTurns(to == Qt::PrimaryOrientation ? primary : to);
    if (a < 0 || b < 0)
        return 0;
    // Adding 4 keeps the dividend positive, as % keeps the sign in C++: portrait to landscape is
    // (0 - 1 + 4) % 4 = 3 turns, 270 degrees; landscape to portrait is 1 turn, 90.
    return (a - b + 4) % 4 * 90;
}

ScreenOrientationWatcher::ScreenOrientationWatcher(QObject *screen)
{
    watch(screen);
}

ScreenOrientationWatcher *ScreenOrientationWatcher::ofApplication()
{
    static QMutex mutex;
    static QPointer<ScreenOrientationWatcher> watcher;
    const QMutexLocker locker(&mutex);
    QObject *application = QCoreApplication::instance();
    // The QPointer clears itself when the application deletes its child, so a later application
    // gets a new watcher.
    if (watcher || !application || !application->inherits("QGuiApplication"))
        return watcher;
    watcher = new ScreenOrientationWatcher(primaryScreen());
    // Moved before it gets its parent: Qt neither moves an object that has a parent nor accepts a
    // parent from another thread.
    watcher->moveToThread(application->thread());
    watcher->setParent(application);
    connect(application, SIGNAL(primaryScreenChanged(QScreen *)), watcher,
            SLOT(followPrimaryScreen()));
    // The screen's properties belong to the application's thread: asked again there.
    QMetaObject::invokeMethod(watcher, "update", Qt::QueuedConnection);
    return watcher;
}

void ScreenOrientationWatcher::watch(QObject *screen)
{
    // Without this, the former screen's signals would go on calling update().
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (screen) {
        connect(screen, SIGNAL(orientationChanged(Qt::ScreenOrientation)), this, SLOT(update()));
        connect(screen, SIGNAL(primaryOrientationChanged(Qt::ScreenOrientation)), this,
                SLOT(update()));
    }
    // Takes the new screen's angle at once, or 0 without a screen, rather than at its next signal.
    update();
}

void ScreenOrientationWatcher::update()
{
    const int degrees = m_screen
        ? screenAngleBetween(orientationProperty(m_screen, "nativeOrientation"),
                             orientationProperty(m_screen, "orientation"),
                             orientationProperty(m_screen, "primaryOrientation"))
        : 0;
    // Relaxed order is enough, since readers in other threads take this one number and no other
    // data with it.
    m_degrees.store(degrees, std::memory_order_relaxed);
}

void ScreenOrientationWatcher::followPrimaryScreen()
{
    watch(primaryScreen());
}

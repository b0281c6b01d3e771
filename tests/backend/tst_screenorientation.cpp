// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// The screen as the backend sees it without linking QtGui, held to what QtGui itself says.

#include "watching/screenorientationwatcher.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// Stands in for a QScreen that the test can turn.
class TurnableScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Qt::ScreenOrientation orientation MEMBER m_orientation NOTIFY orientationChanged)
    Q_PROPERTY(Qt::ScreenOrientation nativeOrientation MEMBER m_native CONSTANT)
    Q_PROPERTY(
        Qt::ScreenOrientation primaryOrientation MEMBER m_primary NOTIFY primaryOrientationChanged)

public:
    // The current orientation starts as Qt::PrimaryOrientation, which stands for the primary one,
    // so a screen whose native and primary orientations are the same begins unturned.
    TurnableScreen(Qt::ScreenOrientation native, Qt::ScreenOrientation primary)
        : m_native(native)
        , m_primary(primary)
    { }

    void turn(Qt::ScreenOrientation orientation)
    {
        // Stored before the signal goes out, so that a receiver reading the property back finds
        // the new orientation. Assigning the member directly does not notify by itself; only a
        // write through setProperty() would.
        m_orientation = orientation;
        emit orientationChanged(orientation);
    }

signals:
    void orientationChanged(Qt::ScreenOrientation orientation);
    void primaryOrientationChanged(Qt::ScreenOrientation orientation);

private:
    Qt::ScreenOrientation m_orientation = Qt::PrimaryOrientation;
    Qt::ScreenOrientation m_native;
    Qt::ScreenOrientation m_primary;
};

class tst_ScreenOrientation : public QObject
{
    Q_OBJECT

private slots:
    void angleAsQtGivesIt();
    void followsTheScreen_data();
    void followsTheScreen();
    void applicationScreen();
};

namespace {

// Qt::PrimaryOrientation is no direction of its own: it has to be replaced by the screen's primary
// orientation before an angle can be taken.
const Qt::ScreenOrientation orientations[] = {
    Qt::PrimaryOrientation,          Qt::PortraitOrientation,          Qt::LandscapeOrientation,
    Qt::InvertedPortraitOrientation, Qt::InvertedLandscapeOrientation,
};

} // namespace

void tst_ScreenOrientation::angleAsQtGivesIt()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // All 25 pairs, including each orientation with itself. The screen's own primary orientation
    // is passed along because QScreen resolves Qt::PrimaryOrientation with it.
    for (const Qt::ScreenOrientation from : orientations) {
        for (const Qt::ScreenOrientation to : orientations) {
            QCOMPARE(screenAngleBetween(from, to, screen->primaryOrientation()),
                     screen->angleBetween(from, to));
        }
    }
}

void tst_ScreenOrientation::followsTheScreen_data()
{
    QTest::addColumn<Qt::ScreenOrientation>("native");
    QTest::addColumn<Qt::ScreenOrientation>("turnedTo");
    QTest::addColumn<int>("degrees");

    QTest::newRow("a phone, upright") << Qt::PortraitOrientation << Qt::PortraitOrientation << 0;
    // The direction of the turn matters: one side gives 270, the other 90, and portrait seen from
    // a landscape screen gives 90 again.
    QTest::newRow("a phone, on its side")
        << Qt::PortraitOrientation << Qt::LandscapeOrientation << 270;
    QTest::newRow("a phone, on its other side")
        << Qt::PortraitOrientation << Qt::InvertedLandscapeOrientation << 90;
    QTest::newRow("a tablet, upside down")
        << Qt::LandscapeOrientation << Qt::InvertedLandscapeOrientation << 180;
    QTest::newRow("a tablet, portrait")
        << Qt::LandscapeOrientation << Qt::PortraitOrientation << 90;
}

void tst_ScreenOrientation::followsTheScreen()
{
    QFETCH(Qt::ScreenOrientation, native);
    QFETCH(Qt::ScreenOrientation, turnedTo);
    QFETCH(int, degrees);

    TurnableScreen screen(native, native);
    // Declared after the screen, so it is destroyed before the object it watches.
    const ScreenOrientationWatcher watcher(&screen);
    QCOMPARE(watcher.degrees(), 0);
    screen.turn(turnedTo);
    QCOMPARE(watcher.degrees(), degrees);
    // Holds the row's own number to QtGui. No row uses Qt::PrimaryOrientation, so the real
    // screen's primary orientation has no influence on the angle.
    QCOMPARE(degrees, QGuiApplication::primaryScreen()->angleBetween(native, turnedTo));
    // Turning back must give 0 again: the angle is that from the native orientation, not a sum of
    // the turns made.
    screen.turn(native);
    QCOMPARE(watcher.degrees(), 0);
}

// The real application's screen, found without QtGui: it is not turned here.
void tst_ScreenOrientation::applicationScreen()
{
    ScreenOrientationWatcher *watcher = ScreenOrientationWatcher::ofApplication();
    QVERIFY(watcher);
    // A second call must return the same watcher, not make another; as a child of the application
    // it is deleted along with it.
    QCOMPARE(ScreenOrientationWatcher::ofApplication(), watcher);
    QCOMPARE(watcher->parent(), QCoreApplication::instance());
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(watcher->degrees(),
             screen->angleBetween(screen->nativeOrientation(), screen->orientation()));
}

// Creates a GUI application before the tests run, without which there would be no primary screen
// to compare with.
QTEST_MAIN(tst_ScreenOrientation)
#include "tst_screenorientation.moc"

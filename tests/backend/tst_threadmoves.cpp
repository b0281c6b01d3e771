// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// A sensor and its backend on another thread than the one that made them, or moved from thread to
// thread while they poll: the readings come on the sensor's thread, and nothing is missed or
// touched from the wrong one.

#include "fakeiiodevice.h"
#include "linuxsysaccelerometer.h"
#include "messagelog.h"
#include "recordingbackendfactory.h"
#include "samplefile.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

class tst_ThreadMoves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void backendInWorkerThread();
    void sensorMovedToAnotherThread();
    void stopFromAnotherThreadIsRefused();
    void sensorMovedWhilePolling_data();
    void sensorMovedWhilePolling();
    void sensorMovedWhileItsDeviceIsReplugged_data();
    void sensorMovedWhileItsDeviceIsReplugged();

private:
    QSensorBackend *bind(QAccelerometer &sensor, const QByteArray &path,
                         const QByteArray &delimiter = QByteArray())
    {
        qputenv("QT_ACCEL_FILEPATH", path);
        qputenv("QT_ACCEL_DELIMITER", delimiter);
        return m_factory->bind(sensor);
    }
    QSensorBackend *bind(QAccelerometer &sensor, const QString &path)
    {
        return bind(sensor, QFile::encodeName(path));
    }

    std::unique_ptr<RecordingBackendFactory> m_factory;
};

namespace {

// A file of a pseudo file system whose driver is asked on each read, with three numbers first.
const QByteArray procFile = QByteArrayLiteral("/proc/loadavg");

QString warning(const char *text, int error)
{
    return QLatin1String(text) + QLatin1Char(' ') + QString::fromLocal8Bit(strerror(error));
}

void usePath(const QString &path)
{
    qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(path));
}

// Owns a sensor in the thread it lives in, as an application's worker would.
class SensorWorker : public QObject
{
    Q_OBJECT

public:
    explicit SensorWorker(RecordingBackendFactory *factory)
        : m_factory(factory)
    { }

public slots:
    void run()
    {
        m_sensor = std::make_unique<QAccelerometer>();
        if (!m_factory->bind(*m_sensor) || !m_sensor->start()) {
            emit failed();
            return;
        }
        connect(m_sensor.get(), &QSensor::readingChanged, this,
                [this] { emit reading(QThread::currentThread(), m_sensor->reading()->x()); });
    }
    void finish() { m_sensor.reset(); }

signals:
    void reading(QThread *thread, qreal x);
    void failed();

private:
    RecordingBackendFactory *m_factory;
    std::unique_ptr<QAccelerometer> m_sensor;
};

} // namespace

void tst_ThreadMoves::initTestCase()
{
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
    m_factory = std::make_unique<RecordingBackendFactory>();
}

void tst_ThreadMoves::cleanup()
{
    qunsetenv("QT_ACCEL_FILEPATH");
    qunsetenv("QT_ACCEL_DELIMITER");
}

void tst_ThreadMoves::backendInWorkerThread()
{
    const SampleFile file("(-8,0,0)\n");
    usePath(file.path());
    QThread thread;
    SensorWorker worker(m_factory.get());
    worker.moveToThread(&thread);
    QSignalSpy readings(&worker, &SensorWorker::reading);
    QSignalSpy failures(&worker, &SensorWorker::failed);
    thread.start();
    QMetaObject::invokeMethod(&worker, "run", Qt::QueuedConnection);

    QTRY_VERIFY_WITH_TIMEOUT(readings.count() >= 3 || failures.count() > 0, 10000);
    QCOMPARE(failures.count(), 0);
    QCOMPARE(readings.first().at(0).value<QThread *>(), &thread);
    QCOMPARE(readings.first().at(1).toReal(), 8.);

    QMetaObject::invokeMethod(&worker, "finish", Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(10000));
}

void tst_ThreadMoves::sensorMovedToAnotherThread()
{
    // Bound in one thread, then handed to a worker that starts it there.
    const SampleFile file("(-8,0,0)\n");
    QAccelerometer sensor;
    QVERIFY(bind(sensor, file.path()));
    QThread thread;
    thread.start();
    const auto finish = qScopeGuard([&] {
        thread.quit();
        thread.wait();
    });
    sensor.moveToThread(&thread);
    QList<QThread *> readingThreads;
    QMutex mutex;
    connect(&sensor, &QSensor::readingChanged, &sensor, [&] {
        const QMutexLocker locker(&mutex);
        readingThreads.append(QThread::currentThread());
    });
    bool started = false;
    QMetaObject::invokeMethod(
        &sensor, [&] { started = sensor.start(); }, Qt::BlockingQueuedConnection);
    QVERIFY(started);
    QTRY_VERIFY([&] {
        const QMutexLocker locker(&mutex);
        return readingThreads.size() >= 3;
    }());
    QMetaObject::invokeMethod(
        &sensor,
        [&] {
            sensor.stop();
            sensor.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    const QMutexLocker locker(&mutex);
    QVERIFY(std::all_of(readingThreads.cbegin(), readingThreads.cend(),
                        [&](QThread *t) { return t == &thread; }));
    QCOMPARE(sensor.reading()->x(), 8.);
}

void tst_ThreadMoves::stopFromAnotherThreadIsRefused()
{
    const SampleFile file("1,2,3\n");
    QAccelerometer sensor;
    QSensorBackend *backend = bind(sensor, file.path());
    QVERIFY(backend);
    QSignalSpy errors(&sensor, &QSensor::sensorError);
    QVERIFY(sensor.start());
    {
        const MessageLog log;
        std::unique_ptr<QThread> thread(QThread::create([&] { sensor.stop(); }));
        thread->start();
        QVERIFY(thread->wait(10000));
        QCOMPARE(log.messages(), QStringList(warning("Could not stop polling", EINVAL)));
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), EINVAL);
    // Its timer is still known: still one, and stopping it where it lives ends it.
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend)).size(),
             1);
    QVERIFY(sensor.start());
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend)).size(),
             1);
    sensor.stop();
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(pollTimerOwner(backend)).size(),
             0);
}

// Moved from the main thread to a worker while it polls: its time, its watches and its readings
// go along, and it stops there.
void tst_ThreadMoves::sensorMovedWhilePolling_data()
{
    QTest::addColumn<bool>("threaded");

    QTest::newRow("read inline") << false;
    QTest::newRow("read on its reading thread") << true;
}

void tst_ThreadMoves::sensorMovedWhilePolling()
{
    QFETCH(bool, threaded);

    const SampleFile file("(1,2,3)\n");
    QAccelerometer sensor;
    QSensorBackend *backend
        = threaded ? bind(sensor, procFile, " ") : bind(sensor, QFile::encodeName(file.path()));
    QVERIFY(backend);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait());

    QThread worker;
    worker.start();
    const auto finish = qScopeGuard([&] {
        worker.quit();
        worker.wait();
    });
    QList<QThread *> readIn;
    QMutex mutex;
    connect(&sensor, &QSensor::readingChanged, &sensor, [&] {
        const QMutexLocker locker(&mutex);
        readIn.append(QThread::currentThread());
    });
    const MessageLog log;
    sensor.moveToThread(&worker);
    QTRY_VERIFY([&] {
        const QMutexLocker locker(&mutex);
        return readIn.size() >= 5;
    }());
    int timers = -1;
    QMetaObject::invokeMethod(
        &sensor,
        [&] {
            timers = QAbstractEventDispatcher::instance()
                         ->registeredTimers(pollTimerOwner(backend))
                         .size();
            sensor.stop();
            sensor.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
    QCOMPARE(timers, 1);
    QCOMPARE(log.messages(), QStringList());
    const QMutexLocker locker(&mutex);
    QVERIFY(std::all_of(readIn.cbegin(), readIn.cend(), [&](QThread *t) { return t == &worker; }));
}

void tst_ThreadMoves::sensorMovedWhileItsDeviceIsReplugged_data()
{
    QTest::addColumn<bool>("onSysfs");

    QTest::newRow("read on its reading thread") << true;
    QTest::newRow("read inline") << false;
}

// A sensor moved from thread to thread, again and again, while its device comes back in another
// folder: what its reading thread reopens is never looked at from the sensor's thread meanwhile
// (ThreadSanitizer tells), a re-plug while the sensor moves is not missed, and the readings follow
// the device.
void tst_ThreadMoves::sensorMovedWhileItsDeviceIsReplugged()
{
    QFETCH(bool, onSysfs);

    // On sysfs, both read the driver's number; in files, their own.
    const FakeIioDevice first(FakeIioDevice::raw("32768", "0", "0"));
    const FakeIioDevice second(FakeIioDevice::raw("32768", "0", "0"));
    for (const FakeIioDevice *device : { &first, &second }) {
        QVERIFY(device->write("in_accel_scale", "0.5"));
        QVERIFY(!onSysfs || device->linkRawTo(QStringLiteral("/sys/class/net/lo/mtu")));
    }
    QVERIFY(second.write("in_accel_scale", "0.25"));
    const QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("accel"));
    QVERIFY(QFile::link(first.path(), link));
    QAccelerometer sensor;
    QVERIFY(bind(sensor, QFile::encodeName(link)));
    sensor.setDataRate(100);
    QSignalSpy readings(&sensor, &QSensor::readingChanged);
    QVERIFY(sensor.start());
    QVERIFY(readings.wait(10000));

    QThread worker;
    worker.start();
    const auto finish = qScopeGuard([&] {
        worker.quit();
        worker.wait();
    });
    const MessageLog log;
    for (int replug = 0; replug < 100; ++replug) {
        // As udev does it: a new link renamed over the old one.
        const QString next = link + QStringLiteral(".new");
        QVERIFY(QFile::link(replug % 2 ? second.path() : first.path(), next));
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(link).constData()),
                 0);
        sensor.moveToThread(&worker);
        QMetaObject::invokeMethod(
            &sensor, [&] { sensor.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        QTest::qWait(2);
    }
    // The last re-plug left the second device, whose scale is 0.25.
    QFile rawFile(onSysfs ? QStringLiteral("/sys/class/net/lo/mtu")
                          : second.attribute("in_accel_x_raw"));
    QVERIFY(rawFile.open(QIODevice::ReadOnly));
    const double raw = rawFile.readAll().trimmed().toDouble();
    QTRY_COMPARE_WITH_TIMEOUT(sensor.reading()->x(), raw * 0.25, 20000);
    sensor.stop();
    QCOMPARE(log.messages(), QStringList());
}

QTEST_GUILESS_MAIN(tst_ThreadMoves)
#include "tst_threadmoves.moc"

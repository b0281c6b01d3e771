// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "recordingbackendfactory.h"
#include "samplefile.h"

#include <QAbstractEventDispatcher>
#include <QAccelerometer>
#include <QSensorBackend>
#include <QtTest>

#include <memory>

// Sensors that poll at one rate in one thread must wake that thread once per tick between them,
// however far apart they were started.
class tst_SensorsOfOneThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sameRateTicksTogether_data();
    void sameRateTicksTogether();
    void joiningCostsTheOthersNoTick();
    void otherRatesKeepTheirOwn();
    void leaderGoneBeforeItsTick_data();
    void leaderGoneBeforeItsTick();

private:
    QSensorBackend *bind(QAccelerometer &sensor, const SampleFile &file, int rate)
    {
        qputenv("QT_ACCEL_FILEPATH", QFile::encodeName(file.path()));
        QSensorBackend *backend = m_factory->bind(sensor);
        sensor.setDataRate(rate);
        return backend;
    }

    std::unique_ptr<RecordingBackendFactory> m_factory;
};

namespace {

// The backend is its sensor's child.
QSensorBackend *backendOf(QSensor &sensor)
{
    return sensor.findChild<QSensorBackend *>(QString(), Qt::FindDirectChildrenOnly);
}

// QTest::qWait sleeps between its passes, and so lets any timers fall due together.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the group decides: it starts the timers of two sensors again in one go, so that they
// tick in the same pass from then on (how often their ticks then meet is the machine's to say).
// Never one of them without the other.
bool startedAgainTogether(QObject *a, QObject *b);

// The backend's one timer; 0 when it has none, or several.
int timerOf(QObject *backend)
{
    const QList<QAbstractEventDispatcher::TimerInfo> timers
        = QAbstractEventDispatcher::instance()->registeredTimers(
            pollTimerOwner(qobject_cast<QSensorBackend *>(backend)));
    return timers.size() == 1 ? timers.first().timerId : 0;
}

bool startedAgainTogether(QObject *a, QObject *b)
{
    const int timerA = timerOf(a);
    const int timerB = timerOf(b);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QTest::qWait(1);
        const bool changedA = timerOf(a) != timerA;
        const bool changedB = timerOf(b) != timerB;
        if (changedA || changedB)
            return changedA && changedB && timerOf(a) != 0 && timerOf(b) != 0;
    }
    return false;
}

int intervalOf(QObject *backend)
{
    const QList<QAbstractEventDispatcher::TimerInfo> timers
        = QAbstractEventDispatcher::instance()->registeredTimers(
            pollTimerOwner(qobject_cast<QSensorBackend *>(backend)));
    return timers.size() == 1 ? timers.first().interval : -timers.size();
}

} // namespace

void tst_SensorsOfOneThread::initTestCase()
{
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
    m_factory = std::make_unique<RecordingBackendFactory>();
}

void tst_SensorsOfOneThread::cleanup()
{
    qunsetenv("QT_ACCEL_FILEPATH");
}

void tst_SensorsOfOneThread::sameRateTicksTogether_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("interval");

    // Qt keeps the phase of timers of 20 ms and less; longer coarse ones it rounds itself.
    QTest::newRow("100 Hz") << 100 << 10;
    QTest::newRow("50 Hz") << 50 << 20;
    QTest::newRow("25 Hz") << 25 << 40;
}

void tst_SensorsOfOneThread::sameRateTicksTogether()
{
    QFETCH(int, rate);
    QFETCH(int, interval);

    const SampleFile firstFile("1,2,3\n");
    const SampleFile secondFile("4,5,6\n");
    QAccelerometer first;
    QAccelerometer second;
    QSensorBackend *firstBackend = bind(first, firstFile, rate);
    QSensorBackend *secondBackend = bind(second, secondFile, rate);
    QVERIFY(firstBackend && secondBackend);

    QVERIFY(first.start());
    runEventLoop(interval / 3);
    QVERIFY(second.start());
    // The first one's first tick brings the second onto its phase.
    QVERIFY(startedAgainTogether(firstBackend, secondBackend));
    runEventLoop(10 * interval);
    // Still one timer each, at the rate asked for.
    QCOMPARE(intervalOf(firstBackend), interval);
    QCOMPARE(intervalOf(secondBackend), interval);
}

void tst_SensorsOfOneThread::joiningCostsTheOthersNoTick()
{
    const SampleFile firstFile("1,2,3\n");
    const SampleFile secondFile("4,5,6\n");
    const SampleFile joiningFile("7,8,9\n");
    QAccelerometer first;
    QAccelerometer second;
    QAccelerometer joining;
    QVERIFY(bind(first, firstFile, 100));
    QVERIFY(bind(second, secondFile, 100));
    QVERIFY(bind(joining, joiningFile, 100));
    QVERIFY(first.start());
    QVERIFY(second.start());
    runEventLoop(50);

    // What the machine lets a 100 Hz timer of this thread do meanwhile.
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    reference.setInterval(10);
    QSignalSpy referenceTicks(&reference, &QTimer::timeout);
    QSignalSpy firstReadings(&first, &QSensor::readingChanged);
    QSignalSpy secondReadings(&second, &QSensor::readingChanged);
    reference.start();
    for (int join = 0; join < 20; ++join) {
        QVERIFY(joining.start());
        runEventLoop(35);
        joining.stop();
    }
    reference.stop();
    const QByteArray counts = QByteArray::number(firstReadings.count()) + " and "
        + QByteArray::number(secondReadings.count()) + " readings, "
        + QByteArray::number(referenceTicks.count()) + " reference ticks";
    QVERIFY2(firstReadings.count() >= referenceTicks.count() - 5, counts);
    QVERIFY2(secondReadings.count() >= referenceTicks.count() - 5, counts);
}

void tst_SensorsOfOneThread::otherRatesKeepTheirOwn()
{
    const SampleFile fastFile("1,2,3\n");
    const SampleFile slowFile("4,5,6\n");
    QAccelerometer fast;
    QAccelerometer slow;
    QSensorBackend *fastBackend = bind(fast, fastFile, 100);
    QSensorBackend *slowBackend = bind(slow, slowFile, 20);
    QVERIFY(fastBackend && slowBackend);
    QSignalSpy fastReadings(&fast, &QSensor::readingChanged);
    QSignalSpy slowReadings(&slow, &QSensor::readingChanged);

    QVERIFY(fast.start());
    QVERIFY(slow.start());
    runEventLoop(1000);
    QCOMPARE(intervalOf(fastBackend), 10);
    QCOMPARE(intervalOf(slowBackend), 50);
    // Loosely: the machine may be busy, but five times the rate is not a matter of load.
    QVERIFY2(slowReadings.count() >= 10 && slowReadings.count() <= 25,
             QByteArray::number(slowReadings.count()));
    QVERIFY2(fastReadings.count() >= 3 * slowReadings.count(),
             QByteArray::number(fastReadings.count()));
}

void tst_SensorsOfOneThread::leaderGoneBeforeItsTick_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::addColumn<bool>("anotherPolling");

    QTest::newRow("stopped") << false << false;
    QTest::newRow("destroyed") << true << false;
    QTest::newRow("stopped, another of its rate polls on") << false << true;
}

void tst_SensorsOfOneThread::leaderGoneBeforeItsTick()
{
    QFETCH(bool, destroyed);
    QFETCH(bool, anotherPolling);

    const SampleFile leaderFile("1,2,3\n");
    const SampleFile waitingFile("4,5,6\n");
    const SampleFile laterFile("7,8,9\n");
    const SampleFile anotherFile("1,1,1\n");
    auto leader = std::make_unique<QAccelerometer>();
    QAccelerometer waiting;
    QAccelerometer later;
    QAccelerometer another;
    QVERIFY(bind(*leader, leaderFile, 100));
    QVERIFY(bind(waiting, waitingFile, 100));
    QVERIFY(bind(later, laterFile, 100));
    QVERIFY(bind(another, anotherFile, 100));

    QVERIFY(leader->start());
    if (anotherPolling) {
        QVERIFY(another.start());
        runEventLoop(50); // on the leader's phase by now
    }
    QVERIFY(waiting.start());
    QSensorBackend *waitingBackend = backendOf(waiting);
    if (destroyed)
        leader.reset();
    else
        leader->stop();

    if (anotherPolling) {
        // The one that waited waits for the one left instead, and moves onto its phase.
        QVERIFY(startedAgainTogether(waitingBackend, backendOf(another)));
        another.stop();
    }

    // The one that waited for it polls on, on its own phase ...
    QSignalSpy readings(&waiting, &QSensor::readingChanged);
    runEventLoop(300);
    QVERIFY2(readings.count() >= 10, QByteArray::number(readings.count()));

    // ... and the next one to come moves onto it.
    runEventLoop(3);
    QVERIFY(later.start());
    QVERIFY(startedAgainTogether(waitingBackend, backendOf(later)));
}

QTEST_GUILESS_MAIN(tst_SensorsOfOneThread)
#include "tst_sensorsofonethread.moc"

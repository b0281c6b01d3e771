// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "linuxsensorplugin.h"
#include "linuxsysaccelerometer.h"
#include "messagelog.h"
#include "qtcompat.h"

#include <QAccelerometer>
#include <QSensorManager>
#include <QtTest>

#include <memory>

// Tests the plugin class within this process: when it registers its backend, for which identifiers
// it creates one, what its casts by class name return and how the exported instance function
// behaves. Registrations and the QT_ACCEL_FILEPATH variable belong to the whole process, so
// cleanup takes both back before the next test or row. The run has to be started with
// QT_SENSORS_LOAD_PLUGINS set to 0, which initTestCase checks before anything else. Functions
// ending in _data supply the rows for the test of the same name.
extern "C" QObject *qt_plugin_instance();

class tst_LinuxSensorPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void registration_data();
    void registration();
    void registrationKeepsExistingFactory();
    void createBackend_data();
    void createBackend();
    void createBackendGivesFreshBackends();
    void metacast_data();
    void metacast();
    void pluginInstance();
};

namespace {

const QByteArray identifier(LinuxSysAccelerometer::backendIdentifier);

// Stands in for a backend someone else registered: it creates nothing but counts the requests,
// which shows whether a binding attempt reached it.
class CountingFactory : public QSensorBackendFactory
{
public:
    QSensorBackend *createBackend(QSensor *) override
    {
        ++created;
        return nullptr;
    }
    int created = 0;
};

} // namespace

// A failure here makes Qt Test skip all the other tests, which would otherwise run against unknown
// registrations.
void tst_LinuxSensorPlugin::initTestCase()
{
    // No plugin may be loaded behind the test's back.
    QCOMPARE(qgetenv("QT_SENSORS_LOAD_PLUGINS"), QByteArray("0"));
}

void tst_LinuxSensorPlugin::cleanup()
{
    // Runs after every row, and some rows register nothing, hence the question first. The
    // factories registered are locals of the tests and gone by now, so their addresses must not
    // stay behind in the manager.
    if (QSensorManager::isBackendRegistered(accelerometerType(), identifier))
        QSensorManager::unregisterBackend(accelerometerType(), identifier);
    qunsetenv("QT_ACCEL_FILEPATH");
}

void tst_LinuxSensorPlugin::registration_data()
{
    // Kept apart from the path because an unset variable and one set to nothing are different
    // cases, though both must lead to no registration.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("registered");

    QTest::newRow("unset") << false << QByteArray() << false;
    QTest::newRow("empty") << true << QByteArray() << false;
    QTest::newRow("existing file") << true << QByteArray("/dev/null") << true;
    // Registration goes by the variable alone; whether the file can be opened is a matter for
    // starting the sensor.
    QTest::newRow("missing file, registered all the same")
        << true << QByteArray("/nonexistent/accel") << true;
}

void tst_LinuxSensorPlugin::registration()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, path);
    QFETCH(bool, registered);

    if (set)
        qputenv("QT_ACCEL_FILEPATH", path);
    LinuxSensorPlugin plugin;
    plugin.registerSensors();
    QCOMPARE(QSensorManager::isBackendRegistered(accelerometerType(), identifier), registered);
    QCOMPARE(QSensor::sensorsForType(accelerometerType()).contains(identifier), registered);

    // Registering again neither complains nor registers a second time.
    {
        // The manager warns when an identifier is registered twice, so an empty log shows that no
        // second attempt got there.
        const MessageLog log;
        plugin.registerSensors();
        QCOMPARE(log.messages(), QStringList());
    }
    QCOMPARE(QSensor::sensorsForType(accelerometerType()).count(identifier), registered ? 1 : 0);

    if (registered) {
        // The factory registered is the plugin itself: binding creates our backend.
        QAccelerometer sensor;
        // The sensor is declared after the plugin and so destroyed before it, which matters
        // because the plugin is the factory in use.
        sensor.setIdentifier(identifier);
        QVERIFY(sensor.connectToBackend());
    }
}

void tst_LinuxSensorPlugin::registrationKeepsExistingFactory()
{
    CountingFactory existing;
    QSensorManager::registerBackend(accelerometerType(), identifier, &existing);
    qputenv("QT_ACCEL_FILEPATH", "/dev/null");
    LinuxSensorPlugin plugin;
    plugin.registerSensors();

    QAccelerometer sensor;
    sensor.setIdentifier(identifier);
    // The result is ignored, as the counting factory gives no backend to bind. The count of 1 is
    // the evidence: the earlier factory was asked, so the plugin did not take its place.
    sensor.connectToBackend();
    QCOMPARE(existing.created, 1);
}

void tst_LinuxSensorPlugin::createBackend_data()
{
    QTest::addColumn<QByteArray>("sensorIdentifier");
    QTest::addColumn<bool>("created");

    // Only an exact match counts: another case, one blank more or a mere prefix is refused.
    QTest::newRow("exact") << identifier << true;
    QTest::newRow("other case") << QByteArray("LinuxSys.Accelerometer") << false;
    QTest::newRow("trailing blank") << identifier + ' ' << false;
    QTest::newRow("prefix") << QByteArray("linuxsys") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_LinuxSensorPlugin::createBackend()
{
    QFETCH(QByteArray, sensorIdentifier);
    QFETCH(bool, created);

    QAccelerometer sensor;
    sensor.setIdentifier(sensorIdentifier);
    LinuxSensorPlugin plugin;
    // The caller owns the backend. Declared last, it is destroyed before the sensor it was made
    // for.
    std::unique_ptr<QSensorBackend> backend(plugin.createBackend(&sensor));
    QCOMPARE(backend != nullptr, created);
    if (created)
        QVERIFY(dynamic_cast<LinuxSysAccelerometer *>(backend.get()));
}

void tst_LinuxSensorPlugin::createBackendGivesFreshBackends()
{
    // Only the identifier decides, not the sensor's type.
    QSensor sensor("SomeOtherType");
    sensor.setIdentifier(identifier);
    LinuxSensorPlugin plugin;
    std::unique_ptr<QSensorBackend> first(plugin.createBackend(&sensor));
    std::unique_ptr<QSensorBackend> second(plugin.createBackend(&sensor));
    QVERIFY(first);
    QVERIFY(second);
    // Both backends are alive at this point, so different addresses do mean two objects.
    QVERIFY(first != second);
}

void tst_LinuxSensorPlugin::metacast_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QString>("part");

    // The cast has to accept the interface's identifier string as well as its class name, and give
    // the same pointer for both.
    const QByteArray iid(qobject_interface_iid<QSensorPluginInterface *>());
    QTest::newRow("own class") << QByteArray("LinuxSensorPlugin") << QStringLiteral("object");
    QTest::newRow("plugin interface")
        << QByteArray("QSensorPluginInterface") << QStringLiteral("interface");
    QTest::newRow("backend factory")
        << QByteArray("QSensorBackendFactory") << QStringLiteral("factory");
    QTest::newRow("interface identifier") << iid << QStringLiteral("interface");
    // A real class of the framework, but not a base of the plugin, so the cast gives null.
    QTest::newRow("unknown") << QByteArray("QSensorBackend") << QStringLiteral("none");
}

void tst_LinuxSensorPlugin::metacast()
{
    QFETCH(QByteArray, className);
    QFETCH(QString, part);

    LinuxSensorPlugin plugin;
    // Each base class has its own address within the plugin object, and a void pointer can no
    // longer be adjusted. The conversions therefore happen here, and a cast that returned the
    // wrong base would show up as a different address.
    const QHash<QString, void *> parts {
        { QStringLiteral("object"), &plugin },
        { QStringLiteral("interface"), static_cast<QSensorPluginInterface *>(&plugin) },
        { QStringLiteral("factory"), static_cast<QSensorBackendFactory *>(&plugin) },
        { QStringLiteral("none"), nullptr },
    };
    QCOMPARE(plugin.qt_metacast(className.constData()), parts.value(part));
    QCOMPARE(plugin.qt_metacast(nullptr), nullptr);
}

void tst_LinuxSensorPlugin::pluginInstance()
{
    // QPointer becomes null when its object is deleted, which the checks below rely on.
    QPointer<QObject> first = qt_plugin_instance();
    QVERIFY(qobject_cast<LinuxSensorPlugin *>(first));
    // Without a parent nobody else deletes the instance, so the test does it itself.
    QCOMPARE(first->parent(), nullptr);
    QCOMPARE(qt_plugin_instance(), first.data());

    delete first.data();
    QVERIFY(first.isNull());
    // Once the first instance is deleted, the next call has to create a new one instead of
    // returning the old address.
    QPointer<QObject> second = qt_plugin_instance();
    QVERIFY(qobject_cast<LinuxSensorPlugin *>(second));
    QCOMPARE(qt_plugin_instance(), second.data());
    delete second.data();
}

QTEST_GUILESS_MAIN(tst_LinuxSensorPlugin)
#include "tst_linuxsensorplugin.moc"

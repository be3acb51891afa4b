#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "appcore/appenv.h"
#include "services/syncdb/localdevicemodel.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/mqttsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"


namespace {

LocalDevice device(int userId, const QString &uuid, const QString &name = QString(),
                   const QString &type = QStringLiteral("terminal"), bool master = false, qint64 heartbeat = 0)
{
    LocalDevice d;
    d.terminal_user_id = userId;
    d.uuid = uuid;
    d.name = name;
    d.type = type;
    d.is_master = master;
    d.last_heartbeat = heartbeat;
    return d;
}

// "name/uuid/type/id/heartbeat/master/online" of each row.
QStringList rows(const LocalDeviceModel &model)
{
    QStringList list;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex ix = model.index(i);
        list << QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                    .arg(ix.data(LocalDeviceModel::NameRole).toString(),
                         ix.data(LocalDeviceModel::UuidRole).toString(),
                         ix.data(LocalDeviceModel::TypeRole).toString())
                    .arg(ix.data(LocalDeviceModel::TerminalUserIdRole).toInt())
                    .arg(ix.data(LocalDeviceModel::LastHeartbeatRole).toLongLong())
                    .arg(ix.data(LocalDeviceModel::IsMasterRole).toBool() ? "M" : "-")
                    .arg(ix.data(LocalDeviceModel::OnlineRole).toBool() ? "on" : "off");
    }
    return list;
}

PointTerminalConfig terminals(const QList<PointTerminalConfig::Terminal> &list)
{
    PointTerminalConfig config;
    config.terminals = list;
    return config;
}

} // namespace

// The terminal record, the terminal list and the local synchronisation
// selector (transport choice, forwarding, stop and a new run).
class TstLocalSyncDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void deviceFromJson_data();
    void deviceFromJson();
    void modelRolesAndBounds();
    void modelHeartbeats();
    void modelRemove();
    void modelReload();
    void modelConfiguredNeverHeard();

    void transportChoice_data();
    void transportChoice();
    void runTwiceMakesOneTransport();
    void forwardsTheTransportsSignals();
    void stopDestroysAndRunBuildsANewOne();
    void configurationChangesOnlyAnnounce();
    void terminalListFollowsConfiguration();

private:
    std::unique_ptr<AppEnv> m_env;
};

void TstLocalSyncDBService::init()
{
    // As on a waiter device: the peer node that these tests choose and run
    // stays idle, so nothing listens or announces itself on the network.
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("wt"));
    m_env = std::make_unique<AppEnv>();
}

void TstLocalSyncDBService::cleanup()
{
    m_env.reset();
}

void TstLocalSyncDBService::deviceFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("expected"); // name/uuid/type/id/master
    QTest::newRow("all keys") << QJsonObject{{"name", "Bar"}, {"uuid", "u-1"}, {"type", "kitchen"},
                                             {"is_master", true}, {"terminal_user_id", 12}, {"from", "kt-u-1"}}
                              << "Bar/u-1/kitchen/12/M";
    QTest::newRow("no keys") << QJsonObject() << "///-1/-";
    QTest::newRow("user id not a number") << QJsonObject{{"terminal_user_id", "12"}, {"is_master", "yes"}}
                                          << "///-1/-";
    QTest::newRow("user id not whole") << QJsonObject{{"terminal_user_id", 1.5}} << "///-1/-";
}

void TstLocalSyncDBService::deviceFromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, expected);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const LocalDevice d = LocalDevice::fromJson(json);
    QCOMPARE(QStringLiteral("%1/%2/%3/%4/%5")
                 .arg(d.name, d.uuid, d.type)
                 .arg(d.terminal_user_id)
                 .arg(d.is_master ? "M" : "-"),
             expected);
    QVERIFY(d.online);
    QVERIFY(d.last_heartbeat >= before && d.last_heartbeat <= QDateTime::currentSecsSinceEpoch());
    const LocalDevice plain;
    QVERIFY(!plain.online);
    QCOMPARE(plain.last_heartbeat, 0);
    QCOMPARE(plain.terminal_user_id, -1);
}

void TstLocalSyncDBService::modelRolesAndBounds()
{
    LocalDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(257), QByteArray("name"));
    QCOMPARE(roles.value(260), QByteArray("isMaster"));
    QCOMPARE(roles.value(261), QByteArray("lastHeartbeat"));
    QCOMPARE(roles.value(263), QByteArray("online"));
    QCOMPARE(roles.size(), 7);
    model.insert(device(1, "u-1", "A"));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.data(model.index(0), 256).isValid());
    QVERIFY(!model.data(model.index(0), 264).isValid());
    QVERIFY(model.data(model.index(0), 257).isValid());
    QVERIFY(!model.index(1).isValid());
}

void TstLocalSyncDBService::modelHeartbeats()
{
    LocalDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDevices({device(3, QString(), "Till 3"), device(4, QString(), "Till 4")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // A configured terminal: its row takes what the terminal reports.
    model.insert(device(4, "u-4", "Kitchen", "kitchen", true, 1000));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(inserted.size(), 0);
    // A terminal without user id and a new uuid is appended; heard again
    // by uuid and type it keeps its row.
    model.insert(device(-1, "u-9", "Guest", "package", false, 1001));
    model.insert(device(-1, "u-9", "Guest 2", "package", false, 1002));
    // No user id and no uuid: each heartbeat adds a row.
    model.insert(device(-1, QString(), "Anon", "queue"));
    model.insert(device(-1, QString(), "Anon", "queue"));
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(rows(model), (QStringList{"Till 3//terminal/3/0/-/off", "Kitchen/u-4/kitchen/4/1000/M/on",
                                       "Guest 2/u-9/package/-1/1002/-/on", "Anon//queue/-1/0/-/on",
                                       "Anon//queue/-1/0/-/on"}));
    QCOMPARE(model.indexOf(device(-1, "u-9", QString(), "package")), 2);
    QCOMPARE(model.indexOf(device(-1, "u-9", QString(), "kitchen")), -1);
    QCOMPARE(model.indexOf(device(3, "nobody")), 0);
    QCOMPARE(model.indexOf(device(-1, QString())), -1);
}

void TstLocalSyncDBService::modelRemove()
{
    LocalDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDevices({device(3, QString(), "Till 3")});
    model.insert(device(3, "u-3", "Till 3", "terminal", true, 500));
    model.insert(device(-1, "u-7", "Other", "terminal", false, 600));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.remove(QStringLiteral("u-3"));
    model.remove(QStringLiteral("u-7"));
    model.remove(QStringLiteral("no-such"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(rows(model), QStringList{"Till 3//terminal/3/500/-/off"});
}

void TstLocalSyncDBService::modelReload()
{
    LocalDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDevices({device(3, QString(), "Till 3"), device(5, QString(), "Till 5")});
    model.insert(device(3, "u-3", "Renamed", "kitchen", true, 700));
    model.insert(device(-1, "u-8", "Live", "terminal", false, 710));
    model.insert(device(-1, "u-9", "Gone", "terminal", false, 720));
    model.remove(QStringLiteral("u-9"));
    model.insert(device(6, "u-6", "Six", "terminal", false, 730));
    model.remove(QStringLiteral("u-6")); // not configured: removed
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setDevices({device(5, QString(), "Till 5"), device(3, QString(), "Till 3", "terminal")});
    QCOMPARE(reset.size(), 1);
    QCOMPARE(rows(model), (QStringList{"Till 5//terminal/5/0/-/off", "Till 3/u-3/terminal/3/700/M/on",
                                       "Live/u-8/terminal/-1/710/-/on"}));
    // Configured terminals that are dropped and offline disappear; an
    // online one stays after the configured ones.
    model.setDevices({});
    QCOMPARE(rows(model), (QStringList{"Till 3/u-3/terminal/3/700/M/on", "Live/u-8/terminal/-1/710/-/on"}));
}

void TstLocalSyncDBService::modelConfiguredNeverHeard()
{
    LocalDeviceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDevices({});
    QCOMPARE(model.rowCount(), 0);
    model.setDevices({device(1, QString(), "A"), device(2, QString(), "B")});
    QCOMPARE(rows(model), (QStringList{"A//terminal/1/0/-/off", "B//terminal/2/0/-/off"}));
}

void TstLocalSyncDBService::transportChoice_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("transport"); // class name, empty: none
    QTest::addColumn<bool>("enabled");
    QTest::newRow("mqtt") << QJsonObject{{"type", "mqtt"}} << "MqttSyncDBService" << true;
    QTest::newRow("MQTT (case differs)") << QJsonObject{{"type", "MQTT"}} << "" << true;
    QTest::newRow("websocket") << QJsonObject{{"type", "websocket"}} << "WebSocketPeer" << true;
    QTest::newRow("no type key") << QJsonObject() << "WebSocketPeer" << true;
    QTest::newRow("empty: off") << QJsonObject{{"type", ""}} << "" << false;
    QTest::newRow("other text") << QJsonObject{{"type", "carrier-pigeon"}} << "" << true;
}

void TstLocalSyncDBService::transportChoice()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, transport);
    QFETCH(bool, enabled);
    m_env->localSyncConfig.set(LocalSyncConfig(record));
    LocalSyncDBService service(m_env.get(), nullptr);
    QCOMPARE(service.property("enable").toBool(), enabled);
    QCOMPARE(service.property("type").toString(), m_env->localSyncConfig.value().type);
    service.run();
    if (transport.isEmpty()) {
        QVERIFY(!service.transport());
    } else {
        QVERIFY(service.transport());
        QCOMPARE(QString::fromLatin1(service.transport()->metaObject()->className()), transport);
        QCOMPARE(service.transport()->parent(), &service);
    }
    QVERIFY(!service.isConnect());
    QCOMPARE(service.property("isConnect").toBool(), false);
    QCOMPARE(service.property("deviceModel").value<LocalDeviceModel *>(), service.deviceModel());
}

void TstLocalSyncDBService::runTwiceMakesOneTransport()
{
    m_env->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", "mqtt"}}));
    LocalSyncDBService service(m_env.get(), nullptr);
    service.run();
    ILocalSyncDbService *first = service.transport();
    service.run();
    QCOMPARE(service.transport(), first);
    QCOMPARE(service.findChildren<ILocalSyncDbService *>().size(), 1);
}

void TstLocalSyncDBService::forwardsTheTransportsSignals()
{
    LocalSyncDBService service(m_env.get(), nullptr);
    service.run();
    auto *peer = qobject_cast<WebSocketPeer *>(service.transport());
    QVERIFY(peer);

    QSignalSpy connected(&service, &ILocalSyncDbService::connectedChanged);
    QSignalSpy back(&service, &ILocalSyncDbService::needBackSync);
    QSignalSpy envEntity(&service, &ISyncDBService::updateEnvEntity);
    QSignalSpy first(&service, &ISyncDBService::firstSyncFinished);
    QSignalSpy synced(&service, &ISyncDBService::tableSynced);
    QSignalSpy syncing(&service, &ISyncDBService::tableSyncing);
    QSignalSpy finished(&service, &ISyncDBService::syncFinished);
    QSignalSpy flow(&service, &ILocalSyncDbService::runFlow);
    QSignalSpy result(&service, &ILocalSyncDbService::flowResult);
    QSignalSpy master(&service, &ILocalSyncDbService::masterChanged);
    QSignalSpy error(&service, &IService::error);

    Q_EMIT peer->connectedChanged();
    Q_EMIT peer->needBackSync(QJsonObject{{"order", QJsonArray()}});
    Q_EMIT peer->updateEnvEntity(QStringLiteral("shift"));
    Q_EMIT peer->firstSyncFinished();
    Q_EMIT peer->tableSynced(QStringLiteral("order"));
    Q_EMIT peer->tableSyncing(QStringLiteral("order"));
    Q_EMIT peer->syncFinished();
    Q_EMIT peer->runFlow(QStringLiteral("order_status"), QJsonObject(), {});
    Q_EMIT peer->flowResult(QJsonObject{{"a", 1}});
    Q_EMIT peer->masterChanged(true);
    Q_EMIT peer->connectionError(QStringLiteral("title"), QStringLiteral("host:1"));
    for (QSignalSpy *spy : {&connected, &back, &envEntity, &first, &synced, &syncing, &finished, &flow, &result,
                            &master, &error})
        QCOMPARE(spy->size(), 1);
    QCOMPARE(back.at(0).at(0).toJsonObject(), (QJsonObject{{"order", QJsonArray()}}));
    QCOMPARE(error.at(0).at(1).toString(), QStringLiteral("host:1"));

    Q_EMIT peer->heartbitDevice(device(-1, "u-1", "Peer"));
    QCOMPARE(service.deviceModel()->rowCount(), 1);
    Q_EMIT peer->deviceDisconnected(QStringLiteral("u-1"));
    QCOMPARE(service.deviceModel()->rowCount(), 0);
}

void TstLocalSyncDBService::stopDestroysAndRunBuildsANewOne()
{
    LocalSyncDBService service(m_env.get(), nullptr);
    service.run();
    QPointer<ILocalSyncDbService> old = service.transport();
    QVERIFY(old);
    service.stop();
    QVERIFY(!old);
    QVERIFY(!service.transport());
    QVERIFY(!service.isConnect());
    service.stop(); // a second stop finds nothing to do

    // A new log-in: a new transport whose signals reach the service again.
    service.run();
    auto *peer = qobject_cast<WebSocketPeer *>(service.transport());
    QVERIFY(peer);
    QSignalSpy back(&service, &ILocalSyncDbService::needBackSync);
    Q_EMIT peer->needBackSync(QJsonObject());
    QCOMPARE(back.size(), 1);
    Q_EMIT peer->heartbitDevice(device(-1, "u-2", "Peer"));
    QCOMPARE(service.deviceModel()->rowCount(), 1);
    QCOMPARE(service.findChildren<ILocalSyncDbService *>().size(), 1);
}

void TstLocalSyncDBService::configurationChangesOnlyAnnounce()
{
    LocalSyncDBService service(m_env.get(), nullptr);
    service.run();
    ILocalSyncDbService *transport = service.transport();
    QSignalSpy type(&service, &LocalSyncDBService::typeChanged);
    QSignalSpy enable(&service, &LocalSyncDBService::enableChanged);
    m_env->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
    QCOMPARE(type.size(), 1);
    QCOMPARE(enable.size(), 1);
    QCOMPARE(service.enable(), false);
    QCOMPARE(service.transport(), transport);
    m_env->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
    QCOMPARE(type.size(), 1);
}

void TstLocalSyncDBService::terminalListFollowsConfiguration()
{
    m_env->pointTerminalConfig.set(terminals({{7, "kitchen", "Hot"}, {8, "terminal", "Till"}}));
    LocalSyncDBService service(m_env.get(), nullptr);
    QCOMPARE(rows(*service.deviceModel()), (QStringList{"Hot//kitchen/7/0/-/off", "Till//terminal/8/0/-/off"}));
    service.deviceModel()->insert(device(8, "u-8", "Till", "terminal", true, 42));
    m_env->pointTerminalConfig.set(terminals({{8, "terminal", "Till 8"}}));
    QCOMPARE(rows(*service.deviceModel()), QStringList{"Till 8/u-8/terminal/8/42/M/on"});
}

QTEST_GUILESS_MAIN(TstLocalSyncDBService)
#include "tst_localsyncdbservice.moc"

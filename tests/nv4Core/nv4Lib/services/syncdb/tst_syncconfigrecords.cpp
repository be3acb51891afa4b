/*
 * Builds each settings record of the sync services from stored JSON and checks the fields and the
 * JSON it gives back. The data-driven tests start from raw bytes and go through
 * IConfig::objectFromStored, so text that is no JSON is covered as well as wrong types.
 * WaiterConfig also gets a made-up list of network interfaces, so which hosts count as reachable
 * does not depend on the machine the tests run on. The tests share no state and can run in any
 * order.
 */
#include <QJsonDocument>
#include <QTest>

#include "networktestsupport.h"
#include "services/syncdb/localsyncconfig.h"
#include "services/syncdb/mqttconfig.h"
#include "services/syncdb/syncconfig.h"
#include "services/syncdb/waiterconfig.h"

using namespace networktest;

namespace {
// A terminal whose only up interface is 192.168.0.20/24, besides loopback and
// an interface that is down.
NetworkInterfaceList lan()
{
    return {loopbackInterface(),
            interface("eth0", {address("192.168.0.20", "255.255.255.0")}),
            interface("eth1", {address("10.1.1.5", "255.0.0.0")}, QNetworkInterface::Ethernet, false)};
}

// Text that does not parse gives an empty object, and with it a record of defaults, without any
// failure here: keep the literals valid JSON.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TstSyncConfigRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void syncConfig_data();
    void syncConfig();
    void localSyncConfig_data();
    void localSyncConfig();
    void mqttConfig();
    void waiterConfigFromJson_data();
    void waiterConfigFromJson();
    void waiterConfigDefaults();
    void waiterConfigResolveHostIp();
    void copiesCarryEveryField();
};

void TstSyncConfigRecords::syncConfig_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QJsonObject>("expected");
    // Compared with the whole of toJSON(), so a key added to the record has to be added here too.
    const QJsonObject defaults{{"enabled", true}, {"http_sync_ms", 30000},
                               {"http_sync_timeout_ms", 30000}, {"rows_to_sent", 100}};
    QTest::newRow("empty") << QByteArray("{}") << defaults;
    QTest::newRow("invalid") << QByteArray("nonsense") << defaults;
    // Each value falls back on its own: 0 is no bool, "5" is no number, 1.5 is no whole number,
    // and the timeout is absent.
    QTest::newRow("wrong types")
        << QByteArray(R"({"enabled": 0, "http_sync_ms": "5", "rows_to_sent": 1.5})") << defaults;
    QTest::newRow("values")
        << QByteArray(R"({"enabled": false, "http_sync_ms": 5000, "http_sync_timeout_ms": 7000, "rows_to_sent": 20})")
        << QJsonObject{{"enabled", false}, {"http_sync_ms", 5000}, {"http_sync_timeout_ms", 7000},
                       {"rows_to_sent", 20}};
}

void TstSyncConfigRecords::syncConfig()
{
    QFETCH(QByteArray, stored);
    QFETCH(QJsonObject, expected);
    const SyncConfig config(IConfig::objectFromStored(stored));
    QCOMPARE(config.toJSON(), expected);
    QCOMPARE(config.name(), QStringLiteral("sync-config"));
    // The default constructor and an empty object must agree, or a terminal with no stored row
    // would run on other values than one with an empty row.
    QCOMPARE(SyncConfig().toJSON(), SyncConfig(QJsonObject()).toJSON());
}

void TstSyncConfigRecords::localSyncConfig_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("type");
    QTest::newRow("absent") << QByteArray("{}") << "websocket";
    QTest::newRow("not text") << QByteArray(R"({"type": 1})") << "websocket";
    QTest::newRow("mqtt") << QByteArray(R"({"type": "mqtt"})") << "mqtt";
    // Only an absent or non-text type becomes websocket; a text is taken as it stands, even an
    // empty one.
    QTest::newRow("empty stays empty") << QByteArray(R"({"type": ""})") << "";
}

void TstSyncConfigRecords::localSyncConfig()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, type);
    const LocalSyncConfig config(IConfig::objectFromStored(stored));
    QCOMPARE(config.type, type);
    QCOMPARE(config.toJSON(), (QJsonObject{{"type", type}}));
    QCOMPARE(LocalSyncConfig().type, QStringLiteral("websocket"));
    QCOMPARE(config.name(), QStringLiteral("local-sync-config"));
}

// The two ways of construction differ on purpose: the default constructor leaves the host and
// credentials empty, while an object, even an empty one, brings in the built-in broker settings.
void TstSyncConfigRecords::mqttConfig()
{
    // Not read from the table: disabled, no host or credentials.
    const MqttConfig fresh;
    QCOMPARE(fresh.enabled, false);
    QVERIFY(fresh.host.isEmpty());
    QVERIFY(fresh.login.isEmpty());
    QVERIFY(fresh.password.isEmpty());
    QCOMPARE(fresh.offline_check_timeout, 30000);
    QCOMPARE(fresh.name(), QStringLiteral("mqtt-config"));

    // Read from a row: the built-in broker settings fill absent keys.
    const MqttConfig stored{QJsonObject()};
    QCOMPARE(stored.host, MqttConfig::defaultHost());
    QCOMPARE(stored.port, 1883);
    QCOMPARE(stored.login, QStringLiteral("admin"));
    QCOMPARE(stored.password, MqttConfig::defaultPassword());
    QCOMPARE(stored.offline_check_timeout, 30000);

    // The port is given as text and is not converted: 1884 is ignored and the default 1883 comes
    // back, while the other keys are taken.
    const MqttConfig given(obj(R"({"enabled": true, "host": "broker", "port": "1884", "login": "l",
                                 "password": "p", "offline_check_timeout": 500})"));
    QCOMPARE(given.toJSON(),
             (QJsonObject{{"enabled", true}, {"host", "broker"}, {"port", 1883}, {"login", "l"},
                          {"password", "p"}, {"offline_check_timeout", 500}}));
    // At least the login tells the two apart, "l" against "admin"; their ports are equal.
    QVERIFY(!(given == stored));
}

void TstSyncConfigRecords::waiterConfigFromJson_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("hostIp");
    QTest::addColumn<QStringList>("ipHosts");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("userId");

    QTest::newRow("empty object") << QByteArray("{}") << "" << QStringList() << 3000 << 0;
    QTest::newRow("loopback address kept") << QByteArray(R"({"host_ip": "127.0.0.1"})") << "127.0.0.1"
                                           << QStringList() << 3000 << 0;
    QTest::newRow("localhost kept") << QByteArray(R"({"host_ip": "localhost"})") << "localhost"
                                    << QStringList() << 3000 << 0;
    // Only the lower-case spelling is exempt from the reachability test; this one is tested like
    // any other host and cleared.
    QTest::newRow("LOCALHOST tested") << QByteArray(R"({"host_ip": "LOCALHOST"})") << ""
                                      << QStringList() << 3000 << 0;
    QTest::newRow("demodata cleared") << QByteArray(R"({"host_ip": "demodata"})") << ""
                                      << QStringList() << 3000 << 0;
    // A host_ip that stands ends the search, so ip_hosts stays empty although the row has one;
    // port and user_id are read all the same.
    QTest::newRow("reachable host kept, hosts not read")
        << QByteArray(R"({"host_ip": "192.168.0.9", "ip_hosts": ["192.168.0.10"], "port": 3100, "user_id": 4})")
        << "192.168.0.9" << QStringList() << 3100 << 4;
    QTest::newRow("unreachable host cleared")
        << QByteArray(R"({"host_ip": "10.1.1.9"})") << "" << QStringList() << 3000 << 0;
    QTest::newRow("first reachable of hosts")
        << QByteArray(R"({"ip_hosts": ["10.1.1.1", "192.168.0.9", "192.168.0.10"]})") << "192.168.0.9"
        << QStringList{"10.1.1.1", "192.168.0.9", "192.168.0.10"} << 3000 << 0;
    // The number becomes an empty text that keeps its place in the list, and the search goes on
    // past it.
    QTest::newRow("host element not text")
        << QByteArray(R"({"ip_hosts": [5, "192.168.0.9"]})") << "192.168.0.9"
        << QStringList{"", "192.168.0.9"} << 3000 << 0;
    QTest::newRow("port as text") << QByteArray(R"({"port": "3001"})") << "" << QStringList() << 3000 << 0;
}

void TstSyncConfigRecords::waiterConfigFromJson()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, hostIp);
    QFETCH(QStringList, ipHosts);
    QFETCH(int, port);
    QFETCH(int, userId);
    const WaiterConfig config(IConfig::objectFromStored(stored), lan());
    QCOMPARE(config.host_ip, hostIp);
    QCOMPARE(config.ip_hosts, ipHosts);
    QCOMPARE(config.port, port);
    QCOMPARE(config.user_id, userId);
}

void TstSyncConfigRecords::waiterConfigDefaults()
{
    const NetworkInterfaceList interfaces{
        loopbackInterface(),
        interface("eth0", {address("192.168.0.20", "255.255.255.0"), address("169.254.3.4", "255.255.0.0")}),
        interface("wlan0", {address("10.0.0.7", "255.0.0.0")}, QNetworkInterface::Wifi)};
    const WaiterConfig config(interfaces);
    // Built from interfaces alone, the record lists the terminal's own addresses but chooses no
    // host_ip.
    QCOMPARE(config.toJSON(),
             (QJsonObject{{"ip_hosts", QJsonArray{"192.168.0.20", "10.0.0.7"}}, {"host_ip", ""},
                          {"port", 3000}, {"user_id", 0}}));
    QCOMPARE(config.name(), QStringLiteral("waiter-config"));

    // With no interface up there is no local address.
    QVERIFY(WaiterConfig(NetworkInterfaceList{loopbackInterface()}).ip_hosts.isEmpty());
}

void TstSyncConfigRecords::waiterConfigResolveHostIp()
{
    // An empty interface list leaves ip_hosts empty, so only the hosts set by hand below are
    // searched.
    WaiterConfig config(NetworkInterfaceList{});
    config.ip_hosts = {QStringLiteral("not an address"), QStringLiteral("192.168.0.40")};
    QVERIFY(config.resolveHostIp(lan()));
    QCOMPARE(config.host_ip, QStringLiteral("192.168.0.40"));

    config.ip_hosts = {QStringLiteral("172.16.0.1")};
    QVERIFY(!config.resolveHostIp(lan()));
    QVERIFY(config.host_ip.isEmpty());
}

void TstSyncConfigRecords::copiesCarryEveryField()
{
    // Values unlike the defaults (3200 against 3000, 8 against 0) make a field lost in copying
    // show up as its default.
    WaiterConfig waiter(obj(R"({"ip_hosts": ["192.168.0.9"], "port": 3200, "user_id": 8})"), lan());
    WaiterConfig waiterCopy(waiter);
    QCOMPARE(waiterCopy.toJSON(), waiter.toJSON());
    QCOMPARE(waiterCopy.host_ip, QStringLiteral("192.168.0.9"));

    const MqttConfig mqtt(obj(R"({"enabled": true, "host": "h", "port": 1, "login": "l",
                                "password": "p", "offline_check_timeout": 2})"));
    MqttConfig mqttCopy;
    // Assignment over a record of defaults, where the others are copy-constructed.
    mqttCopy = mqtt;
    QCOMPARE(mqttCopy.toJSON(), mqtt.toJSON());
    QCOMPARE(mqttCopy.offline_check_timeout, 2);

    const SyncConfig sync(obj(R"({"enabled": false, "rows_to_sent": 3})"));
    const SyncConfig syncCopy(sync);
    QCOMPARE(syncCopy.toJSON(), sync.toJSON());
}

// The class is declared in a .cpp file, so the moc output has to be included at the end for its
// slots to be found.
QTEST_GUILESS_MAIN(TstSyncConfigRecords)
#include "tst_syncconfigrecords.moc"

/*
 * Checks the IPv4 helpers of NetworkUtils and the functions that pick addresses from a list of
 * network interfaces. The arithmetic tests are table driven and work on dotted strings or
 * QHostAddress values. The selection tests build their interfaces with the helpers from
 * networktest and pass them in, so the results don't depend on the machine running them. The
 * selection functions filter differently: selectNetworkParams() goes by interface type,
 * getAllLocalAddresses() by kind of address, and all three skip interfaces that are down.
 */
#include <QJsonObject>
#include <QTest>

#include "networktestsupport.h"
#include "shared/networkutils.h"

using namespace networktest;

class TstNetworkUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isSameSubnet_data();
    void isSameSubnet();
    void bytes_data();
    void bytes();
    void networkAndBroadcast_data();
    void networkAndBroadcast();
    void incrementIPv4_data();
    void incrementIPv4();
    void resolveReachableAddress_data();
    void resolveReachableAddress();
    void selectNetworkParams();
    void getAllLocalAddresses();
    void noInterfaceUp();
};

void TstNetworkUtils::isSameSubnet_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("same");
    QTest::newRow("/24") << "192.168.1.5" << "192.168.1.200" << "255.255.255.0" << true;
    // With 128 as the last mask byte, 5 falls into the half starting at 0 and 200 into the half
    // starting at 128, so the pair that matched under /24 no longer does.
    QTest::newRow("/25") << "192.168.1.5" << "192.168.1.200" << "255.255.255.128" << false;
    // A zero mask clears every bit of both addresses, so any two compare equal.
    QTest::newRow("zero mask") << "10.0.0.1" << "192.168.1.200" << "0.0.0.0" << true;
    QTest::newRow("other net") << "192.168.2.5" << "192.168.1.5" << "255.255.255.0" << false;
}

void TstNetworkUtils::isSameSubnet()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, mask);
    QFETCH(bool, same);
    QCOMPARE(NetworkUtils::isSameSubnet(QHostAddress(first), QHostAddress(second), QHostAddress(mask)),
             same);
}

// The parser never rejects its input in these rows: it yields four bytes whatever the text.
// Surplus parts are dropped, and missing, empty or non-numeric parts become 0.
void TstNetworkUtils::bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("asBytes");
    QTest::newRow("plain") << "192.168.1.20" << "192.168.1.20";
    QTest::newRow("five parts") << "1.2.3.4.5" << "1.2.3.4";
    QTest::newRow("letter and empty part") << "1.x..4" << "1.0.0.4";
    // Each part keeps its low eight bits: 300 - 256 = 44, and 256 becomes 0.
    QTest::newRow("wraps to eight bits") << "300.256.255.1" << "44.0.255.1";
    // 4294967296 is 2 to the power 32, one more than a 32-bit unsigned number holds; the part must
    // come out as 0.
    QTest::newRow("above 32 bits") << "4294967296.1.1.1" << "0.1.1.1";
    QTest::newRow("fewer parts") << "10.2" << "10.2.0.0";
}

void TstNetworkUtils::bytes()
{
    QFETCH(QString, text);
    QFETCH(QString, asBytes);
    quint8 b[4] = {9, 9, 9, 9};
    NetworkUtils::stringToBytes(text, b);
    QCOMPARE(NetworkUtils::bytesToString(b), asBytes);
}

void TstNetworkUtils::networkAndBroadcast_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("broadcast");
    QTest::newRow("/24") << "192.168.1.37" << "255.255.255.0" << "192.168.1.0" << "192.168.1.255";
    QTest::newRow("/8") << "10.20.30.40" << "255.0.0.0" << "10.0.0.0" << "10.255.255.255";
    QTest::newRow("/16") << "10.1.7.7" << "255.255.0.0" << "10.1.0.0" << "10.1.255.255";
}

void TstNetworkUtils::networkAndBroadcast()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, network);
    QFETCH(QString, broadcast);
    const QString net = NetworkUtils::getNetworkAddress(ip, mask);
    QCOMPARE(net, network);
    QCOMPARE(NetworkUtils::getBroadcastAddress(net, QStringLiteral("255.255.255.255")), broadcast);
    // Every zero byte is filled, wherever it stands.
    QCOMPARE(NetworkUtils::getBroadcastAddress(QStringLiteral("10.0.5.0"),
                                               QStringLiteral("255.255.255.255")),
             QStringLiteral("10.255.5.255"));
}

void TstNetworkUtils::incrementIPv4_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("next");
    QTest::newRow("plain") << "192.168.1.254" << "192.168.1.255";
    QTest::newRow("carry one") << "192.168.1.255" << "192.168.2.0";
    QTest::newRow("carry two") << "10.0.255.255" << "10.1.0.0";
    // The carry runs through three bytes: each 255 turns to 0 and passes one on, until 254 becomes
    // 255.
    QTest::newRow("carry three") << "254.255.255.255" << "255.0.0.0";
    QTest::newRow("end") << "255.255.255.255" << "";
    QTest::newRow("ipv6") << "::1" << "";
}

void TstNetworkUtils::incrementIPv4()
{
    QFETCH(QString, address);
    QFETCH(QString, next);
    const QHostAddress result = NetworkUtils::incrementIPv4(QHostAddress(address));
    if (next.isEmpty())
        QVERIFY(result.isNull());
    else
        QCOMPARE(result, QHostAddress(next));
}

// The answer is the first candidate that lies in the subnet of a usable interface, and an empty
// string if none does. Candidate order decides: .60 wins over .50 because it's listed first.
void TstNetworkUtils::resolveReachableAddress_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("second matches") << QStringList{"10.9.9.9", "192.168.1.50"} << "192.168.1.50";
    QTest::newRow("first of two matches")
        << QStringList{"192.168.1.60", "192.168.1.50"} << "192.168.1.60";
    QTest::newRow("not an address") << QStringList{"kitchen"} << "";
    QTest::newRow("empty list") << QStringList() << "";
    QTest::newRow("only the down interface's net") << QStringList{"172.16.0.9"} << "";
    QTest::newRow("loopback interface ignored") << QStringList{"127.0.0.5"} << "";
}

void TstNetworkUtils::resolveReachableAddress()
{
    QFETCH(QStringList, candidates);
    QFETCH(QString, resolved);
    const NetworkInterfaceList interfaces{
        loopbackInterface(),
        interface("eth0", {address("192.168.1.7", "255.255.255.0")}),
        interface("eth1", {address("172.16.0.1", "255.255.0.0")}, QNetworkInterface::Ethernet, false)};
    QCOMPARE(NetworkUtils::resolveReachableAddress(candidates, interfaces), resolved);
}

void TstNetworkUtils::selectNetworkParams()
{
    // Covers one interface of each type that matters. Loopback, Virtual and Ppp are left out,
    // while Ethernet, Wifi and Unknown are kept.
    const NetworkInterfaceList interfaces{
        loopbackInterface(),
        interface("eth0", {address("169.254.7.8", "255.255.0.0"), address("192.168.1.7", "255.255.255.0")}),
        interface("wlan0", {address("10.0.0.7", "255.0.0.0")}, QNetworkInterface::Wifi),
        interface("tun0", {address("10.8.0.2", "255.255.255.0")}, QNetworkInterface::Virtual),
        interface("ppp0", {address("10.9.0.2", "255.255.255.255")}, QNetworkInterface::Ppp),
        interface("x0", {address("10.10.0.2", "255.255.0.0")}, QNetworkInterface::Unknown)};
    const QJsonArray params = NetworkUtils::selectNetworkParams(interfaces);
    // There is one entry per address, not per interface: two from eth0, one from wlan0 and one
    // from x0, in the order of the input.
    QCOMPARE(params.size(), 4);
    QCOMPARE(params.at(0).toObject(),
             (QJsonObject{{"name", "eth0"}, {"ip", "169.254.7.8"}, {"mask", "255.255.0.0"}}));
    QCOMPARE(params.at(1).toObject().value("ip").toString(), QStringLiteral("192.168.1.7"));
    QCOMPARE(params.at(2).toObject().value("name").toString(), QStringLiteral("wlan0"));
    QCOMPARE(params.at(3).toObject().value("name").toString(), QStringLiteral("x0"));
}

void TstNetworkUtils::getAllLocalAddresses()
{
    const NetworkInterfaceList interfaces{
        loopbackInterface(),
        interface("eth0", {address("169.254.3.4", "255.255.0.0"), address("239.1.1.1", "255.255.255.0"),
                           address("192.168.1.7", "255.255.255.0")}),
        // Up but not running still counts.
        interface("tun0", {address("10.8.0.2", "255.255.255.0")}, QNetworkInterface::Virtual, true,
                  false, false),
        interface("eth1", {address("172.16.0.1", "255.255.0.0")}, QNetworkInterface::Ethernet, false)};
    QCOMPARE(NetworkUtils::getAllLocalAddresses(interfaces),
             (QStringList{"192.168.1.7", "10.8.0.2"}));
}

void TstNetworkUtils::noInterfaceUp()
{
    const NetworkInterfaceList down{
        interface("eth0", {address("192.168.1.7", "255.255.255.0")}, QNetworkInterface::Ethernet, false)};
    QVERIFY(NetworkUtils::selectNetworkParams(down).isEmpty());
    QVERIFY(NetworkUtils::getAllLocalAddresses(down).isEmpty());
    // The candidate shares the /24 net of eth0, so nothing but the down state can make the result
    // empty.
    QVERIFY(NetworkUtils::resolveReachableAddress({"192.168.1.8"}, down).isEmpty());
}

QTEST_GUILESS_MAIN(TstNetworkUtils)
#include "tst_networkutils.moc"

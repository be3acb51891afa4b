#include <QBluetoothLocalDevice>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

#include "networktestsupport.h"

#include "shared/devicesearch/bluetoothdevicescanner.h"
#include "shared/devicesearch/devicesearcher.h"
#include "shared/devicesearch/devicetyped.h"
#include "shared/devicesearch/networkdevicescanner.h"

// Device discovery over made-up interface lists: the address ranges are
// computed only, and every probe goes to listeners on 127.0.0.x. The search
// that must find exactly its listeners walks 127.0.0.40/29, which belongs to
// this test alone (see networktestsupport.h).
class TstDeviceSearcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ranges_data();
    void ranges();
    void slicesSpreadTheAddresses();
    void deviceKinds_data();
    void deviceKinds();
    void filterLocal();
    void searchFindsTheListeners_data();
    void searchFindsTheListeners();
    void stopping();
    void scannerWithoutTargetsFinishesAtOnce();
    void bluetoothWithoutAdapterOnlyEnds();
};

namespace {

constexpr int kWait = 20000;
// A probe's time-out far above a loaded machine's delays: a loopback address
// without a listener refuses at once, so only the listeners take long.
constexpr int kProbeTimeout = 10000;

bool noBluetoothAdapter()
{
    return QBluetoothLocalDevice::allDevices().isEmpty();
}

} // namespace

void TstDeviceSearcher::ranges_data()
{
    QTest::addColumn<NetworkInterfaceList>("interfaces");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    using namespace networktest;
    QTest::newRow("/24") << NetworkInterfaceList{interface("eth0", {address("192.168.1.37", "255.255.255.0")})}
                         << 256 << "192.168.1.0" << "192.168.1.255";
    QTest::newRow("/24 with an inner zero byte")
        << NetworkInterfaceList{interface("eth0", {address("10.0.5.7", "255.255.255.0")})} << 256 << "10.0.5.0"
        << "10.0.5.255";
    QTest::newRow("/32") << NetworkInterfaceList{interface("eth0", {address("10.1.2.3", "255.255.255.255")})} << 1
                         << "10.1.2.3" << "10.1.2.3";
    QTest::newRow("/31") << NetworkInterfaceList{interface("eth0", {address("10.1.2.3", "255.255.255.254")})} << 2
                         << "10.1.2.2" << "10.1.2.3";
    QTest::newRow("/30") << NetworkInterfaceList{interface("eth0", {address("10.1.2.9", "255.255.255.252")})} << 4
                         << "10.1.2.8" << "10.1.2.11";
    QTest::newRow("/8 is cut") << NetworkInterfaceList{interface("eth0", {address("10.9.9.9", "255.0.0.0")})}
                               << DeviceSearcher::maxAddressesPerNetwork << "10.0.0.0" << "10.0.255.255";
    QTest::newRow("two networks, loopback and down left out")
        << NetworkInterfaceList{interface("eth0", {address("192.168.7.1", "255.255.255.252")}), loopbackInterface(),
                                interface("eth1", {address("10.0.0.1", "255.255.255.0")},
                                          QNetworkInterface::Ethernet, false),
                                interface("wlan0", {address("172.16.0.5", "255.255.255.254")},
                                          QNetworkInterface::Wifi)}
        << 6 << "192.168.7.0" << "172.16.0.5";
    QTest::newRow("none") << NetworkInterfaceList{loopbackInterface()} << 0 << "" << "";
}

void TstDeviceSearcher::ranges()
{
    QFETCH(NetworkInterfaceList, interfaces);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    DeviceSearcher searcher;
    searcher.setInterfaces(interfaces);
    searcher.setRangeIP();
    QCOMPARE(searcher.addresses().size(), count);
    if (count == 0)
        return;
    QCOMPARE(searcher.addresses().first().toString(), first);
    QCOMPARE(searcher.addresses().last().toString(), last);
    // Ascending within a network, one step at a time.
    for (qsizetype i = 1; i < qMin<qsizetype>(count, 256); ++i) {
        const quint32 previous = searcher.addresses().at(i - 1).toIPv4Address();
        const quint32 current = searcher.addresses().at(i).toIPv4Address();
        QVERIFY(current == previous + 1 || i == 4);
    }
}

void TstDeviceSearcher::slicesSpreadTheAddresses()
{
    DeviceSearcher searcher;
    searcher.setInterfaces({networktest::interface("eth0", {networktest::address("192.168.1.37", "255.255.255.0")})});
    searcher.setRangeIP();
    // 256 addresses over 12 scanners: 22 each, the twelfth the last 14.
    const int chunk = (256 + 11) / 12;
    QCOMPARE(chunk, 22);
    QCOMPARE(searcher.sliceAddresses(0, chunk).size(), 22);
    QCOMPARE(searcher.sliceAddresses(10 * chunk, 11 * chunk).size(), 22);
    const QList<QHostAddress> lastSlice = searcher.sliceAddresses(11 * chunk, 12 * chunk);
    QCOMPARE(lastSlice.size(), 14);
    QCOMPARE(lastSlice.first().toString(), QStringLiteral("192.168.1.242"));
    QCOMPARE(lastSlice.last().toString(), QStringLiteral("192.168.1.255"));
    QVERIFY(searcher.sliceAddresses(300, 310).isEmpty());
    QVERIFY(searcher.sliceAddresses(5, 5).isEmpty());
    QVERIFY(searcher.sliceAddresses(6, 5).isEmpty());
}

void TstDeviceSearcher::deviceKinds_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("type");
    for (int port : {5555, 8880, 4778})
        QTest::addRow("%d", port) << port << "Ккт";
    for (int port : {9100, 6001})
        QTest::addRow("%d", port) << port << "Принтер";
    for (int port : {8888, 4001})
        QTest::addRow("%d", port) << port << "Эквайринг";
    QTest::newRow("other") << 80 << "Неизвестное устройство";
}

void TstDeviceSearcher::deviceKinds()
{
    QFETCH(int, port);
    QFETCH(QString, type);
    const QJsonObject info = DeviceTyped().getInfoDevice(QHostAddress(QStringLiteral("10.0.0.9")), port);
    QCOMPARE(info, (QJsonObject{{"ip", "10.0.0.9"}, {"port", port}, {"macAddress", "48:00:44:44:66:55"},
                                {"type", type}}));
    // The searcher probes every kind's ports, in the kinds' order.
    QCOMPARE(DeviceSearcher().ports(), (QList<int>{5555, 8880, 4778, 9100, 6001, 8888, 4001}));
}

void TstDeviceSearcher::filterLocal()
{
    DeviceSearcher searcher;
    const QList<QHostAddress> addresses{QHostAddress(QStringLiteral("10.0.0.2")),
                                        QHostAddress(QStringLiteral("192.168.3.4")),
                                        QHostAddress(QStringLiteral("192.168.9.9"))};
    QCOMPARE(searcher.filterLocal(addresses).toString(), QStringLiteral("192.168.3.4"));
    QVERIFY(searcher.filterLocal({QHostAddress(QStringLiteral("10.0.0.2"))}).isNull());
    QVERIFY(searcher.filterLocal({}).isNull());
}

void TstDeviceSearcher::searchFindsTheListeners_data()
{
    QTest::addColumn<int>("scanners");
    QTest::newRow("fewer scanners than addresses") << 3;
    QTest::newRow("more scanners than addresses") << 12;
}

void TstDeviceSearcher::searchFindsTheListeners()
{
    if (!noBluetoothAdapter())
        QSKIP("a Bluetooth adapter is present: the search would also scan over the air");
    QFETCH(int, scanners);
    QTcpServer printer;
    QTcpServer terminal;
    QVERIFY2(printer.listen(QHostAddress(QStringLiteral("127.0.0.43")), 9100), qPrintable(printer.errorString()));
    QVERIFY2(terminal.listen(QHostAddress(QStringLiteral("127.0.0.45")), 4001), qPrintable(terminal.errorString()));

    DeviceSearcher searcher;
    searcher.setInterfaces({networktest::interface("test0", {networktest::address("127.0.0.41", "255.255.255.248")})});
    searcher.setPorts({9100, 4001});
    searcher.setScannerCount(scanners);
    searcher.setProbeTimeout(kProbeTimeout);
    QSignalSpy found(&searcher, &DeviceSearcher::deviceSearched);
    QSignalSpy finished(&searcher, &DeviceSearcher::finished);
    QSignalSpy started(&searcher, &DeviceSearcher::started);
    QSignalSpy startChanged(&searcher, &DeviceSearcher::isStartChanged);
    searcher.start();
    QVERIFY(searcher.isStart());
    QCOMPARE(started.size(), 1);
    QCOMPARE(startChanged.size(), 1);
    QCOMPARE(searcher.addresses().size(), 8);
    QCOMPARE(searcher.addresses().first().toString(), QStringLiteral("127.0.0.40"));
    QVERIFY(QTest::qWaitFor([&] { return finished.size() == 1; }, kWait));
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
    QVERIFY(searcher.isStart());

    QList<QJsonObject> devices;
    for (const QList<QVariant> &signal : std::as_const(found))
        devices << signal.at(0).toJsonObject();
    std::sort(devices.begin(), devices.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("ip").toString() < b.value("ip").toString();
    });
    QCOMPARE(devices, (QList<QJsonObject>{{{"ip", "127.0.0.43"}, {"port", 9100}, {"macAddress", "48:00:44:44:66:55"},
                                          {"type", "Принтер"}, {"connectionType", "ip"}},
                                         {{"ip", "127.0.0.45"}, {"port", 4001}, {"macAddress", "48:00:44:44:66:55"},
                                          {"type", "Эквайринг"}, {"connectionType", "ip"}}}));
    searcher.stop();
    QVERIFY(!searcher.isStart());
}

void TstDeviceSearcher::stopping()
{
    // Idle: nothing.
    {
        DeviceSearcher searcher;
        QSignalSpy stopped(&searcher, &DeviceSearcher::stopped);
        QSignalSpy startChanged(&searcher, &DeviceSearcher::isStartChanged);
        searcher.stop();
        QCOMPARE(stopped.size() + startChanged.size(), 0);
    }
    if (!noBluetoothAdapter())
        QSKIP("a Bluetooth adapter is present: the search would also scan over the air");
    // Started: stopped once, probes ended, addresses forgotten; a searcher
    // destroyed while probing takes its scanners with it.
    for (bool destroyInstead : {false, true}) {
        auto searcher = std::make_unique<DeviceSearcher>();
        searcher->setInterfaces({networktest::interface("test0", {networktest::address("127.0.0.1", "255.255.255.0")})});
        searcher->setPorts({9});
        searcher->setScannerCount(2);
        QSignalSpy stopped(searcher.get(), &DeviceSearcher::stopped);
        QSignalSpy startChanged(searcher.get(), &DeviceSearcher::isStartChanged);
        QSignalSpy finished(searcher.get(), &DeviceSearcher::finished);
        searcher->start();
        QList<QPointer<NetworkDeviceScanner>> scanners;
        for (NetworkDeviceScanner *scanner : searcher->findChildren<NetworkDeviceScanner *>())
            scanners << scanner;
        QCOMPARE(scanners.size(), 2);
        if (destroyInstead) {
            searcher.reset();
        } else {
            searcher->stop();
            QCOMPARE(stopped.size(), 1);
            QCOMPARE(startChanged.size(), 2);
            QVERIFY(!searcher->isStart());
            QVERIFY(searcher->addresses().isEmpty());
            searcher->stop();
            QCOMPARE(stopped.size(), 1);
        }
        QVERIFY(QTest::qWaitFor([&] { return scanners.at(0).isNull() && scanners.at(1).isNull(); }, kWait));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 0);
    }
}

void TstDeviceSearcher::scannerWithoutTargetsFinishesAtOnce()
{
    NetworkDeviceScanner scanner({}, {9100});
    QSignalSpy finished(&scanner, &NetworkDeviceScanner::finished);
    scanner.start();
    QCOMPARE(finished.size(), 1);
    // Stopping before any probe is harmless.
    scanner.stop();
}

void TstDeviceSearcher::bluetoothWithoutAdapterOnlyEnds()
{
    if (!noBluetoothAdapter())
        QSKIP("a Bluetooth adapter is present");
    BluetoothDeviceScanner scanner;
    QSignalSpy found(&scanner, &BluetoothDeviceScanner::newDevice);
    QSignalSpy finished(&scanner, &BluetoothDeviceScanner::finished);
    scanner.start();
    QVERIFY(QTest::qWaitFor([&] { return finished.size() >= 1; }, kWait));
    QTest::qWait(100);
    QCOMPARE(found.size(), 0);
    scanner.stop();
}

QTEST_MAIN(TstDeviceSearcher)
#include "tst_devicesearcher.moc"

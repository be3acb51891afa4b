/*
 * Exercises the UDP discovery beacon through real sockets: a test builds a beacon on the port that
 * init() found, giving it a server port such as 3000, and plays the other terminal itself with
 * plain QUdpSockets. Tests of sending read what a listener on the same port receives; tests of
 * receiving send datagrams through sendFrom() and read the peerDiscovered signal. Silence cannot
 * be waited for, so where nothing may be sent or reported, a known datagram follows and has to be
 * the next thing seen. The broadcast target choice is a pure function and is checked from a table
 * without sockets.
 */
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include "dbtestsupport.h"

#include "services/syncdb/websocket/websocketbeacon.h"

// Lets lists of Interface travel through QVariant, which addColumn() and QFETCH need for the
// broadcast rows. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(WebSocketBeacon::Interface)

// The discovery beacon on loopback only: every socket here sends to
// 127.0.0.1, on a free port chosen per test, and the beacon is given a
// loopback-only interface list, so nothing leaves this machine.
class TstWebSocketBeacon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Run by QtTest before each test function and again before each data row, so rows do not share
    // a port either.
    void init();

    void broadcastTargets_data();
    void broadcastTargets();
    void localIpsEndWithLoopback();
    void announcesOnceToLoopback();
    void repeatsOnItsIntervalUntilStopped();
    void ownDatagramIsNotReported();
    void samePortFromAnotherAddressIsReported();
    void malformedDatagramsDropped_data();
    void malformedDatagramsDropped();
    void unsharableBindStaysSilent();
    void stopCloses();

private:
    // Sends a datagram to the discovery port on 127.0.0.1 from a fresh socket
    // bound to `from`.
    bool sendFrom(const QHostAddress &from, const QByteArray &data);
    QList<WebSocketBeacon::Interface> loopbackOnly() const;

    // Set by init(); a test is not entered while it is still 0, because a failed check in init()
    // skips the test.
    quint16 m_port = 0;
};

namespace {

// An empty `broadcast` leaves the entry's broadcast address null, which is how an address without
// one looks to the beacon.
QNetworkAddressEntry entry(const QString &ip, const QString &broadcast)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(ip));
    if (!broadcast.isEmpty())
        e.setBroadcast(QHostAddress(broadcast));
    return e;
}

// Bind mode for a listener that holds the port together with the beacon's own socket; an
// unsharable listener would make the beacon's bind fail, as unsharableBindStaysSilent() shows.
constexpr auto kShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

} // namespace

void TstWebSocketBeacon::init()
{
    // Binding to port 0 lets the system pick a free port. The probe closes at the end of this
    // function, which releases the port for the test.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    m_port = probe.localPort();
}

QList<WebSocketBeacon::Interface> TstWebSocketBeacon::loopbackOnly() const
{
    return {{QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::IsLoopBack,
             {entry("127.0.0.1", "")}}};
}

bool TstWebSocketBeacon::sendFrom(const QHostAddress &from, const QByteArray &data)
{
    QUdpSocket socket;
    // The source address is what the beacon takes for the peer's address, so it is fixed by the
    // bind before sending. An address this machine does not have gives false, which
    // samePortFromAnotherAddressIsReported() turns into a skip.
    if (!socket.bind(from, 0))
        return false;
    // An empty datagram counts as sent (0 bytes written, size 0), while an error gives -1 and
    // fails the comparison.
    return socket.writeDatagram(data, QHostAddress(QHostAddress::LocalHost), m_port) == data.size();
}

void TstWebSocketBeacon::broadcastTargets_data()
{
    using F = QNetworkInterface::InterfaceFlag;
    QTest::addColumn<QList<WebSocketBeacon::Interface>>("interfaces");
    QTest::addColumn<QList<QHostAddress>>("targets");

    // The flags of an interface that does count. The rows below take flags away or add the
    // loopback one to show what shuts an interface out.
    const QNetworkInterface::InterfaceFlags live = F::IsUp | F::IsRunning | F::CanBroadcast;
    QTest::newRow("up, running, IPv4 with broadcast")
        << QList<WebSocketBeacon::Interface>{{live, {entry("192.168.1.20", "192.168.1.255")}}}
        << QList<QHostAddress>{QHostAddress("192.168.1.255")};
    QTest::newRow("two entries, one without broadcast, one IPv6")
        << QList<WebSocketBeacon::Interface>{{live,
                                              {entry("10.0.0.5", "10.0.0.255"), entry("10.1.0.5", ""),
                                               entry("fe80::1", "")}}}
        << QList<QHostAddress>{QHostAddress("10.0.0.255")};
    QTest::newRow("down") << QList<WebSocketBeacon::Interface>{{F::IsRunning, {entry("192.168.1.20", "192.168.1.255")}}}
                          << QList<QHostAddress>{};
    QTest::newRow("not running") << QList<WebSocketBeacon::Interface>{{F::IsUp, {entry("192.168.1.20", "192.168.1.255")}}}
                                 << QList<QHostAddress>{};
    // All flags and a broadcast address are there, so the loopback flag alone has to exclude it.
    QTest::newRow("loopback")
        << QList<WebSocketBeacon::Interface>{{live | F::IsLoopBack, {entry("127.0.0.1", "127.255.255.255")}}}
        << QList<QHostAddress>{};
    // Three interfaces, two targets: the middle one is up but not running. The lists are compared
    // in order, so targets have to follow the order of the interfaces.
    QTest::newRow("two interfaces in order")
        << QList<WebSocketBeacon::Interface>{{live, {entry("192.168.1.20", "192.168.1.255")}},
                                             {F::IsUp, {entry("172.16.0.2", "172.16.255.255")}},
                                             {live, {entry("172.17.0.2", "172.17.255.255")}}}
        << QList<QHostAddress>{QHostAddress("192.168.1.255"), QHostAddress("172.17.255.255")};
}

void TstWebSocketBeacon::broadcastTargets()
{
    QFETCH(QList<WebSocketBeacon::Interface>, interfaces);
    QFETCH(QList<QHostAddress>, targets);
    QCOMPARE(WebSocketBeacon::broadcastTargets(interfaces), targets);
}

void TstWebSocketBeacon::localIpsEndWithLoopback()
{
    WebSocketBeacon beacon(m_port, 3000);
    beacon.setInterfaces({{QNetworkInterface::IsUp, {entry("192.168.1.20", "192.168.1.255"), entry("fe80::1", "")}},
                          {QNetworkInterface::IsLoopBack, {entry("127.0.0.1", "")}}});
    // An unsharable holder keeps start() from binding, so nothing is sent.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, m_port, QAbstractSocket::DontShareAddress));
    beacon.start();
    QCOMPARE(beacon.localIps(), (QList<QString>{"192.168.1.20", "127.0.0.1", "127.0.0.1"}));
}

void TstWebSocketBeacon::announcesOnceToLoopback()
{
    // A listener on the loopback address itself takes what is sent to it.
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::LocalHost, m_port, kShared));
    WebSocketBeacon beacon(m_port, 3000);
    beacon.setInterfaces(loopbackOnly());
    beacon.start();
    QVERIFY(beacon.isListening());

    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
    const QNetworkDatagram datagram = listener.receiveDatagram();
    QCOMPARE(datagram.data(), QByteArray("NVPEER:3000"));
    // Seven characters of "NVPEER:" and four digits: no line end or terminating zero goes out with
    // them.
    QCOMPARE(datagram.data().size(), 11);
    QCOMPARE(datagram.senderAddress(), QHostAddress(QHostAddress::LocalHost));

    // Nothing more from the beacon: the next datagram is ours.
    QVERIFY(sendFrom(QHostAddress::LocalHost, "marker"));
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
    QCOMPARE(listener.receiveDatagram().data(), QByteArray("marker"));
}

// Shows that the announcement is repeated while the beacon runs and ends with stop(). The interval
// is set before start() and is short enough for three announcements to arrive quickly.
void TstWebSocketBeacon::repeatsOnItsIntervalUntilStopped()
{
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::LocalHost, m_port, kShared));
    WebSocketBeacon beacon(m_port, 3001);
    beacon.setInterfaces(loopbackOnly());
    beacon.setRepeatInterval(100);
    beacon.start();
    QVERIFY(beacon.isListening());

    // A terminal that started after the first datagram still hears one.
    int heard = 0;
    int other = 0;
    // The lambda is called anew at each try, so the counters live outside it and add up. Anything
    // but the exact announcement goes to `other`, which has to stay 0.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (listener.hasPendingDatagrams())
                (listener.receiveDatagram().data() == "NVPEER:3001" ? heard : other) += 1;
            return heard >= 3;
        }(),
        10000);
    QCOMPARE(other, 0);

    // Stopped, it says nothing more: the next datagram is ours.
    beacon.stop();
    // Announcements sent before stop() may still be queued and are thrown away first. The 300 ms
    // that follow are three intervals, so a timer still running would put a datagram ahead of the
    // marker.
    while (listener.hasPendingDatagrams())
        listener.receiveDatagram();
    QTest::qWait(300);
    QVERIFY(sendFrom(QHostAddress::LocalHost, "marker"));
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
    QCOMPARE(listener.receiveDatagram().data(), QByteArray("marker"));
}

// A datagram is the beacon's own only if both address and port match. If the 3000 one were
// reported, it would come first and fail the port check below.
void TstWebSocketBeacon::ownDatagramIsNotReported()
{
    WebSocketBeacon beacon(m_port, 3000);
    beacon.setInterfaces(loopbackOnly());
    QSignalSpy discovered(&beacon, &WebSocketBeacon::peerDiscovered);
    beacon.start();
    QVERIFY(beacon.isListening());

    // Its own port from its own address again, then a second instance on
    // this machine whose server moved to 3001.
    QVERIFY(sendFrom(QHostAddress::LocalHost, "NVPEER:3000"));
    QVERIFY(sendFrom(QHostAddress::LocalHost, "NVPEER:3001"));
    QTRY_COMPARE_WITH_TIMEOUT(discovered.size(), 1, 10000);
    QCOMPARE(discovered.first().at(0).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(discovered.first().at(1).value<ushort>(), ushort(3001));
}

void TstWebSocketBeacon::samePortFromAnotherAddressIsReported()
{
    WebSocketBeacon beacon(m_port, 3000);
    beacon.setInterfaces(loopbackOnly());
    QSignalSpy discovered(&beacon, &WebSocketBeacon::peerDiscovered);
    beacon.start();

    // Another address of the loopback network stands in for another machine.
    if (!sendFrom(QHostAddress("127.0.0.2"), "NVPEER:3000"))
        QSKIP("no second loopback address here");
    QTRY_COMPARE_WITH_TIMEOUT(discovered.size(), 1, 10000);
    QCOMPARE(discovered.first().at(0).toString(), QStringLiteral("127.0.0.2"));
    QCOMPARE(discovered.first().at(1).value<ushort>(), ushort(3000));
}

void TstWebSocketBeacon::malformedDatagramsDropped_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("port 0") << QByteArray("NVPEER:0");
    QTest::newRow("not a number") << QByteArray("NVPEER:abc");
    // One past the largest port; cut to 16 bits it would become 0.
    QTest::newRow("above 65535") << QByteArray("NVPEER:65536");
    // Cut to 32 bits this would be 2704, a valid port, so the range has to be checked before any
    // narrowing.
    QTest::newRow("far above") << QByteArray("NVPEER:4294970000");
    QTest::newRow("negative") << QByteArray("NVPEER:-1");
    QTest::newRow("trailing text") << QByteArray("NVPEER:3001x");
    QTest::newRow("no port") << QByteArray("NVPEER:");
    QTest::newRow("no prefix") << QByteArray("3001");
    QTest::newRow("prefix in other case") << QByteArray("nvpeer:3001");
    // A datagram without data still arrives as one and has to be read off before the valid one
    // behind it.
    QTest::newRow("empty") << QByteArray();
}

void TstWebSocketBeacon::malformedDatagramsDropped()
{
    QFETCH(QByteArray, datagram);
    WebSocketBeacon beacon(m_port, 3000);
    beacon.setInterfaces(loopbackOnly());
    QSignalSpy discovered(&beacon, &WebSocketBeacon::peerDiscovered);
    beacon.start();

    QVERIFY(sendFrom(QHostAddress::LocalHost, datagram));
    // Sent behind the bad datagram, so one signal with this port means the bad one was read and
    // dropped. 65535 also shows that the largest port is accepted.
    QVERIFY(sendFrom(QHostAddress::LocalHost, "NVPEER:65535"));
    QTRY_VERIFY_WITH_TIMEOUT(!discovered.isEmpty(), 10000);
    QCOMPARE(discovered.size(), 1);
    QCOMPARE(discovered.first().at(1).value<ushort>(), ushort(65535));
}

void TstWebSocketBeacon::unsharableBindStaysSilent()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, m_port, QAbstractSocket::DontShareAddress));

    // Has to exist before start(), because the failed bind is logged during that call.
    dbtest::LogCapture log;
    WebSocketBeacon beacon(m_port, 3000);
    beacon.setInterfaces(loopbackOnly());
    beacon.start();
    QVERIFY(!beacon.isListening());
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching("[SYNCDB] op=start status=error");
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text,
             QStringLiteral("[SYNCDB] op=start status=error reason=udp-bind-failed port=%1").arg(m_port));
    QCOMPARE(records.first().level, 2);

    // Nothing was announced: the holder's first datagram is ours.
    QVERIFY(sendFrom(QHostAddress::LocalHost, "marker"));
    QTRY_VERIFY_WITH_TIMEOUT(holder.hasPendingDatagrams(), 10000);
    QCOMPARE(holder.receiveDatagram().data(), QByteArray("marker"));
}

// Checks that stop() can be called twice and really releases the socket: an unsharable bind of the
// same port would fail if the beacon still held it.
void TstWebSocketBeacon::stopCloses()
{
    WebSocketBeacon beacon(m_port, 3000);
    beacon.setInterfaces(loopbackOnly());
    beacon.start();
    QVERIFY(beacon.isListening());
    beacon.stop();
    QVERIFY(!beacon.isListening());
    beacon.stop();

    // The port is free again for an unsharable bind.
    QCoreApplication::processEvents();
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, m_port, QAbstractSocket::DontShareAddress));
}

QTEST_GUILESS_MAIN(TstWebSocketBeacon)
#include "tst_websocketbeacon.moc"

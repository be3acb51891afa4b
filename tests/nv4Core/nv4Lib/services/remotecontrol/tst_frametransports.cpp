#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "remotecontrolsupport.h"
#include "services/remotecontrol/udpconnectionstrategy.h"
#include "services/remotecontrol/wsconnectionstrategy.h"

namespace {
// Sending runs on the transport's pool and crosses the loopback: bounds for
// a slow (sanitised, loaded) machine.
constexpr int kWait = 30000;

QByteArray framePicture(int size, char seed)
{
    QByteArray picture(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        picture[i] = char(seed + i % 251);
    return picture;
}

std::unique_ptr<UdpConnectionStrategy> openUdp(rctest::UdpRelay &relay, const QString &code)
{
    auto transport = std::make_unique<UdpConnectionStrategy>();
    transport->configure(QStringLiteral("http://127.0.0.1:9"), relay.port(), QStringLiteral("token"), QString(), code);
    return transport;
}
} // namespace

class TstFrameTransports : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cutsPicturesIntoChunks_data();
    void cutsPicturesIntoChunks();
    void udpRegistersSendsNumberedFramesAndFinishes();
    void udpDropsPicturesWhileOneIsGoingOut();
    void udpTakesPictureOfferedOnImageSent();
    void udpViewerNotices();
    void udpWithoutCodeSendsNoFinish();
    void udpDestroyedMidSendStopsItsTask();
    void wsSendsPicturesOnceConnected();
    void wsReportsErrorsAndDisconnection();
    void wsWithoutRelayUrlOpensNothing();
};

void TstFrameTransports::cutsPicturesIntoChunks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("datagrams");
    QTest::newRow("2500") << 2500 << QList<int>{1216, 1216, 116};
    QTest::newRow("1200") << 1200 << QList<int>{1216};
    QTest::newRow("1201") << 1201 << QList<int>{1216, 17};
    QTest::newRow("empty") << 0 << QList<int>{16};
}

void TstFrameTransports::cutsPicturesIntoChunks()
{
    QFETCH(int, size);
    QFETCH(QList<int>, datagrams);
    const QByteArray picture = framePicture(size, 'a');
    const QList<QByteArray> chunks = UdpConnectionStrategy::chunks(picture, 0x01020304, 0xA0B0C0D0);
    QCOMPARE(chunks.size(), datagrams.size());
    QByteArray joined;
    for (int i = 0; i < chunks.size(); ++i) {
        rctest::Chunk c;
        QVERIFY(rctest::parseChunk(chunks[i], &c));
        QCOMPARE(c.size, datagrams[i]);
        QCOMPARE(c.frame, 0x01020304u);
        QCOMPARE(c.index, quint16(i));
        QCOMPARE(c.count, quint16(datagrams.size()));
        QCOMPARE(c.seconds, 0xA0B0C0D0u);
        joined += c.payload;
    }
    QCOMPARE(chunks.first().left(8), QByteArray::fromHex("494d473001020304"));
    QCOMPARE(joined, picture);
}

void TstFrameTransports::udpRegistersSendsNumberedFramesAndFinishes()
{
    rctest::UdpRelay relay;
    auto transport = openUdp(relay, QStringLiteral("Комната-7"));
    QSignalSpy connected(transport.get(), &IConnectionStrategy::connected);
    QSignalSpy sent(transport.get(), &IConnectionStrategy::imageSent);
    QVERIFY(!transport->isConnected());
    transport->initialize();
    QCOMPARE(connected.size(), 1);
    QVERIFY(transport->isConnected());
    const QByteArray code = QStringLiteral("Комната-7").toUtf8();
    QTRY_COMPARE_WITH_TIMEOUT(relay.others.size(), 1, kWait);
    QCOMPARE(relay.others.first(), "SREG\n" + code + "\n");
    QCOMPARE(relay.others.first().size(), code.size() + 6);
    transport->initialize();
    QCOMPARE(connected.size(), 1);

    const QList<QByteArray> pictures{framePicture(2500, 'x'), QByteArray(), framePicture(1200, 'y')};
    for (const QByteArray &picture : pictures) {
        const qsizetype before = sent.size();
        transport->sendImage(picture);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), before + 1, kWait);
    }
    QTRY_COMPARE_WITH_TIMEOUT(relay.chunks.size(), 5, kWait);
    const auto joined = relay.pictures();
    QCOMPARE(joined.keys(), (QList<quint32>{1, 2, 3}));
    QCOMPARE(joined.value(1), pictures[0]);
    QCOMPARE(joined.value(2), QByteArray());
    QCOMPARE(joined.value(3), pictures[2]);
    QCOMPARE(relay.chunks[0].seconds, relay.chunks[2].seconds);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(qAbs(qint64(relay.chunks[0].seconds) - now) < 60);

    transport->cleanup();
    QVERIFY(!transport->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(relay.others.size(), 2, kWait);
    QCOMPARE(relay.others.last(), "SFINISH\n" + code + "\n");
    QCOMPARE(relay.others.last().size(), code.size() + 9);
    // Closed: a picture offered now goes nowhere.
    transport->sendImage(framePicture(10, 'z'));
    QTest::qWait(50);
    QCOMPARE(relay.chunks.size(), 5);
}

void TstFrameTransports::udpDropsPicturesWhileOneIsGoingOut()
{
    rctest::UdpRelay relay;
    relay.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 * 1024 * 1024);
    auto transport = openUdp(relay, QStringLiteral("R1"));
    QSignalSpy sent(transport.get(), &IConnectionStrategy::imageSent);
    transport->initialize();
    const QByteArray big = framePicture(2 * 1024 * 1024, 'b');
    transport->sendImage(big);
    transport->sendImage(framePicture(100, 'd'));
    QVERIFY(sent.wait(30000));
    QTest::qWait(50);
    QCOMPARE(sent.size(), 1);
    transport->sendImage(framePicture(100, 'e'));
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(relay.pictures().contains(2), kWait);
    QSet<quint32> frames;
    for (const rctest::Chunk &c : relay.chunks)
        frames.insert(c.frame);
    QCOMPARE(frames, (QSet<quint32>{1, 2}));
    QCOMPARE(relay.chunks.first().count, quint16((big.size() + 1199) / 1200));
    QCOMPARE(relay.pictures().value(2), framePicture(100, 'e'));
}

void TstFrameTransports::udpTakesPictureOfferedOnImageSent()
{
    rctest::UdpRelay relay;
    auto transport = openUdp(relay, QStringLiteral("R1"));
    transport->initialize();
    // The task that reports a picture waits in imageSent() until the next
    // picture has been offered: the transport is ready for it by then.
    QObject receiver;
    int offered = 1;
    int reported = 0;
    connect(
        transport.get(), &IConnectionStrategy::imageSent, &receiver,
        [&] {
            ++reported;
            if (offered < 5)
                transport->sendImage(framePicture(1500, char('a' + offered++)));
        },
        Qt::BlockingQueuedConnection);
    transport->sendImage(framePicture(1500, 'a'));
    QTRY_COMPARE_WITH_TIMEOUT(reported, 5, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(relay.pictures().size(), 5, kWait);
    const auto pictures = relay.pictures();
    QCOMPARE(pictures.keys(), (QList<quint32>{1, 2, 3, 4, 5}));
    for (quint32 frame = 1; frame <= 5; ++frame)
        QCOMPARE(pictures.value(frame), framePicture(1500, char('a' + frame - 1)));
}

void TstFrameTransports::udpViewerNotices()
{
    rctest::UdpRelay relay;
    auto transport = openUdp(relay, QStringLiteral("R1"));
    QSignalSpy viewers(transport.get(), &IConnectionStrategy::firstReceiverConnected);
    transport->initialize();
    QTRY_COMPARE_WITH_TIMEOUT(relay.others.size(), 1, kWait);
    relay.answer("PLAY\n");
    QVERIFY(viewers.wait(kWait));
    relay.answer("PLAY");
    relay.answer("HELLO\n");
    relay.answer("PLAY\nmore bytes");
    QTRY_COMPARE_WITH_TIMEOUT(viewers.size(), 2, kWait);
    // Only the relay's own address and port speak for the relay.
    QUdpSocket stranger;
    stranger.writeDatagram("PLAY\n", QHostAddress::LocalHost, relay.peerPort);
    relay.answer("PLAY\n");
    QTRY_COMPARE_WITH_TIMEOUT(viewers.size(), 3, kWait);
    QTest::qWait(50);
    QCOMPARE(viewers.size(), 3);
}

void TstFrameTransports::udpWithoutCodeSendsNoFinish()
{
    rctest::UdpRelay relay;
    auto transport = openUdp(relay, QString());
    transport->initialize();
    QTRY_COMPARE_WITH_TIMEOUT(relay.others.size(), 1, kWait);
    QCOMPARE(relay.others.first(), QByteArray("SREG\n\n"));
    transport->cleanup();
    QVERIFY(!transport->isConnected());
    QTest::qWait(50);
    QCOMPARE(relay.others.size(), 1);
}

void TstFrameTransports::udpDestroyedMidSendStopsItsTask()
{
    rctest::UdpRelay relay;
    auto transport = openUdp(relay, QStringLiteral("R1"));
    QObject receiver;
    int written = 0;
    connect(transport.get(), &IConnectionStrategy::imageSent, &receiver, [&] { ++written; });
    transport->initialize();
    transport->sendImage(framePicture(2 * 1024 * 1024, 'c'));
    QTRY_VERIFY_WITH_TIMEOUT(relay.chunks.size() >= 20, kWait);
    transport.reset();
    QCoreApplication::processEvents();
    QTest::qWait(30);
    const qsizetype afterDelete = relay.chunks.size();
    QTest::qWait(100);
    QCOMPARE(relay.chunks.size(), afterDelete);
    QVERIFY(afterDelete < 1748);
    QCOMPARE(written, 0);
    // No goodbye without cleanup().
    QCOMPARE(relay.others.size(), 1);
}

void TstFrameTransports::wsSendsPicturesOnceConnected()
{
    rctest::WsRelay relay;
    WsConnectionStrategy transport;
    QSignalSpy connected(&transport, &IConnectionStrategy::connected);
    QSignalSpy sent(&transport, &IConnectionStrategy::imageSent);
    transport.configure(QStringLiteral("http://127.0.0.1:1"), 5000, QStringLiteral("tok-1"),
                        relay.url(QStringLiteral("/video")), QStringLiteral("R1"));
    transport.initialize();
    transport.sendImage("early");
    QCOMPARE(sent.size(), 0);
    QVERIFY(connected.wait(kWait));
    QVERIFY(transport.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(relay.peer(QStringLiteral("/video/sender")), kWait);
    const auto peer = relay.peer(QStringLiteral("/video/sender"));
    QCOMPARE(peer->authorization, QByteArray("Bearer tok-1"));
    const QByteArray picture = framePicture(70000, 'p');
    transport.sendImage(picture);
    QCOMPARE(sent.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(peer->binary.size(), 1, kWait);
    QCOMPARE(peer->binary.first(), picture);
    QSignalSpy disconnected(&transport, &IConnectionStrategy::disconnected);
    transport.cleanup();
    QVERIFY(!transport.isConnected());
    // Reported at once or when the relay answers the closing handshake.
    QTRY_VERIFY_WITH_TIMEOUT(!disconnected.isEmpty(), kWait);
    transport.sendImage(picture);
    QCOMPARE(sent.size(), 1);
}

void TstFrameTransports::wsReportsErrorsAndDisconnection()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    WsConnectionStrategy transport;
    QSignalSpy errors(&transport, &IConnectionStrategy::errorOccurred);
    transport.configure(QStringLiteral("http://127.0.0.1:1"), 5000, QStringLiteral("tok"),
                        QStringLiteral("ws://127.0.0.1:%1/video").arg(closedPort), QString());
    transport.initialize();
    QVERIFY(errors.wait(kWait));
    QVERIFY(!errors.first().first().toString().isEmpty());
    QVERIFY(!transport.isConnected());

    // The relay going away is a disconnection.
    auto relay = std::make_unique<rctest::WsRelay>();
    WsConnectionStrategy second;
    QSignalSpy connected(&second, &IConnectionStrategy::connected);
    QSignalSpy disconnected(&second, &IConnectionStrategy::disconnected);
    second.configure(QStringLiteral("http://127.0.0.1:1"), 5000, QStringLiteral("tok"),
                     relay->url(QStringLiteral("/video")), QString());
    second.initialize();
    QVERIFY(connected.wait(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(relay->peer(QStringLiteral("/video/sender")), kWait);
    relay->peer(QStringLiteral("/video/sender"))->socket->close();
    QVERIFY(disconnected.wait(kWait));
    QVERIFY(!second.isConnected());
}

void TstFrameTransports::wsWithoutRelayUrlOpensNothing()
{
    rctest::WsRelay relay;
    WsConnectionStrategy transport;
    QSignalSpy connected(&transport, &IConnectionStrategy::connected);
    QSignalSpy errors(&transport, &IConnectionStrategy::errorOccurred);
    transport.configure(QString(), 5000, QStringLiteral("tok"), relay.url(QStringLiteral("/video")), QString());
    transport.initialize();
    QTest::qWait(200);
    QVERIFY(connected.isEmpty());
    QVERIFY(errors.isEmpty());
    QVERIFY(relay.peers.isEmpty());
}

QTEST_MAIN(TstFrameTransports)
#include "tst_frametransports.moc"

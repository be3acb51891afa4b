#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "logtestsupport.h"
#include "remotecontrolsupport.h"

#include "appcore/appenv.h"
#include "services/remotecontrol/fpsrater.h"
#include "services/remotecontrol/iconnectionstrategy.h"
#include "services/remotecontrol/remotecontrolservice.h"

namespace {
const QByteArray kDefaultBearer = "Bearer " + RemoteControlConfig::defaultToken().toUtf8();

void useRelay(AppEnv &env, const rctest::Relay &relay, const QString &type = QStringLiteral("udp"),
              bool enabled = true)
{
    RemoteControlConfig config;
    config.host = relay.host();
    config.udp_port = relay.udp.port();
    config.type_connection = type;
    config.enabled = enabled;
    env.remoteControlConfig.set(config);
}

QStringList statusNames(const QSignalSpy &spy)
{
    QStringList names;
    for (const auto &args : spy)
        names << args.first().toString();
    return names;
}

QJsonObject rcMessage(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The frame numbers of the chunks that reached the relay are 1, 2, 3...
// without gaps, and the chunks of one frame agree on their count and time.
bool framesAreOrderly(const QList<rctest::Chunk> &chunks)
{
    QMap<quint32, QPair<quint16, quint32>> seen;
    for (const rctest::Chunk &c : chunks) {
        const auto it = seen.constFind(c.frame);
        if (it == seen.cend())
            seen.insert(c.frame, {c.count, c.seconds});
        else if (it.value() != qMakePair(c.count, c.seconds))
            return false;
    }
    const QList<quint32> frames = seen.keys();
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i] != quint32(i + 1))
            return false;
    return !frames.isEmpty();
}
} // namespace

class TstRemoteControlService : public QObject
{
    Q_OBJECT
public:
    static void initMain() { rctest::useOffscreenSoftwareQuick(); }

private Q_SLOTS:
    void udpSessionStreamsTheWindowAndTakesInput();
    void websocketSessionSendsFramesAsMessages();
    void smallWindowKeepsItsSize();
    void otherConnectionTypesSendNoFrames_data();
    void otherConnectionTypesSendNoFrames();
    void failedRoomRequests_data();
    void failedRoomRequests();
    void disabledServiceAsksForNoRoom();
    void eventSocketErrorStopsThePacer();
    void windowFoundWhenLoadedLater();
    void stopWithoutSessionAndNothingWithoutWindow();
    void destroyedDuringBigSend();
};

void TstRemoteControlService::udpSessionStreamsTheWindowAndTakesInput()
{
    logtest::LogRecords records;
    rctest::Relay relay;
    rctest::Scene scene(1920, 1080);
    QVERIFY(scene.window);
    AppEnv env;
    useRelay(env, relay);
    RemoteControlService service(&env);
    service.setQmlEngine(&scene.engine);
    QCOMPARE(service.window(), scene.window);
    QSignalSpy statuses(&service, &RemoteControlService::changeStatus);
    QSignalSpy connectedChanges(&service, &RemoteControlService::isConnectedChanged);
    QSignalSpy moves(&service, &RemoteControlService::remoteMouseMove);

    service.start();
    QTRY_COMPARE_WITH_TIMEOUT(statusNames(statuses).size(), 4, 10000);
    QCOMPARE(statusNames(statuses),
             (QStringList{"start", "video_connected", "wait_connect_receiver", "event_connected"}));
    QCOMPARE(statuses.at(2).at(1).toString(), relay.code);
    QVERIFY(service.isConnected());
    QCOMPARE(connectedChanges.size(), 1);

    const auto rooms = relay.http.requestsTo("POST", "/rooms");
    QCOMPARE(rooms.size(), 1);
    QCOMPARE(rooms.first().body, QByteArray(R"({"type_connection":"udp"})"));
    QCOMPARE(rooms.first().header("Authorization"), kDefaultBearer);
    QCOMPARE(rooms.first().header("Content-Type"), QByteArray("application/json"));
    const auto events = relay.ws.peer(QStringLiteral("/events/sender"));
    QVERIFY(events);
    QCOMPARE(events->authorization, kDefaultBearer);

    // Frames: registration first, then numbered chunks of JPEG pictures.
    QTRY_VERIFY_WITH_TIMEOUT(relay.udp.pictures().size() >= 3, 15000);
    QCOMPARE(relay.udp.others.first(), "SREG\n" + relay.code.toUtf8() + "\n");
    QVERIFY(framesAreOrderly(relay.udp.chunks));
    const auto pictures = relay.udp.pictures();
    for (const QByteArray &jpeg : pictures) {
        const QImage image = QImage::fromData(jpeg, "JPG");
        QCOMPARE(image.width(), 1280);
        QCOMPARE(image.height(), 720);
        QVERIFY(rctest::showsSceneHalves(image));
    }

    // Input from the operator.
    QVERIFY(relay.ws.send(QStringLiteral("/events/sender"), rcMessage(R"({"type":1002,"key":65,"text":"a"})")));
    QTRY_COMPARE(scene.window->property("typed").toString(), QStringLiteral("a"));
    QVERIFY(relay.ws.send(QStringLiteral("/events/sender"),
                          rcMessage(R"({"type":1001,"button":1,"buttons":1,"x":32767,"y":32767})")));
    QTRY_COMPARE(scene.window->property("clicks").toInt(), 1);
    QVERIFY(qAbs(scene.window->property("clickX").toReal() - 960) < 1);
    QVERIFY(relay.ws.send(QStringLiteral("/events/sender"), rcMessage(R"({"type":5,"x":32767.5,"y":0})")));
    QTRY_COMPARE(moves.size(), 1);
    QCOMPARE(moves.first().first().toPoint(), QPoint(960, 0));

    // Relay notices: 1501 means nothing in a UDP room.
    statuses.clear();
    for (int type : {1501, 1502, 1504, 1505})
        relay.ws.send(QStringLiteral("/events/sender"), QJsonObject{{"type", type}});
    QTRY_COMPARE(statusNames(statuses), (QStringList{"event_receiver_connected", "event_receiver_disconnected"}));

    // The first viewer is reported once per room.
    relay.udp.answer("PLAY\n");
    QTRY_COMPARE(statusNames(statuses).count("video_receiver_connected"), 1);
    relay.udp.answer("PLAY\n");
    relay.udp.answer("PLAY");
    QTest::qWait(100);
    QCOMPARE(statusNames(statuses).count("video_receiver_connected"), 1);

    // Local mouse moves go to the operator.
    scene.window->installEventFilter(service.eventFilter());
    QTest::mouseMove(scene.window, QPoint(960, 540));
    QTRY_VERIFY([&] {
        for (const QByteArray &m : events->binary) {
            const QJsonObject o = QJsonDocument::fromJson(m).object();
            if (o.value("type").toInt() == 5 && o.value("x").toInt() == 32767 && o.value("y").toInt() == 32767)
                return true;
        }
        return false;
    }());
    scene.window->removeEventFilter(service.eventFilter());

    // A new room: the transport is replaced and the viewer reported again.
    statuses.clear();
    const QByteArray firstSocketPeer = QByteArray::number(relay.udp.peerPort);
    relay.code = QStringLiteral("R-2");
    service.start();
    QTRY_VERIFY(statusNames(statuses).contains("wait_connect_receiver"));
    QTRY_VERIFY(relay.udp.others.contains("SFINISH\nR-4711\n"));
    QTRY_VERIFY(relay.udp.others.contains("SREG\nR-2\n"));
    QVERIFY(QByteArray::number(relay.udp.peerPort) != firstSocketPeer);
    relay.udp.answer("PLAY\n");
    QTRY_COMPARE(statusNames(statuses).count("video_receiver_connected"), 1);

    statuses.clear();
    service.stop();
    QCOMPARE(statusNames(statuses).value(0), QStringLiteral("stop"));
    QVERIFY(!service.pacer()->isActive());
    QVERIFY(!service.connection());
    QTRY_VERIFY(relay.udp.others.contains("SFINISH\nR-2\n"));
    QTRY_VERIFY(statusNames(statuses).contains("event_disconnected"));
    QVERIFY(!service.isConnected());

    for (const QString &record : records.take()) {
        QVERIFY2(!record.contains(RemoteControlConfig::defaultToken()), qPrintable(record));
        QVERIFY2(!record.contains(QStringLiteral("Bearer")), qPrintable(record));
    }
}

void TstRemoteControlService::websocketSessionSendsFramesAsMessages()
{
    rctest::Relay relay;
    rctest::Scene scene(640, 360);
    QVERIFY(scene.window);
    AppEnv env;
    useRelay(env, relay, QStringLiteral("websocket"));
    RemoteControlService service(&env);
    service.setQmlEngine(&scene.engine);
    QSignalSpy statuses(&service, &RemoteControlService::changeStatus);
    service.start();
    QTRY_VERIFY_WITH_TIMEOUT(statusNames(statuses).contains("video_connected")
                                 && statusNames(statuses).contains("event_connected"), 10000);
    QCOMPARE(statusNames(statuses).mid(0, 2), (QStringList{"start", "wait_connect_receiver"}));
    QCOMPARE(relay.http.requestsTo("POST", "/rooms").first().body, QByteArray(R"({"type_connection":"websocket"})"));
    const auto video = relay.ws.peer(QStringLiteral("/video/sender"));
    QVERIFY(video);
    QCOMPARE(video->authorization, kDefaultBearer);
    QTRY_VERIFY_WITH_TIMEOUT(video->binary.size() >= 3, 10000);
    const QImage image = QImage::fromData(video->binary.first(), "JPG");
    QCOMPARE(image.size(), QSize(640, 360));
    QVERIFY(rctest::showsSceneHalves(image));
    QVERIFY(relay.udp.datagrams.isEmpty());

    statuses.clear();
    for (int type : {1501, 1502, 1503, 1504, 1505})
        relay.ws.send(QStringLiteral("/events/sender"), QJsonObject{{"type", type}});
    QTRY_COMPARE(statusNames(statuses),
                 (QStringList{"video_receiver_connected", "video_receiver_disconnected", "video_receiver_disconnected",
                              "event_receiver_connected", "event_receiver_disconnected"}));

    // The relay dropping the video socket is reported; the pacer goes on.
    statuses.clear();
    video->socket->close();
    QTRY_VERIFY(statusNames(statuses).contains("video_disconnected"));
    QVERIFY(service.pacer()->isActive());
    service.stop();
    QVERIFY(!service.pacer()->isActive());
}

void TstRemoteControlService::smallWindowKeepsItsSize()
{
    rctest::Relay relay;
    rctest::Scene scene(1024, 600);
    QVERIFY(scene.window);
    AppEnv env;
    useRelay(env, relay);
    RemoteControlService service(&env);
    service.setQmlEngine(&scene.engine);
    service.start();
    QTRY_VERIFY_WITH_TIMEOUT(!relay.udp.pictures().isEmpty(), 15000);
    const QImage image = QImage::fromData(relay.udp.pictures().first(), "JPG");
    QCOMPARE(image.size(), QSize(1024, 600));
    QVERIFY(rctest::showsSceneHalves(image));
    service.stop();
}

void TstRemoteControlService::otherConnectionTypesSendNoFrames_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("UDP") << QStringLiteral("UDP");
    QTest::newRow("tcp") << QStringLiteral("tcp");
}

void TstRemoteControlService::otherConnectionTypesSendNoFrames()
{
    QFETCH(QString, type);
    rctest::Relay relay;
    rctest::Scene scene(320, 200);
    QVERIFY(scene.window);
    AppEnv env;
    useRelay(env, relay, type);
    RemoteControlService service(&env);
    service.setQmlEngine(&scene.engine);
    QSignalSpy statuses(&service, &RemoteControlService::changeStatus);
    service.start();
    QTRY_VERIFY_WITH_TIMEOUT(statusNames(statuses).contains("event_connected"), 10000);
    QCOMPARE(statusNames(statuses), (QStringList{"start", "wait_connect_receiver", "event_connected"}));
    QVERIFY(!service.connection());
    QTest::qWait(200);
    QVERIFY(relay.udp.datagrams.isEmpty());
    QVERIFY(!relay.ws.peer(QStringLiteral("/video/sender")));
    QVERIFY(!service.pacer()->isActive());
}

void TstRemoteControlService::failedRoomRequests_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("httpError");
    QTest::newRow("500") << 0 << QStringLiteral("InternalServerError");
    QTest::newRow("no answer") << 1 << QStringLiteral("OperationCanceledError");
    QTest::newRow("oversized") << 2 << QStringLiteral("ProtocolFailure");
    // The relay's certificate is checked against the system's authorities.
    QTest::newRow("untrusted TLS") << 3 << QStringLiteral("SslHandshakeFailedError");
}

void TstRemoteControlService::failedRoomRequests()
{
    QFETCH(int, mode);
    QFETCH(QString, httpError);
    logtest::LogRecords records;
    rctest::Relay relay(mode == 3 ? httptest::HttpServer::Tls : httptest::HttpServer::Plain);
    if (mode == 0)
        relay.http.route("POST", "/rooms", httptest::Reply::raw(500, "relay is down"));
    else if (mode == 1)
        relay.http.route("POST", "/rooms", httptest::Reply::withMode(httptest::Reply::Mode::NoReply));
    else if (mode == 2)
        relay.http.route("POST", "/rooms", httptest::Reply::raw(200, QByteArray(200000, ' ')));
    AppEnv env;
    useRelay(env, relay);
    RemoteControlService service(&env);
    service.setRoomTimeoutMs(300);
    QSignalSpy statuses(&service, &RemoteControlService::changeStatus);
    service.start();
    QTRY_VERIFY_WITH_TIMEOUT(statuses.size() >= 2, 10000);
    QCOMPARE(statusNames(statuses), (QStringList{"start", "error_start"}));
    const QString text = statuses.at(1).at(1).toString();
    QVERIFY(!text.isEmpty());
    if (mode == 0)
        QVERIFY2(text.contains(QStringLiteral("server replied")), qPrintable(text));
    if (mode == 2)
        QCOMPARE(text, QStringLiteral("Слишком большой ответ сервера удалённого управления"));
    if (mode == 3)
        QVERIFY(relay.http.requests.isEmpty()); // nor the token with it
    QTest::qWait(100);
    QCOMPARE(statuses.size(), 2);
    QVERIFY(relay.ws.peers.isEmpty());
    QVERIFY(!service.connection());
    QStringList expected{QStringLiteral("[REMOTECONTROL] op=start status=begin"),
                         QStringLiteral("[REMOTECONTROL] op=start status=error http-error=%1 msg=\"%2\"")
                             .arg(httpError, text)};
    QCOMPARE(records.take().filter(QStringLiteral("[REMOTECONTROL]")), expected);
}

void TstRemoteControlService::disabledServiceAsksForNoRoom()
{
    rctest::Relay relay;
    AppEnv env;
    useRelay(env, relay, QStringLiteral("udp"), false);
    RemoteControlService service(&env);
    QSignalSpy statuses(&service, &RemoteControlService::changeStatus);
    service.start();
    QCOMPARE(statusNames(statuses), (QStringList{"start", "error_start"}));
    QCOMPARE(statuses.at(1).at(1).toString(), QStringLiteral("Удалённое управление отключено"));
    QTest::qWait(100);
    QVERIFY(relay.http.requests.isEmpty());

    // The record is read afresh at each start.
    useRelay(env, relay);
    service.start();
    QTRY_COMPARE_WITH_TIMEOUT(relay.http.requests.size(), 1, 10000);
    service.stop();
}

void TstRemoteControlService::eventSocketErrorStopsThePacer()
{
    logtest::LogRecords records;
    rctest::Relay relay;
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    relay.http.route("POST", "/rooms",
                     httptest::Reply::json(200, QJsonObject{{"ws_events", QStringLiteral("ws://127.0.0.1:%1").arg(closedPort)},
                                                            {"ws_video", QString()},
                                                            {"code", "R-9"}}));
    AppEnv env;
    useRelay(env, relay);
    RemoteControlService service(&env);
    QSignalSpy statuses(&service, &RemoteControlService::changeStatus);
    service.start();
    QTRY_VERIFY_WITH_TIMEOUT(statusNames(statuses).contains("wait_connect_receiver"), 10000);
    QVERIFY(statusNames(statuses).contains("video_connected"));
    QStringList seen;
    // Collected, since the condition is read once more after it held.
    QTRY_VERIFY_WITH_TIMEOUT((seen += records.take()).contains(
                                 "[REMOTECONTROL] op=eventSocket status=error socket-error=ConnectionRefusedError"),
                             10000);
    QVERIFY(!service.pacer()->isActive());
    QVERIFY(!service.isConnected());
    QVERIFY(!statusNames(statuses).contains("event_connected"));
}

void TstRemoteControlService::windowFoundWhenLoadedLater()
{
    rctest::Scene scene(300, 200, false);
    AppEnv env;
    RemoteControlService service(&env);
    service.setQmlEngine(&scene.engine);
    QVERIFY(!service.window());
    scene.load();
    QVERIFY(scene.window);
    QCOMPARE(service.window(), scene.window);
    QCOMPARE(service.eventFilter()->window(), scene.window);
}

void TstRemoteControlService::stopWithoutSessionAndNothingWithoutWindow()
{
    AppEnv env;
    RemoteControlService service(&env);
    QSignalSpy statuses(&service, &RemoteControlService::changeStatus);
    QSignalSpy errors(&service, &IService::error);
    service.run();
    service.stop();
    QCOMPARE(statusNames(statuses), QStringList{"stop"});
    QVERIFY(!service.pacer()->isActive());

    // No window: frames are not captured and input is not posted.
    rctest::Relay relay;
    useRelay(env, relay);
    QSignalSpy moves(&service, &RemoteControlService::remoteMouseMove);
    statuses.clear();
    service.start();
    QTRY_VERIFY_WITH_TIMEOUT(statusNames(statuses).contains("event_connected"), 10000);
    relay.ws.send(QStringLiteral("/events/sender"), rcMessage(R"({"type":5,"x":100,"y":100})"));
    relay.ws.send(QStringLiteral("/events/sender"), rcMessage(R"({"type":1504})"));
    QTest::qWait(200);
    QVERIFY(moves.isEmpty());
    QVERIFY(!statusNames(statuses).contains("event_receiver_connected"));
    QVERIFY(relay.udp.chunks.isEmpty());
    QVERIFY(errors.isEmpty());
    service.stop();
}

void TstRemoteControlService::destroyedDuringBigSend()
{
    rctest::Relay relay;
    AppEnv env;
    useRelay(env, relay);
    auto service = std::make_unique<RemoteControlService>(&env);
    QSignalSpy statuses(service.get(), &RemoteControlService::changeStatus);
    service->start();
    QTRY_VERIFY_WITH_TIMEOUT(service->connection(), 10000);
    service->connection()->sendImage(QByteArray(2 * 1024 * 1024, 'j'));
    QTRY_VERIFY(relay.udp.chunks.size() >= 20);
    service.reset();
    QCoreApplication::processEvents();
    QTest::qWait(30);
    const qsizetype afterDelete = relay.udp.chunks.size();
    QTest::qWait(100);
    QCOMPARE(relay.udp.chunks.size(), afterDelete);
    QVERIFY(afterDelete < 1748);
    // Going away sends no goodbye.
    QVERIFY(!relay.udp.others.contains("SFINISH\nR-4711\n"));
}

QTEST_MAIN(TstRemoteControlService)
#include "tst_remotecontrolservice.moc"

#pragma once

// Helpers of the remote-control tests: a Quick window to capture and operate
// (offscreen, software scene graph) and a stand-in of the relay server on
// 127.0.0.1: the room request over HTTP, the events and video WebSockets,
// and the UDP frame protocol.

#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include <memory>

#include "httptestsupport.h"

namespace rctest {

// Call from the test class's initMain(): before the application exists.
inline void useOffscreenSoftwareQuick()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
}

inline const QColor kLeftColour(255, 0, 0);
inline const QColor kRightColour(0, 0, 255);

// A window of two coloured halves, a MouseArea over all of it that counts
// clicks, and a focused TextInput in the top-left corner.
class Scene
{
public:
    explicit Scene(int width = 1280, int height = 720, bool loadNow = true)
        : m_width(width)
        , m_height(height)
    {
        if (loadNow)
            load();
    }

    void load()
    {
        const int width = m_width;
        const int height = m_height;
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
Window {
    width: %1; height: %2; visible: true
    property int clicks: 0
    property real clickX: -1
    property real clickY: -1
    property alias typed: input.text
    property int wheelX: -1
    Rectangle { x: 0; y: 0; width: %1 / 2; height: %2; color: "#ff0000" }
    Rectangle { x: %1 / 2; y: 0; width: %1 / 2; height: %2; color: "#0000ff" }
    MouseArea {
        anchors.fill: parent
        onClicked: (mouse) => { clicks++; clickX = mouse.x; clickY = mouse.y }
        onWheel: (wheel) => { wheelX = wheel.x }
    }
    TextInput { id: input; x: 0; y: 0; width: 8; height: 8; focus: true; color: "#ff0000" }
}
)").arg(width).arg(height).toUtf8();
        engine.loadData(qml, QUrl(QStringLiteral("file:///remotecontrolscene.qml")));
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (window) {
            window->requestActivate();
            (void)QTest::qWaitForWindowExposed(window, 5000);
            (void)QTest::qWaitForWindowActive(window, 5000);
        }
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

private:
    int m_width;
    int m_height;
};

// True when `image` shows the scene's halves (JPEG tolerates some drift).
inline bool showsSceneHalves(const QImage &image)
{
    auto near = [](QColor a, const QColor &b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
               && std::abs(a.blue() - b.blue()) < 40;
    };
    if (image.isNull())
        return false;
    const int w = image.width();
    const int h = image.height();
    return near(image.pixelColor(w / 4, h * 3 / 4), kLeftColour)
           && near(image.pixelColor(w * 3 / 4, h / 2), kRightColour);
}

// One chunk datagram as the relay reads it.
struct Chunk
{
    quint32 frame = 0;
    quint16 index = 0;
    quint16 count = 0;
    quint32 seconds = 0;
    QByteArray payload;
    int size = 0;
};

inline bool parseChunk(const QByteArray &datagram, Chunk *chunk)
{
    if (datagram.size() < 16 || !datagram.startsWith("IMG0"))
        return false;
    const char *h = datagram.constData();
    chunk->frame = qFromBigEndian<quint32>(h + 4);
    chunk->index = qFromBigEndian<quint16>(h + 8);
    chunk->count = qFromBigEndian<quint16>(h + 10);
    chunk->seconds = qFromBigEndian<quint32>(h + 12);
    chunk->payload = datagram.mid(16);
    chunk->size = int(datagram.size());
    return true;
}

// The relay's UDP side: keeps every datagram, answers "PLAY\n" (or another
// notice) when asked, and joins chunks into pictures by frame number.
class UdpRelay : public QObject
{
public:
    UdpRelay()
    {
        socket.bind(QHostAddress::LocalHost, 0);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                peer = d.senderAddress();
                peerPort = quint16(d.senderPort());
                datagrams << d.data();
                Chunk c;
                if (parseChunk(d.data(), &c))
                    chunks << c;
                else
                    others << d.data();
            }
        });
    }
    quint16 port() const { return socket.localPort(); }
    // Sends to the transport's socket (known after its first datagram).
    void answer(const QByteArray &datagram) { socket.writeDatagram(datagram, peer, peerPort); }

    // The pictures whose chunks have all arrived, by frame number.
    QMap<quint32, QByteArray> pictures() const
    {
        QMap<quint32, QMap<quint16, QByteArray>> parts;
        QMap<quint32, quint16> counts;
        for (const Chunk &c : chunks) {
            parts[c.frame][c.index] = c.payload;
            counts[c.frame] = c.count;
        }
        QMap<quint32, QByteArray> out;
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            if (it.value().size() != counts.value(it.key()))
                continue;
            QByteArray joined;
            for (const QByteArray &p : it.value())
                joined += p;
            out.insert(it.key(), joined);
        }
        return out;
    }

    QUdpSocket socket;
    QHostAddress peer;
    quint16 peerPort = 0;
    QList<QByteArray> datagrams;
    QList<Chunk> chunks;
    QList<QByteArray> others;
};

// One WebSocket the relay accepted: its path, its Authorization header and
// what it received.
struct WsPeer
{
    QWebSocket *socket = nullptr;
    QString path;
    QByteArray authorization;
    QList<QByteArray> binary;
    QStringList text;
};

class WsRelay : public QObject
{
public:
    WsRelay()
        : server(QStringLiteral("relay"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *s = server.nextPendingConnection()) {
                s->setParent(this);
                auto peer = std::make_shared<WsPeer>();
                peer->socket = s;
                peer->path = s->requestUrl().path();
                peer->authorization = s->request().rawHeader("Authorization");
                connect(s, &QWebSocket::binaryMessageReceived, this, [peer](const QByteArray &m) { peer->binary << m; });
                connect(s, &QWebSocket::textMessageReceived, this, [peer](const QString &m) { peer->text << m; });
                peers << peer;
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("ws://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    std::shared_ptr<WsPeer> peer(const QString &path) const
    {
        for (const auto &p : peers)
            if (p->path == path)
                return p;
        return nullptr;
    }
    // Sends `message` as the relay passes input on: one binary message.
    bool send(const QString &path, const QJsonObject &message)
    {
        const auto p = peer(path);
        if (!p)
            return false;
        p->socket->sendBinaryMessage(QJsonDocument(message).toJson(QJsonDocument::Compact));
        return true;
    }

    QWebSocketServer server;
    QList<std::shared_ptr<WsPeer>> peers;
};

// The whole relay: POST /rooms grants a room whose events address is
// ws://.../events and video address ws://.../video.
class Relay
{
public:
    explicit Relay(httptest::HttpServer::Transport transport = httptest::HttpServer::Plain)
        : http(transport)
    {
        http.route("POST", "/rooms", [this](const httptest::Request &) {
            ++rooms;
            return httptest::Reply::json(200, QJsonObject{{"ws_events", ws.url(QStringLiteral("/events"))},
                                                          {"ws_video", ws.url(QStringLiteral("/video"))},
                                                          {"code", code}});
        });
    }
    QString host() const { return QStringLiteral("%1://127.0.0.1:%2").arg(http.scheme()).arg(http.port()); }

    httptest::HttpServer http;
    WsRelay ws;
    UdpRelay udp;
    QString code = QStringLiteral("R-4711");
    int rooms = 0;
};

} // namespace rctest

#pragma once

// A waiter device spoken by hand on a TCP socket that reads slowly: at most
// `chunk` bytes every `everyMs`, as a handheld on a weak link takes a large
// answer. It answers pings as any device does once it has read them, and
// keeps every text message whole, in order.

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "websocketframe.h"

namespace websockettest {

class SlowDevice : public QObject
{
public:
    static constexpr int wait = 10000;

    SlowDevice(qint64 chunk, int everyMs)
        : m_chunk(chunk)
    {
        m_socket.setReadBufferSize(chunk);
        m_timer.setInterval(everyMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { readSome(); });
    }

    // Links to the node on `address`:`port` as device `id`.
    bool open(quint16 port, const QString &id, const QHostAddress &address = QHostAddress::LocalHost)
    {
        m_socket.connectToHost(address, port);
        if (!m_socket.waitForConnected(wait))
            return false;
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(m_chunk));
        m_socket.write("GET / HTTP/1.1\r\nHost: " + address.toString().toUtf8()
                       + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        if (!QTest::qWaitFor(
                [&] {
                    m_buffer += m_socket.read(4096);
                    return m_buffer.contains("\r\n\r\n");
                },
                wait)
            || !m_buffer.startsWith("HTTP/1.1 101"))
            return false;
        m_buffer.remove(0, m_buffer.indexOf("\r\n\r\n") + 4);
        send(QJsonObject{{"type", "handshake"},
                         {"from", id},
                         {"role", "client"},
                         {"terminal_user_id", -1},
                         {"long_name", "kitchen"},
                         {"terminal_name", "T-" + id}});
        m_timer.start();
        return true;
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QJsonObject &obj) { send(0x1, QJsonDocument(obj).toJson(QJsonDocument::Compact)); }
    // Reads nothing until readSlowly() (as a device whose database is busy).
    void stopReading() { m_timer.stop(); }
    void readSlowly() { m_timer.start(); }
    // From now on it reads all that has come at every turn, and the kernel
    // holds megabytes for it between turns, not the few kilobytes that kept
    // it slow.
    void readFast()
    {
        m_chunk = 64 * 1024 * 1024;
        m_socket.setReadBufferSize(0);
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    }

    QList<QByteArray> texts;
    int pings = 0;
    qint64 received = 0;

private:
    void send(int opcode, const QByteArray &payload) { m_socket.write(clientFrame(opcode, payload)); }
    void readSome()
    {
        const QByteArray read = m_socket.read(m_chunk);
        received += read.size();
        m_buffer += read;
        // Server frames are not masked.
        while (const auto frame = takeFrame(m_buffer)) {
            const int opcode = frame->opcode;
            const QByteArray &payload = frame->payload;
            if (opcode == 0x1) {
                texts << payload;
            } else if (opcode == 0x9) {
                ++pings;
                send(0xA, payload);
            }
        }
    }

    QTcpSocket m_socket;
    QTimer m_timer;
    QByteArray m_buffer;
    qint64 m_chunk;
};

} // namespace websockettest

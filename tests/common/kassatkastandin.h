#pragma once

// A Kassatka register's server played over HTTP or HTTPS on a loopback
// address, for the tests of what comes back from it: every POST is read
// whole (its path and body kept, `onRequest` called as it arrives) and
// answered with `status` and a body that is made as it is sent, in chunks
// as the socket drains, so that an answer of any size costs the test no
// memory. The body is `head` followed by filler up to `bodyBytes`; it is
// announced by Content-Length, or (announceLength false) ends when the
// connection closes.
//
// With TLS it presents the given certificate and key (PEM files, RSA); with
// client authorities it demands a client certificate of one of them.
//
// Every socket lives on the thread that created it; the test's event loop
// must turn for it to answer.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace kassatkatest {

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

class StandIn : public QObject
{
public:
    struct Tls
    {
        QString certificatePath;
        QString keyPath;
        // Non-empty: a client certificate of one of these is demanded.
        QList<QSslCertificate> clientAuthorities;
        QSsl::SslProtocol protocol = QSsl::SecureProtocols;
    };

    explicit StandIn(const QHostAddress &address, const std::optional<Tls> &tls = std::nullopt)
        : m_address(address)
        , m_tls(tls.has_value())
    {
        if (tls) {
            auto *server = new QSslServer(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(readFile(tls->certificatePath), QSsl::Pem));
            config.setPrivateKey(QSslKey(readFile(tls->keyPath), QSsl::Rsa, QSsl::Pem));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            config.setProtocol(tls->protocol);
            if (!tls->clientAuthorities.isEmpty()) {
                config.setCaCertificates(tls->clientAuthorities);
                config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            }
            server->setSslConfiguration(config);
            server->setHandshakeTimeout(5000);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        m_server->listen(address, 0);
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
                // TLS tells of the encrypted bytes that drained only here.
                if (auto *tls = qobject_cast<QSslSocket *>(socket))
                    QObject::connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, socket] { pump(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_flows.remove(socket);
                    socket->deleteLater();
                });
                if (socket->bytesAvailable() > 0)
                    read(socket);
            }
        });
    }

    bool isListening() const { return m_server->isListening(); }
    QString url() const
    {
        return QStringLiteral("%1://%2:%3")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), m_address.toString())
            .arg(m_server->serverPort());
    }

    // The answer.
    int status = 200;
    QByteArray head = R"({"Response":{"Error":0}})";
    qint64 bodyBytes = 0;
    bool announceLength = true;
    // When set, only requests to a path ending so get that answer; the
    // others get a short success.
    QByteArray bigCommand;
    // Called with each request's path and body as it arrives, before its
    // answer goes.
    std::function<void(const QByteArray &path, const QByteArray &body)> onRequest;

    // Connections accepted (TLS: those whose handshake succeeded), requests
    // read, and the bytes of answer bodies sent.
    int connections = 0;
    int requests = 0;
    qint64 sentBodyBytes = 0;

private:
    struct Flow
    {
        QByteArray buffer;
        QByteArray head;
        qint64 left = -1;
        qint64 position = 0;
    };

    void read(QTcpSocket *socket)
    {
        Flow &flow = m_flows[socket];
        if (flow.left >= 0)
            return;
        flow.buffer += socket->readAll();
        const qsizetype end = flow.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray top = flow.buffer.left(end);
        qint64 length = 0;
        for (const QByteArray &line : top.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:"))
                length = trimmed.mid(15).trimmed().toLongLong();
        }
        if (flow.buffer.size() - end - 4 < length)
            return;
        const QByteArray path = top.split(' ').value(1);
        const QByteArray body = flow.buffer.mid(end + 4, length);
        ++requests;
        if (onRequest)
            onRequest(path, body);
        const bool big = bigCommand.isEmpty() || path.endsWith(bigCommand);
        flow.head = big ? head : QByteArray(R"({"Response":{"Error":0}})");
        const qint64 total = big ? qMax<qint64>(bodyBytes, head.size()) : flow.head.size();
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(big ? status : 200)
                            + " Status\r\nContent-Type: application/json\r\n";
        if (announceLength || !big)
            answer += "Content-Length: " + QByteArray::number(total) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        socket->write(answer);
        flow.left = total;
        flow.position = 0;
        pump(socket);
    }

    // Sends the body on as the socket drains: never more than a few chunks
    // wait in its buffers.
    void pump(QTcpSocket *socket)
    {
        const auto found = m_flows.find(socket);
        if (found == m_flows.end() || found->left < 0)
            return;
        Flow &flow = *found;
        static const QByteArray filler(64 * 1024, ' ');
        const auto waiting = [socket] {
            auto *tls = qobject_cast<QSslSocket *>(socket);
            return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        while (flow.left > 0 && waiting() < 256 * 1024) {
            QByteArray chunk;
            if (flow.position < flow.head.size())
                chunk = flow.head.mid(flow.position, qMin<qint64>(flow.left, filler.size()));
            else
                chunk = filler.left(qMin<qint64>(flow.left, filler.size()));
            if (socket->write(chunk) < 0)
                return;
            flow.position += chunk.size();
            flow.left -= chunk.size();
            sentBodyBytes += chunk.size();
        }
        if (flow.left == 0) {
            flow.left = -2;
            socket->disconnectFromHost();
        }
    }

    QHostAddress m_address;
    bool m_tls = false;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Flow> m_flows;
};

} // namespace kassatkatest

#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of code that talks to the
// back-office server, and an HTTP implementation of the log upload call.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

#include "services/logs/ilogsapi.h"
#include "shared/appexception.h"

namespace httptest {

struct Request
{
    QByteArray method;
    QByteArray path;
    // Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Answers every request with `status` and `replyBody`. With holdReplies set
// the answers wait until releaseReplies().
class HttpServer : public QObject
{
public:
    HttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QList<Request> requests;
    int status = 200;
    QByteArray replyBody = "{}";
    bool holdReplies = false;

    void releaseReplies()
    {
        holdReplies = false;
        const auto held = std::exchange(m_held, {});
        for (const QPointer<QTcpSocket> &socket : held)
            if (socket)
                answer(socket);
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() - end - 4 < length)
            return;
        request.body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        requests.append(request);
        if (holdReplies)
            m_held.append(socket);
        else
            answer(socket);
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n"
                              "Content-Type: application/json\r\n"
                              "Content-Length: " + QByteArray::number(replyBody.size()) + "\r\n"
                              "Connection: close\r\n\r\n" + replyBody;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};

// The log upload call over HTTP, as the REST client makes it: a POST of the
// compact JSON array, made on this object's thread whatever thread asks.
// A failed request fails the future with TextException("HTTP <status>",
// the network error text).
class HttpLogsApi : public QObject, public ILogsApi
{
public:
    explicit HttpLogsApi(QUrl url)
        : m_url(std::move(url))
    {
    }

    QFuture<QJsonObject> requestSendLogs(const QJsonArray &logs) override
    {
        auto promise = std::make_shared<QPromise<QJsonObject>>();
        promise->start();
        QFuture<QJsonObject> future = promise->future();
        const QByteArray body = QJsonDocument(logs).toJson(QJsonDocument::Compact);
        QMetaObject::invokeMethod(this, [this, promise, body] {
            QNetworkRequest request(m_url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            request.setTransferTimeout(5000);
            QNetworkReply *reply = m_nam.post(request, body);
            QObject::connect(reply, &QNetworkReply::finished, this, [reply, promise] {
                reply->deleteLater();
                const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply->error() != QNetworkReply::NoError) {
                    promise->setException(TextException(QStringLiteral("HTTP %1").arg(code),
                                                        reply->errorString()));
                } else {
                    promise->addResult(QJsonDocument::fromJson(reply->readAll()).object());
                }
                promise->finish();
            });
        });
        return future;
    }

private:
    QUrl m_url;
    QNetworkAccessManager m_nam;
};

} // namespace httptest

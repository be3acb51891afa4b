#pragma once

// The back-office test server: an HTTP/1.1 server on 127.0.0.1, plain or TLS,
// for tests of code that talks to the back-office server (and any other HTTP
// peer). It answers each request by its method and path:
//
//   httptest::HttpServer server;                      // or HttpServer(HttpServer::Tls)
//   server.route("POST", "/terminal/v1/oauth/token", Reply::json(200, {...}));
//   server.route("GET", "/terminal/v1/orders", [](const Request &r) { return Reply::json(...); });
//
// A route holds a scripted Reply (status, extra headers, body, gzip with its
// Content-Encoding, any other Content-Encoding, a delay, no reply at all, a
// connection closed after the headers or before anything) or a handler that
// builds one from the request. A request without a route gets the default
// reply: `status` and `replyBody`. A generated body of any size (made as it
// is sent, with its length or chunked) serves tests of size bounds. Every
// request is logged in `requests`: method, path, decoded query items in
// order, headers, body and, for multipart bodies, the parts.
//
// The REST client builds URLs as scheme://subdomain.host/terminal/...; with
// domain() "127" and host() "0.0.1:<port>" that is 127.0.0.1:<port>, so no
// name is resolved.
//
// TLS uses the test authority and the 127.0.0.1 certificate in
// tests/common/certs (made once with openssl: a self-signed CA "Nevtora Test
// CA" and a server certificate for IP 127.0.0.1 signed by it, both valid for
// 100 years; the CA key was not kept). clientSslConfiguration() trusts that
// authority and nothing else, so a test never depends on the system store.
//
// TlsClientCert is TLS that demands a client certificate: the handshake
// succeeds only for a client that presents a certificate of the client
// authority made at configure time (NV_TEST_CLIENT_CERTS_DIR, defined for the
// tests that use it: "Nevtora Test Client CA", with clientCertificatePath()
// and the RSA key clientKeyPath() signed by it).
//
// Every socket, timer and reply lives on the thread that created the server;
// the test's event loop must turn for it to answer.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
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
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include "services/logs/ilogsapi.h"
#include "shared/appexception.h"
#include "shared/gzip.h"
#include "shared/handoff.h"
#include "shared/networkexception.h"

#ifndef NV_TEST_CERTS_DIR
#error "NV_TEST_CERTS_DIR must name tests/common/certs"
#endif

namespace httptest {

// One part of a multipart/form-data body.
struct Part
{
    // Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
    QByteArray name;
    QByteArray filename;
    QByteArray body;
};

struct Request
{
    QByteArray method;
    // The request target as sent (path and query).
    QByteArray target;
    // The target's path, without the query.
    QByteArray path;
    // The query items, percent-decoded, in the order sent.
    QList<QPair<QString, QString>> query;
    // Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    // Filled for multipart/form-data bodies.
    QList<Part> parts;

    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

struct Reply
{
    enum class Mode {
        Normal,
        // Reads the request and never answers (the connection stays open).
        NoReply,
        // Sends the status line and headers announcing the body, then closes.
        CloseAfterHeaders,
        // Closes the connection without sending a byte.
        CloseAtOnce,
    };

    int status = 200;
    // Extra headers, sent in this order.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body = "{}";
    // Sends the body gzip-compressed with "Content-Encoding: gzip".
    bool gzip = false;
    // A Content-Encoding sent as it is, with the body unchanged.
    QByteArray contentEncoding;
    // Waits this long before answering.
    int delayMs = 0;
    Mode mode = Mode::Normal;
    // When not negative: a body of this many bytes made while it is sent
    // (`body` first, then filler), never held whole; `chunked` sends it in
    // chunks without announcing its length.
    qint64 generatedBytes = -1;
    bool chunked = false;

    static Reply json(int status, const QJsonObject &object, bool gzip = false)
    {
        Reply r;
        r.status = status;
        r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        r.gzip = gzip;
        return r;
    }
    static Reply json(int status, const QJsonArray &array, bool gzip = false)
    {
        Reply r;
        r.status = status;
        r.body = QJsonDocument(array).toJson(QJsonDocument::Compact);
        r.gzip = gzip;
        return r;
    }
    static Reply raw(int status, const QByteArray &body)
    {
        Reply r;
        r.status = status;
        r.body = body;
        return r;
    }
    static Reply delayed(int delayMs, Reply r)
    {
        r.delayMs = delayMs;
        return r;
    }
    static Reply delayed(int delayMs) { return delayed(delayMs, Reply()); }
    static Reply generated(int status, const QByteArray &start, qint64 totalBytes, bool chunked)
    {
        Reply r = raw(status, start);
        r.generatedBytes = totalBytes;
        r.chunked = chunked;
        return r;
    }
    static Reply withMode(Mode mode)
    {
        Reply r;
        r.mode = mode;
        return r;
    }
};

using Handler = std::function<Reply(const Request &)>;

inline QString certsDir()
{
    return QStringLiteral(NV_TEST_CERTS_DIR);
}

inline QByteArray readCertFile(const QString &name)
{
    QFile file(certsDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read test certificate file %s", qPrintable(file.fileName()));
    return file.readAll();
}

// The test certificate authority.
inline QSslCertificate caCertificate()
{
    return QSslCertificate(readCertFile(QStringLiteral("ca.pem")), QSsl::Pem);
}

// A client configuration that trusts the test authority and nothing else.
inline QSslConfiguration clientSslConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({caCertificate()});
    return config;
}

#ifdef NV_TEST_CLIENT_CERTS_DIR
inline QString clientCertsDir()
{
    return QStringLiteral(NV_TEST_CLIENT_CERTS_DIR);
}
// The client certificate and its RSA key (PEM files).
inline QString clientCertificatePath()
{
    return clientCertsDir() + QStringLiteral("/client.pem");
}
inline QString clientKeyPath()
{
    return clientCertsDir() + QStringLiteral("/client.key");
}
// The authority the client-certificate mode checks clients against.
inline QSslCertificate clientCaCertificate()
{
    QFile file(clientCertsDir() + QStringLiteral("/client-ca.pem"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the client authority %s", qPrintable(file.fileName()));
    return QSslCertificate(file.readAll(), QSsl::Pem);
}
#endif

class HttpServer : public QObject
{
public:
    enum Transport { Plain, Tls, TlsClientCert };

    // `port` 0 takes any free port; a test that had to name the port before
    // the server could exist (in the program's command line) gives it.
    // `address` is a loopback address (127.x.y.z); plain transport only for
    // any other than 127.0.0.1, whose certificate the TLS modes present.
    explicit HttpServer(Transport transport = Plain, quint16 port = 0,
                        const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
        : m_transport(transport)
        , m_address(address)
    {
        if (transport == Tls || transport == TlsClientCert) {
            auto *server = new QSslServer(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(readCertFile(QStringLiteral("server.pem")), QSsl::Pem));
            config.setPrivateKey(QSslKey(readCertFile(QStringLiteral("server.key")), QSsl::Rsa, QSsl::Pem));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            if (transport == TlsClientCert) {
#ifdef NV_TEST_CLIENT_CERTS_DIR
                config.setCaCertificates({clientCaCertificate()});
                config.setPeerVerifyMode(QSslSocket::VerifyPeer);
#else
                qFatal("the client-certificate mode needs NV_TEST_CLIENT_CERTS_DIR");
#endif
            }
            server->setSslConfiguration(config);
            server->setHandshakeTimeout(5000);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        m_server->listen(m_address, port);
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (socket->bytesAvailable() > 0)
                    read(socket);
            }
        });
    }

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    QString scheme() const { return m_transport == Plain ? QStringLiteral("http") : QStringLiteral("https"); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme(), m_address.toString()).arg(port()).arg(path));
    }
    // The REST client's subdomain and host that lead here.
    static QString domain() { return QStringLiteral("127"); }
    QString host() const { return QStringLiteral("%1:%2").arg(m_address.toString().mid(4)).arg(port()); }

    // Sets (or replaces) the answer to method + path.
    void route(const QByteArray &method, const QByteArray &path, Reply reply)
    {
        m_routes[key(method, path)] = [reply](const Request &) { return reply; };
    }
    void route(const QByteArray &method, const QByteArray &path, Handler handler)
    {
        m_routes[key(method, path)] = std::move(handler);
    }
    // Answers the given replies in turn; the last one answers every later
    // request.
    void routeSequence(const QByteArray &method, const QByteArray &path, QList<Reply> replies)
    {
        auto list = std::make_shared<QList<Reply>>(std::move(replies));
        m_routes[key(method, path)] = [list](const Request &) {
            return list->size() > 1 ? list->takeFirst() : list->value(0);
        };
    }

    // Every request received, in order.
    QList<Request> requests;
    // Connections accepted (TLS: those whose handshake succeeded).
    int connections = 0;
    // Requests answered (also with no reply or a closed connection); a
    // delayed answer counts when its delay has passed, even if the client
    // has gone by then.
    int answered = 0;
    // The answer to requests without a route.
    int status = 200;
    QByteArray replyBody = "{}";
    // While set, answers wait until releaseReplies().
    bool holdReplies = false;

    // Requests to method + path wait for their answer until releaseReplies(),
    // the others are answered as they come.
    void holdRoute(const QByteArray &method, const QByteArray &path) { m_heldRoutes.insert(key(method, path)); }

    QList<Request> requestsTo(const QByteArray &method, const QByteArray &path) const
    {
        QList<Request> found;
        for (const Request &r : requests)
            if (r.method == method && r.path == path)
                found.append(r);
        return found;
    }
    qsizetype count(const QByteArray &method, const QByteArray &path) const
    {
        return requestsTo(method, path).size();
    }

    void releaseReplies()
    {
        holdReplies = false;
        m_heldRoutes.clear();
        const auto held = std::exchange(m_held, {});
        for (const auto &[socket, request] : held)
            if (socket)
                respond(socket, request);
    }

private:
    static QByteArray key(const QByteArray &method, const QByteArray &path) { return method + ' ' + path; }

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
        request.target = first.value(1);
        const qsizetype mark = request.target.indexOf('?');
        request.path = mark < 0 ? request.target : request.target.left(mark);
        if (mark >= 0) {
            const QUrlQuery query(QString::fromLatin1(request.target.mid(mark + 1)));
            request.query = query.queryItems(QUrl::FullyDecoded);
        }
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
        request.parts = parseMultipart(request);
        requests.append(request);
        if (holdReplies || m_heldRoutes.contains(key(request.method, request.path)))
            m_held.append({QPointer<QTcpSocket>(socket), request});
        else
            respond(socket, request);
    }

    void respond(QTcpSocket *socket, const Request &request)
    {
        Reply reply;
        if (const auto route = m_routes.constFind(key(request.method, request.path)); route != m_routes.cend())
            reply = (*route)(request);
        else
            reply = Reply::raw(status, replyBody);
        if (reply.delayMs > 0) {
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] {
                ++answered;
                if (guarded)
                    send(guarded, reply);
            });
        } else {
            ++answered;
            send(socket, reply);
        }
    }

    static void send(QTcpSocket *socket, const Reply &reply)
    {
        switch (reply.mode) {
        case Reply::Mode::NoReply:
            return;
        case Reply::Mode::CloseAtOnce:
            socket->abort();
            return;
        case Reply::Mode::Normal:
        case Reply::Mode::CloseAfterHeaders:
            break;
        }
        const QByteArray body = reply.gzip ? Gzip::compress(reply.body) : reply.body;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        bool hasType = false;
        for (const auto &[name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            hasType = hasType || name.toLower() == "content-type";
        }
        if (!hasType)
            head += "Content-Type: application/json\r\n";
        if (reply.gzip)
            head += "Content-Encoding: gzip\r\n";
        else if (!reply.contentEncoding.isEmpty())
            head += "Content-Encoding: " + reply.contentEncoding + "\r\n";
        if (reply.generatedBytes >= 0) {
            head += reply.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                  : "Content-Length: " + QByteArray::number(reply.generatedBytes) + "\r\n";
            socket->write(head + "Connection: close\r\n\r\n");
            sendGenerated(socket, reply);
            return;
        }
        // Headers only: the announced body (at least one byte) never comes.
        const qsizetype announced =
            reply.mode == Reply::Mode::CloseAfterHeaders ? qMax<qsizetype>(body.size(), 1) : body.size();
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n"
                "Connection: close\r\n\r\n";
        if (reply.mode == Reply::Mode::CloseAfterHeaders) {
            socket->write(head);
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        socket->write(head + body);
        socket->disconnectFromHost();
    }

    // Writes a generated body piece by piece as the socket takes it, so that
    // no more than a few pieces wait in its buffer.
    static void sendGenerated(QTcpSocket *socket, const Reply &reply)
    {
        static constexpr qint64 piece = 64 * 1024;
        static const QByteArray filler = [] {
            const QByteArray pattern = "<PackageUpdate><Name>core</Name><Version>2.0.0-175</Version>"
                                       "<DownloadableArchives>a.7z</DownloadableArchives></PackageUpdate>\n";
            QByteArray text;
            while (text.size() < piece)
                text += pattern;
            return text;
        }();
        struct State
        {
            QByteArray start;
            qint64 total = 0;
            qint64 sent = 0;
            bool chunked = false;
            bool done = false;
        };
        const auto state = std::make_shared<State>(State{reply.body, reply.generatedBytes, 0, reply.chunked, false});
        // Over TLS, what waits encrypted for the network counts too.
        auto *tls = qobject_cast<QSslSocket *>(socket);
        const auto pump = [socket, tls, state] {
            const auto waiting = [socket, tls] {
                return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
            };
            while (!state->done && state->sent < state->total && waiting() < 4 * piece) {
                const qint64 size = qMin(piece, state->total - state->sent);
                QByteArray data = state->start.mid(state->sent, size);
                data += filler.left(size - data.size());
                if (state->chunked)
                    data = QByteArray::number(size, 16) + "\r\n" + data + "\r\n";
                socket->write(data);
                state->sent += size;
            }
            if (!state->done && state->sent >= state->total) {
                state->done = true;
                if (state->chunked)
                    socket->write("0\r\n\r\n");
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        if (tls)
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, pump);
        pump();
    }

    static QList<Part> parseMultipart(const Request &request)
    {
        const QByteArray type = request.header("content-type");
        if (!type.startsWith("multipart/"))
            return {};
        const qsizetype at = type.indexOf("boundary=");
        if (at < 0)
            return {};
        QByteArray boundary = type.mid(at + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
        const QByteArray delimiter = "--" + boundary;
        QList<Part> parts;
        qsizetype pos = request.body.indexOf(delimiter);
        while (pos >= 0) {
            pos += delimiter.size();
            if (request.body.mid(pos, 2) == "--")
                break;
            pos += 2; // CRLF after the delimiter
            const qsizetype next = request.body.indexOf("\r\n" + delimiter, pos);
            if (next < 0)
                break;
            const QByteArray raw = request.body.mid(pos, next - pos);
            const qsizetype headEnd = raw.indexOf("\r\n\r\n");
            Part part;
            const QByteArray head = headEnd < 0 ? QByteArray() : raw.left(headEnd);
            part.body = headEnd < 0 ? raw : raw.mid(headEnd + 4);
            for (const QByteArray &line : head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            const QByteArray disposition = part.headers.value("content-disposition");
            part.name = dispositionValue(disposition, "name");
            part.filename = dispositionValue(disposition, "filename");
            parts.append(part);
            pos = next + 2;
        }
        return parts;
    }

    static QByteArray dispositionValue(const QByteArray &disposition, const QByteArray &name)
    {
        for (const QByteArray &item : disposition.split(';')) {
            const QByteArray trimmed = item.trimmed();
            if (trimmed.startsWith(name + "=")) {
                QByteArray value = trimmed.mid(name.size() + 1);
                if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
                    value = value.mid(1, value.size() - 2);
                return value;
            }
        }
        return {};
    }

    Transport m_transport;
    QHostAddress m_address;
    QTcpServer *m_server = nullptr;
    QMap<QByteArray, Handler> m_routes;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, Request>> m_held;
    QSet<QByteArray> m_heldRoutes;
};

// Turns the event loop until `done` holds or `timeoutMs` has passed.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// What a server call's future ended with, read on the test's event loop.
struct Outcome
{
    bool finished = false;
    bool failed = false;
    // A NetworkException of any kind, NVAPIException included.
    bool isNetwork = false;
    bool isApiError = false;
    qint32 networkCode = 0;
    QString message;
    QString description;
    // The error reply's body (NVAPIException).
    QJsonObject body;
    QJsonObject result;
    // The failed reply's HTTP status (0 when none came) and first bytes.
    int httpStatus = 0;
    QByteArray firstBytes;
};

// Waits (turning the event loop) for the future and reads its outcome.
inline Outcome take(const QFuture<QJsonObject> &future, int timeoutMs = 15000)
{
    Outcome o;
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    o.finished = future.isFinished();
    if (!o.finished)
        return o;
    // What the thread that finished it wrote is this thread's now.
    handOffTaken();
    try {
        o.result = future.result();
    } catch (const NVAPIException &e) {
        o.failed = o.isNetwork = o.isApiError = true;
        o.networkCode = e.errorCode();
        o.message = e.message();
        o.description = e.description();
        o.body = e.replyBody();
        o.httpStatus = e.httpStatus();
        o.firstBytes = e.firstBytes();
    } catch (const NetworkException &e) {
        o.failed = o.isNetwork = true;
        o.networkCode = e.errorCode();
        o.message = e.message();
        o.httpStatus = e.httpStatus();
        o.firstBytes = e.firstBytes();
    } catch (const AppException &e) {
        o.failed = true;
        o.message = e.message();
        o.description = e.description();
    }
    return o;
}

// The log upload call over HTTP, as the REST client makes it: a POST of the
// compact JSON array, made on this object's thread whatever thread asks,
// through the program's hand-offs both ways (the call posted as the
// program posts, the future finished after handing over its outcome).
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
        postQueued(this, [this, promise, body] {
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
                FutureChainDetail::finish(*promise);
            });
        });
        return future;
    }

private:
    QUrl m_url;
    QNetworkAccessManager m_nam;
};

} // namespace httptest

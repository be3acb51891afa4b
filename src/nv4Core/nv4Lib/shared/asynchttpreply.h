#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>

#include <functional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// Sends one HTTP request through the process-wide network access manager
// (ThreadStorage::qnam()) and hands back at once a future of the finished
// reply. Callable from any thread: the request is issued, timed and read on
// the application's main thread, at its next event-loop turn, and the future
// finishes there, so continuations attached without a context run on the
// main thread.
//
// The future holds the finished reply whatever its network error or HTTP
// status; the caller owns it and releases it with deleteLater(). It fails
// only when the time-out elapses first: the reply is then aborted and
// released, and the future holds NetworkException code 4.
//
// With ignoreSslErrors set, the reply's TLS certificate errors are ignored
// and a warning is logged each time that happens; otherwise certificates are
// verified. A QHttpMultiPart body stays the caller's.
class AsyncHttpReply
{
public:
    AsyncHttpReply() = default;

    // The time-out of a GET unless the caller gives another one.
    static constexpr int getTimeoutMs = 30000;

    static QFuture<QNetworkReply *> get(const QNetworkRequest &request, bool ignoreSslErrors,
                                        int timeoutMs = getTimeoutMs);
    static QFuture<QNetworkReply *> post(const QNetworkRequest &request, const QByteArray &body,
                                         bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> post(const QNetworkRequest &request, QHttpMultiPart *multiPart,
                                         bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> put(const QNetworkRequest &request, const QByteArray &body,
                                        bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> patch(const QNetworkRequest &request, const QByteArray &body,
                                          bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> deleteResource(const QNetworkRequest &request, bool ignoreSslErrors,
                                                   int timeoutMs);
    // A request that the caller issues on the manager itself, so that it can
    // wire the reply (read it as it arrives, bound it) before anything comes;
    // called on the main thread. Otherwise as the others.
    using Issue = std::function<QNetworkReply *(QNetworkAccessManager *)>;
    static QFuture<QNetworkReply *> send(Issue issue, bool ignoreSslErrors, int timeoutMs);
};

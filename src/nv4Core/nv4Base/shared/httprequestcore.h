#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The request core that both HTTP reply layers (the core library's
// AsyncHttpReply and the register library's KktPrintingShared::AsyncHttpReply)
// stand on. Each layer gives it its network access manager and the exception
// of a time-out; the core issues, times and finishes the request.
namespace HttpRequestCore {

// Issues the request on the given manager and returns its reply.
using Issue = std::function<QNetworkReply *(QNetworkAccessManager *)>;
// The manager the request goes through; called on the application's main
// thread.
using Manager = std::function<QNetworkAccessManager *()>;
// Fails the promise with the layer's time-out exception.
using FailTimeout = std::function<void(QPromise<QNetworkReply *> &)>;

// Callable from any thread; returns at once. The request is issued, timed and
// read on the application's main thread at its next event-loop turn, and the
// future finishes there: no thread waits for the answer meanwhile.
//
// The future holds the finished reply whatever its network error or HTTP
// status; the caller owns it and releases it with deleteLater(). When the
// time-out (ms) elapses first, the reply is aborted and released and the
// future fails through failTimeout.
//
// With ignoreSslErrors set, the reply's TLS certificate errors are ignored and
// a warning is logged each time that happens; otherwise certificates are
// verified.
QFuture<QNetworkReply *> send(Manager manager, Issue issue, bool ignoreSslErrors, int timeoutMs,
                              FailTimeout failTimeout);

} // namespace HttpRequestCore

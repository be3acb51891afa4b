#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>

#include <functional>

class QHttpMultiPart;
class QNetworkReply;

namespace KktPrintingShared {

// The device drivers' HTTP calls. Each returns at once a future of the
// finished reply; no thread waits for the answer: the request is issued,
// timed and read on the application's main thread, at its next event-loop
// turn, through that thread's manager (ThreadStorage::qnam()), and the future
// finishes there.
//
// The future holds the finished reply whatever its network error or HTTP
// status; the caller reads the error from the reply and releases it with
// deleteLater(). It fails only when the time-out elapses first: the reply is
// then aborted and released, and the future holds a
// KktPrintingShared::NetworkException of error 4 (TimeoutError), code 1 and
// an empty object, whose message() is "Время ожидания подключения к серверу
// истекло".
//
// A POST with a byte-array body is sent once: when the connection closes
// before any answer came, the future holds the reply with the error
// ContentReSendError (205) instead of Qt sending the request again by itself.
//
// With ignoreSslErrors set, the reply's TLS certificate errors are ignored
// and a warning is logged each time that happens. A QHttpMultiPart body stays
// the caller's and must outlive the request.
class AsyncHttpReply
{
public:
    AsyncHttpReply() = default;

    // The fixed time-out of get().
    static constexpr int getTimeoutMs = 30000;

    static QFuture<QNetworkReply *> get(QNetworkRequest request, bool ignoreSslErrors);
    // Called with the reply on the main thread as soon as the request is
    // issued, before any of its signals: the caller watches what it needs
    // (its TLS errors, the size of its body).
    using Watch = std::function<void(QNetworkReply *)>;

    static QFuture<QNetworkReply *> post(QNetworkRequest request, QByteArray body, bool ignoreSslErrors,
                                         int timeoutMs, Watch watch = {});
    static QFuture<QNetworkReply *> post(QNetworkRequest request, QHttpMultiPart *multiPart,
                                         bool ignoreSslErrors, int timeoutMs);
    static QFuture<QNetworkReply *> put(QNetworkRequest request, QByteArray body, bool ignoreSslErrors,
                                        int timeoutMs);
    static QFuture<QNetworkReply *> deleteResource(QNetworkRequest request, bool ignoreSslErrors,
                                                   int timeoutMs);
};

} // namespace KktPrintingShared

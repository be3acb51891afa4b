/*
 * Issues HTTP requests and returns futures of their replies. Each public call wraps its verb in a
 * small function that takes a network manager and passes it to one shared helper, which adds the
 * manager lookup, the TLS choice, the time-out and the exception that a time-out puts into the
 * future. The byte-array POST differs from the rest: its body travels in a one-way device, so the
 * request can't be repeated from the start.
 */
#include "kkt/shared/asynchttpreply.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "kkt/shared/networkexception.h"
#include "kkt/shared/threadstorage.h"
#include "shared/httprequestcore.h"

namespace {

// A request body that can be read once and never rewound. Qt's HTTP layer
// sends a request again, by itself, when the connection closes before any
// answer arrived, but only when it can rewind the body; with this body such
// a request ends with a network error instead. A register never gets a
// command twice.
class KktSendOnceBody : public QIODevice
{
public:
    explicit KktSendOnceBody(const QByteArray &body)
        : m_body(body)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // Bytes the base class has already pulled into its own read buffer count as read in m_read, so
    // they are added back here.
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_body.size() - m_read);
        // The end is -1, while 0 only answers a request for no bytes with some still left. A
        // 10-byte body read 6 at a time gives 6, 4, then -1.
        if (count <= 0)
            return m_read >= m_body.size() ? -1 : 0;
        memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

QFuture<QNetworkReply *> kktHttpSend(HttpRequestCore::Issue issue, bool ignoreSslErrors, int timeoutMs)
{
    return HttpRequestCore::send(
        [] { return KktPrintingShared::ThreadStorage::instance()->qnam(); }, std::move(issue),
        ignoreSslErrors, timeoutMs, [](QPromise<QNetworkReply *> &promise) {
            // This replaces the reply as the future's outcome, so a caller must handle the
            // exception apart from errors read off a reply.
            promise.setException(
                KktPrintingShared::NetworkException(QNetworkReply::TimeoutError, 1, QJsonObject()));
        });
}

} // namespace

namespace KktPrintingShared {

QFuture<QNetworkReply *> AsyncHttpReply::get(QNetworkRequest request, bool ignoreSslErrors)
{
    return kktHttpSend([request](QNetworkAccessManager *nam) { return nam->get(request); }, ignoreSslErrors,
                       getTimeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::post(QNetworkRequest request, QByteArray body, bool ignoreSslErrors,
                                              int timeoutMs, Watch watch)
{
    // A sequential body has no size Qt could ask for, so the length is stated here; unbuffered
    // upload depends on it.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Without this Qt would first copy the sequential body into a buffer of its own, which it can
    // rewind, and the send-once device would lose its effect.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    return kktHttpSend(
        [request, body, watch](QNetworkAccessManager *nam) {
            auto *once = new KktSendOnceBody(body);
            QNetworkReply *reply = nam->post(request, once);
            // The manager doesn't take ownership of the device. As the reply's child it stays
            // alive while the upload reads it and goes when the reply is deleted.
            once->setParent(reply);
            if (watch)
                watch(reply);
            return reply;
        },
        ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::post(QNetworkRequest request, QHttpMultiPart *multiPart,
                                              bool ignoreSslErrors, int timeoutMs)
{
    return kktHttpSend(
        [request, multiPart](QNetworkAccessManager *nam) { return nam->post(request, multiPart); },
        ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::put(QNetworkRequest request, QByteArray body, bool ignoreSslErrors,
                                             int timeoutMs)
{
    return kktHttpSend([request, body](QNetworkAccessManager *nam) { return nam->put(request, body); },
                       ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::deleteResource(QNetworkRequest request, bool ignoreSslErrors,
                                                        int timeoutMs)
{
    return kktHttpSend([request](QNetworkAccessManager *nam) { return nam->deleteResource(request); },
                       ignoreSslErrors, timeoutMs);
}

} // namespace KktPrintingShared

#include "kkt/shared/asynchttpreply.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "kkt/shared/networkexception.h"
#include "kkt/shared/threadstorage.h"
#include "shared/httprequestcore.h"

namespace {

QFuture<QNetworkReply *> kktHttpSend(HttpRequestCore::Issue issue, bool ignoreSslErrors, int timeoutMs)
{
    return HttpRequestCore::send(
        [] { return KktPrintingShared::ThreadStorage::instance()->qnam(); }, std::move(issue),
        ignoreSslErrors, timeoutMs, [](QPromise<QNetworkReply *> &promise) {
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
                                              int timeoutMs)
{
    return kktHttpSend([request, body](QNetworkAccessManager *nam) { return nam->post(request, body); },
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

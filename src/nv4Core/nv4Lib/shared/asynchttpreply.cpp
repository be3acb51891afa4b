#include "asynchttpreply.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "shared/httprequestcore.h"
#include "shared/networkexception.h"
#include "shared/threadstorage.h"

namespace {

using Issue = HttpRequestCore::Issue;

// Through the process-wide manager; a time-out fails with NetworkException
// code 4.
QFuture<QNetworkReply *> issueRequest(Issue issue, bool ignoreSslErrors, int timeoutMs)
{
    return HttpRequestCore::send([] { return ThreadStorage::qnam(); }, std::move(issue), ignoreSslErrors,
                                 timeoutMs, [](QPromise<QNetworkReply *> &promise) {
                                     promise.setException(NetworkException(NetworkException::CustomError(4), 1, {}));
                                 });
}

} // namespace

QFuture<QNetworkReply *> AsyncHttpReply::send(Issue issue, bool ignoreSslErrors, int timeoutMs)
{
    return issueRequest(std::move(issue), ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::get(const QNetworkRequest &request, bool ignoreSslErrors, int timeoutMs)
{
    return issueRequest([request](QNetworkAccessManager *nam) { return nam->get(request); }, ignoreSslErrors,
                        timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::post(const QNetworkRequest &request, const QByteArray &body,
                                              bool ignoreSslErrors, int timeoutMs)
{
    return issueRequest([request, body](QNetworkAccessManager *nam) { return nam->post(request, body); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::post(const QNetworkRequest &request, QHttpMultiPart *multiPart,
                                              bool ignoreSslErrors, int timeoutMs)
{
    return issueRequest([request, multiPart](QNetworkAccessManager *nam) { return nam->post(request, multiPart); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::put(const QNetworkRequest &request, const QByteArray &body,
                                             bool ignoreSslErrors, int timeoutMs)
{
    return issueRequest([request, body](QNetworkAccessManager *nam) { return nam->put(request, body); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::patch(const QNetworkRequest &request, const QByteArray &body,
                                               bool ignoreSslErrors, int timeoutMs)
{
    return issueRequest(
        [request, body](QNetworkAccessManager *nam) {
            return nam->sendCustomRequest(request, QByteArrayLiteral("PATCH"), body);
        },
        ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::deleteResource(const QNetworkRequest &request, bool ignoreSslErrors,
                                                        int timeoutMs)
{
    return issueRequest([request](QNetworkAccessManager *nam) { return nam->deleteResource(request); },
                ignoreSslErrors, timeoutMs);
}

#include "asynchttpreply.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSharedPointer>
#include <QSslError>
#include <QTimer>

#include <atomic>
#include <functional>

#include "services/logs/logger.h"
#include "shared/handoff.h"
#include "shared/networkexception.h"
#include "shared/threadstorage.h"

namespace {

using Issue = std::function<QNetworkReply *(QNetworkAccessManager *)>;

// Timers of 2 s and more may be coarse; shorter ones are precise.
constexpr int coarseTimerFromMs = 2000;

QFuture<QNetworkReply *> send(Issue issue, bool ignoreSslErrors, int timeoutMs)
{
    const auto promise = QSharedPointer<QPromise<QNetworkReply *>>::create();
    QFuture<QNetworkReply *> future = promise->future();

    postQueued(
        QCoreApplication::instance(),
        [promise, issue = std::move(issue), ignoreSslErrors, timeoutMs] {
            promise->start();
            QNetworkReply *reply = issue(ThreadStorage::qnam());
            const auto done = QSharedPointer<std::atomic_bool>::create(false);

            if (ignoreSslErrors) {
                QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                                 [reply](const QList<QSslError> &errors) {
                                     QStringList texts;
                                     for (const QSslError &e : errors)
                                         texts << e.errorString();
                                     NV_LOG_WARNING("[NETWORK] op=ssl status=ignored url="
                                                    << reply->url().toString(QUrl::RemoveQuery)
                                                    << " msg=" << texts.join(QStringLiteral("; ")));
                                     reply->ignoreSslErrors();
                                 });
            }

            QTimer::singleShot(timeoutMs, timeoutMs >= coarseTimerFromMs ? Qt::CoarseTimer : Qt::PreciseTimer,
                               reply, [promise, done, reply] {
                                   if (done->exchange(true))
                                       return;
                                   reply->abort();
                                   // Released before the continuations run, so
                                   // that a body they release goes after it.
                                   reply->deleteLater();
                                   promise->setException(NetworkException(NetworkException::CustomError(4), 1, {}));
                                   promise->finish();
                               });

            QObject::connect(reply, &QNetworkReply::finished, reply, [promise, done, reply] {
                if (done->exchange(true))
                    return;
                if (!promise->isCanceled())
                    promise->addResult(reply);
                promise->finish();
            });
        });

    return future;
}

} // namespace

QFuture<QNetworkReply *> AsyncHttpReply::get(const QNetworkRequest &request, bool ignoreSslErrors, int timeoutMs)
{
    return send([request](QNetworkAccessManager *nam) { return nam->get(request); }, ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::post(const QNetworkRequest &request, const QByteArray &body,
                                              bool ignoreSslErrors, int timeoutMs)
{
    return send([request, body](QNetworkAccessManager *nam) { return nam->post(request, body); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::post(const QNetworkRequest &request, QHttpMultiPart *multiPart,
                                              bool ignoreSslErrors, int timeoutMs)
{
    return send([request, multiPart](QNetworkAccessManager *nam) { return nam->post(request, multiPart); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::put(const QNetworkRequest &request, const QByteArray &body,
                                             bool ignoreSslErrors, int timeoutMs)
{
    return send([request, body](QNetworkAccessManager *nam) { return nam->put(request, body); },
                ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::patch(const QNetworkRequest &request, const QByteArray &body,
                                               bool ignoreSslErrors, int timeoutMs)
{
    return send(
        [request, body](QNetworkAccessManager *nam) {
            return nam->sendCustomRequest(request, QByteArrayLiteral("PATCH"), body);
        },
        ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> AsyncHttpReply::deleteResource(const QNetworkRequest &request, bool ignoreSslErrors,
                                                        int timeoutMs)
{
    return send([request](QNetworkAccessManager *nam) { return nam->deleteResource(request); },
                ignoreSslErrors, timeoutMs);
}

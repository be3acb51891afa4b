/*
 * Issues one HTTP request on the application's main thread and reports its outcome through a
 * future that the caller gets at once. The queued call obtains the manager, issues the request,
 * then attaches a time-out timer and a finished handler to the reply. Both share the promise and
 * one flag, and whichever sets the flag first settles the promise while the other does nothing.
 * The reply is the context object of both, so neither runs once it is deleted.
 */
#include "shared/httprequestcore.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSharedPointer>
#include <QSslError>
#include <QStringList>
#include <QTimer>

#include <atomic>

#include "services/logs/logger.h"
#include "shared/handoff.h"

namespace {
// Timers of 2 s and more may be coarse; shorter ones are precise.
constexpr int httpCoarseTimerFromMs = 2000;
} // namespace

QFuture<QNetworkReply *> HttpRequestCore::send(Manager manager, Issue issue, bool ignoreSslErrors,
                                               int timeoutMs, FailTimeout failTimeout)
{
    // QPromise cannot be copied, so the handlers hold it through a shared pointer. If the last
    // holder goes before finish() is called, QPromise's destructor cancels the future, and the
    // caller is not left waiting.
    const auto promise = QSharedPointer<QPromise<QNetworkReply *>>::create();
    QFuture<QNetworkReply *> future = promise->future();

    postQueued(QCoreApplication::instance(),
               [promise, manager = std::move(manager), issue = std::move(issue), ignoreSslErrors, timeoutMs,
                failTimeout = std::move(failTimeout)] {
                   promise->start();
                   QNetworkReply *reply = issue(manager());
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
                                            // Has an effect only while sslErrors is being
                                            // delivered. The handler runs directly, because the
                                            // reply lives on this thread.
                                            reply->ignoreSslErrors();
                                        });
                   }

                   QTimer::singleShot(timeoutMs,
                                      timeoutMs >= httpCoarseTimerFromMs ? Qt::CoarseTimer : Qt::PreciseTimer,
                                      reply, [promise, done, reply, failTimeout] {
                                          // The flag must be set before abort(), which emits
                                          // finished() itself: the finished handler then finds it
                                          // set and returns, so the aborted reply is not handed
                                          // out as a result.
                                          if (done->exchange(true))
                                              return;
                                          reply->abort();
                                          // Released before the continuations run, so
                                          // that a body they release goes after it.
                                          reply->deleteLater();
                                          failTimeout(*promise);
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

#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QJSValue>
#include <QList>
#include <QPromise>
#include <QString>

#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "shared/appexception.h"

// Small steps shared by the command flows.
namespace FlowSteps {

using Result = QList<QJSValue>;

// The result of a future; on a worker thread the services' futures have
// already finished, so this does not block. A failure is rethrown here.
template<typename T>
T await(const QFuture<T> &future)
{
    return future.result();
}

inline void await(QFuture<void> future)
{
    future.waitForFinished();
}

// A flow's user text (translation context "QObject").
inline QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// [message, description] of a failure.
inline Result failure(const AppException &e)
{
    return {QJSValue(e.message()), QJSValue(e.description())};
}

// An already finished future holding the result list as one value
// (makeReadyFuture would take a list for a series of results).
inline QFuture<Result> ready(const Result &result)
{
    QPromise<Result> promise;
    promise.start();
    promise.addResult(result);
    promise.finish();
    return promise.future();
}

// Upserts a changed record and queues it in the outbox, each awaited; a
// failure of either is rethrown.
template<typename T>
void storeAndQueue(SyncModel &outbox, const T &record)
{
    await(EntityRepo::insert(record));
    await(outbox.insert(record));
}

// The same for a list, in one statement each; an empty list does nothing.
template<typename T>
void storeAndQueueAll(SyncModel &outbox, const QList<T> &records)
{
    if (records.isEmpty())
        return;
    await(EntityRepo::insert(records));
    await(outbox.insert(records));
}

} // namespace FlowSteps

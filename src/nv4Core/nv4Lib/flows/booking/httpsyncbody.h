#pragma once

#include <QJsonObject>
#include <QString>

#include "flows/flowsteps.h"
#include "services/syncdb/isyncdbservice.h"

// The resource object of one REST request on a server collection: the
// resource's own fields plus "type_operation" ("post" creates, "patch"
// changes, "delete" removes), which picks the HTTP method and is taken out
// before the object is sent.
//
// Sent at once, the object stands under its collection name and is keyed in
// the path by its "uuid" (BackSyncDBService::httpRequestFuture); queued in
// `http_sync`, the row's name is the collection and the path key is the
// object's integer "id".
namespace HttpSyncBody {

inline const QString typeOperation = QStringLiteral("type_operation");
inline const QString post = QStringLiteral("post");
inline const QString patch = QStringLiteral("patch");
inline const QString remove = QStringLiteral("delete");

// The booking requests' collection.
inline const QString orders = QStringLiteral("orders");

// The object marked with its operation.
inline QJsonObject withOperation(QJsonObject resource, const QString &operation)
{
    resource.insert(typeOperation, operation);
    return resource;
}

// The argument of an immediate request: {collection: resource}.
inline QJsonObject immediate(const QString &collection, const QJsonObject &resource)
{
    return QJsonObject{{collection, resource}};
}

// Sends a request {collection: resource} at once through the server synchronisation
// service and waits for the answer; the REST client's failure (no
// connection, time-out, an error answer) is rethrown here.
inline QJsonObject sendNow(ISyncDBService *service, const QJsonObject &request)
{
    if (!service)
        throw TextException(FlowSteps::tr("Сервер не доступен"), QStringLiteral("no server synchronisation"));
    return FlowSteps::await(service->httpRequestFuture(request));
}

} // namespace HttpSyncBody

#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>

// The one server call the log upload needs: the back-office REST client
// implements it, so the log service depends on nothing else of that client.
class ILogsApi
{
public:
    virtual ~ILogsApi() = default;

    // Sends the records (one JSON object each) as a compact JSON document in a
    // POST to the server path "/v1/logs". May be called on any thread; the
    // future finishes with the reply's JSON object or fails with an
    // exception of the AppException family describing the failure.
    virtual QFuture<QJsonObject> requestSendLogs(const QJsonArray &logs) = 0;
};

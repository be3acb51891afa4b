#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "entities/sync.h"

class AppEnv;

// Writes the messages of the local peer protocol: the four requests
// ("sync", "initDB", "runFlow", "heartbeat") and the response to any of
// them. Every message is one JSON object sent as one compact text frame;
// `from` is this terminal's peer id, read from the environment each time a
// message is written, and every request gets a new `request_id`.
//
// A plain value: each user holds its own copy. Nothing here sends anything.
class WebSocketTaskBuilder
{
public:
    explicit WebSocketTaskBuilder(AppEnv *env);

    // "initDB" with {"tables": initTables}.
    QJsonObject initTask() const;
    // "heartbeat": type, request_id, from and cmd only.
    QJsonObject heartBeatTask() const;
    // "sync" with {"data": data}; data goes in unchanged, also when empty.
    QJsonObject syncTask(const QJsonObject &data) const;
    // "sync" of outbox rows: {"data": syncData(rows, uuids)}, and beside it
    // "records" (HeldRecords::of()) when a row carries the rest of its record.
    QJsonObject syncTask(const QList<Sync> &rows, QList<QString> *uuids) const;
    // "runFlow" with flow_name and args at the top level (no payload).
    QJsonObject runFlowTask(const QString &flowName, const QJsonObject &args) const;

    // The command parts of initTask() and runFlowTask(): each adds its
    // members to the request and returns it.
    QJsonObject initDB(QJsonObject request) const;
    QJsonObject runFlow(QJsonObject request, const QString &flowName, const QJsonObject &args) const;

    // The answer to a request. ok: status "ok" and the payload unless it is
    // empty. Not ok: status "error" with both error texts (also when empty)
    // and never a payload.
    QJsonObject getResponse(const QString &cmd, const QString &to, const QString &requestId,
                            const QJsonObject &payload, bool ok, const QString &errorDescription,
                            const QString &errorMessage) const;

    // This terminal's peer id: the short application name, a hyphen and the
    // terminal uuid ("kt-<uuid>" in this program).
    QString peerId() const;
    // The tables a waiter device loads from its host, in loading order.
    const QStringList &initTables() const { return m_initTables; }

    // The `data` of a "sync" request made of outbox rows: the rows' bodies,
    // each with its `updated_by`, grouped by table in queue order. The rows'
    // uuids, in the same order, go to `uuids`.
    static QJsonObject syncData(const QList<Sync> &rows, QList<QString> *uuids);

    // A fresh request id: a random UUID without braces, lower case.
    static QString newRequestId();

private:
    // type "request", a new request_id and from.
    QJsonObject requestHead() const;

    AppEnv *m_env;
    QStringList m_initTables;
};

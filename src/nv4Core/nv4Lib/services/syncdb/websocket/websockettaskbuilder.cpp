#include "websockettaskbuilder.h"

#include <QJsonArray>
#include <QUuid>

#include "appcore/appenv.h"
#include "services/syncdb/shared/heldrecords.h"

WebSocketTaskBuilder::WebSocketTaskBuilder(AppEnv *env)
    : m_env(env)
    , m_initTables{QStringLiteral("config"),
                   QStringLiteral("user_general"),
                   QStringLiteral("client"),
                   QStringLiteral("shift"),
                   QStringLiteral("shift_amount"),
                   QStringLiteral("shift_transaction"),
                   QStringLiteral("finance_category"),
                   QStringLiteral("menu_category"),
                   QStringLiteral("menu"),
                   QStringLiteral("department"),
                   QStringLiteral("discount"),
                   QStringLiteral("discount_step"),
                   QStringLiteral("order"),
                   QStringLiteral("receipt"),
                   QStringLiteral("order_status"),
                   QStringLiteral("receipt_item"),
                   QStringLiteral("receipt_fiscal"),
                   QStringLiteral("payment_type"),
                   QStringLiteral("receipt_payment"),
                   QStringLiteral("hall"),
                   QStringLiteral("table"),
                   QStringLiteral("barcode"),
                   QStringLiteral("legal_entity"),
                   QStringLiteral("recipe_change"),
                   QStringLiteral("recipe_change_to"),
                   QStringLiteral("recipe_change_to_size"),
                   QStringLiteral("recipe_size"),
                   QStringLiteral("recipe_item"),
                   QStringLiteral("recipe"),
                   QStringLiteral("nomenclature"),
                   QStringLiteral("receipt_item_recipe_change"),
                   QStringLiteral("recipe_change_group"),
                   QStringLiteral("recipe_change_group_rule"),
                   QStringLiteral("tap"),
                   QStringLiteral("keg"),
                   QStringLiteral("keg_action"),
                   QStringLiteral("warehouse_writeoff_reason")}
{
}

QString WebSocketTaskBuilder::peerId() const
{
    return QStringLiteral("%1-%2").arg(m_env->shortAppName.value(), m_env->uuid.value());
}

QString WebSocketTaskBuilder::newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject WebSocketTaskBuilder::syncData(const QList<Sync> &rows, QList<QString> *uuids)
{
    QJsonObject data;
    for (const Sync &row : rows) {
        if (uuids)
            uuids->append(row.uuid);
        QJsonObject body = row.body;
        body.insert(QStringLiteral("updated_by"), row.updated_by);
        QJsonArray tableRows = data.value(row.name).toArray();
        tableRows.append(body);
        data.insert(row.name, tableRows);
    }
    return data;
}

QJsonObject WebSocketTaskBuilder::requestHead() const
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("request")},
                       {QStringLiteral("request_id"), newRequestId()},
                       {QStringLiteral("from"), peerId()}};
}

QJsonObject WebSocketTaskBuilder::initDB(QJsonObject request) const
{
    request.insert(QStringLiteral("cmd"), QStringLiteral("initDB"));
    request.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("tables"), QJsonArray::fromStringList(m_initTables)}});
    return request;
}

QJsonObject WebSocketTaskBuilder::runFlow(QJsonObject request, const QString &flowName,
                                          const QJsonObject &args) const
{
    request.insert(QStringLiteral("cmd"), QStringLiteral("runFlow"));
    request.insert(QStringLiteral("flow_name"), flowName);
    request.insert(QStringLiteral("args"), args);
    return request;
}

QJsonObject WebSocketTaskBuilder::initTask() const
{
    return initDB(requestHead());
}

QJsonObject WebSocketTaskBuilder::heartBeatTask() const
{
    QJsonObject request = requestHead();
    request.insert(QStringLiteral("cmd"), QStringLiteral("heartbeat"));
    return request;
}

QJsonObject WebSocketTaskBuilder::syncTask(const QJsonObject &data) const
{
    QJsonObject request = requestHead();
    request.insert(QStringLiteral("cmd"), QStringLiteral("sync"));
    request.insert(QStringLiteral("payload"), QJsonObject{{QStringLiteral("data"), data}});
    return request;
}

QJsonObject WebSocketTaskBuilder::syncTask(const QList<Sync> &rows, QList<QString> *uuids) const
{
    QJsonObject request = syncTask(syncData(rows, uuids));
    const QJsonObject records = HeldRecords::of(rows);
    if (!records.isEmpty()) {
        QJsonObject payload = request.value(QLatin1String("payload")).toObject();
        payload.insert(QLatin1String(HeldRecords::key), records);
        request.insert(QStringLiteral("payload"), payload);
    }
    return request;
}

QJsonObject WebSocketTaskBuilder::runFlowTask(const QString &flowName, const QJsonObject &args) const
{
    return runFlow(requestHead(), flowName, args);
}

QJsonObject WebSocketTaskBuilder::getResponse(const QString &cmd, const QString &to, const QString &requestId,
                                              const QJsonObject &payload, bool ok,
                                              const QString &errorDescription,
                                              const QString &errorMessage) const
{
    QJsonObject response{{QStringLiteral("type"), QStringLiteral("response")},
                         {QStringLiteral("cmd"), cmd},
                         {QStringLiteral("request_id"), requestId},
                         {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")},
                         {QStringLiteral("to"), to},
                         {QStringLiteral("from"), peerId()}};
    if (ok) {
        if (!payload.isEmpty())
            response.insert(QStringLiteral("payload"), payload);
    } else {
        response.insert(QStringLiteral("error_description"), errorDescription);
        response.insert(QStringLiteral("error_message"), errorMessage);
    }
    return response;
}

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "flows/iflow.h"

// "save_warehouse_api_flow": checks a warehouse document's dates against the
// closing date of financial transactions, marks it as a creation ("post",
// "id" null) or a change ("patch", its server id) and queues it in the REST
// outbox (`http_sync`), which the server synchronisation sends later: to
// "/warehouse/writeoffs", "/warehouse/invoices" or "/warehouse/inventories"
// by the resource name. Nothing else is written and nothing announced.
//
// Arguments: "args", the document (every key reaches the server; the flow
// reads "processed_at", "doc_date" for invoices, "id" and "uuid"), and
// "tableName", the resource. Result: [] or [message, description].
class SaveWarehouseApiFlow : public IFlow
{
public:
    SaveWarehouseApiFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // JSON null for 0, otherwise the number.
    static QJsonValue jsonValue(int id);

private:
    QJsonObject m_document;
    QString m_tableName;
};

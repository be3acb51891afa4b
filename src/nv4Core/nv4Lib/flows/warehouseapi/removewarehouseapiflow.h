#pragma once

#include <QString>

#include "flows/iflow.h"

// "remove_warehouse_api_flow": removes a warehouse document at the server.
// A document the server knows ("id" not 0) gets a deletion queued in the
// REST outbox ({"type_operation": "delete", "id", "deleted_at"} as local
// time "yyyy-MM-dd HH:mm:ss"); one the server does not know ("id" 0, with a
// uuid) is withdrawn instead: every `http_sync` row of its uuid goes, sent or
// not, and nothing is queued. Nothing else is read, written or announced.
//
// Arguments: "id", "uuid", "tableName" (the resource).
// Result: [] or [message, description].
class RemoveWarehouseApiFlow : public IFlow
{
public:
    RemoveWarehouseApiFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    int m_id = 0;
    QString m_uuid;
    QString m_tableName;
};

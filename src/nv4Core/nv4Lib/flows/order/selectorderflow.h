#pragma once

#include "flows/iflow.h"

// "select_order": makes the order with the given "uuid" (soft-deleted ones
// included) the selected order of the session. The lookup runs on the pool;
// the selection is replaced on the GUI thread.
// Result: [] when selected, ["Заказ не найден"] when there is no such order,
// [message, description] when the lookup fails.
class SelectOrderFlow : public IFlow
{
public:
    SelectOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_uuid;
};

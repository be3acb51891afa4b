#pragma once

#include "flows/iflow.h"

// "reset_selected_order": clears the session's selected order (the
// variable announces a change only when an order was selected). Arguments
// are ignored. Result: [false].
class ResetSelectedOrderFlow : public IFlow
{
public:
    ResetSelectedOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;
};

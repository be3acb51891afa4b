#pragma once

#include "entities/order.h"
#include "flows/iflow.h"

// "print_precheck": prints the selected order's pre-check on the pre-check
// printers, then marks the order (is_printed_predcheck, updated_at), stores
// and queues it in one transaction on a pool thread, and puts it back as
// the selected order while that order is still selected. Answers [] or
// [message, description]; ["Не удалось напечатать предчек", "Заказ не
// найден"] without a selected order. Nothing waits for the printer. One
// pre-check run per order at a time; a second one waits for the first.
class PrintPrecheckFlow : public IFlow
{
public:
    PrintPrecheckFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("print_precheck"); }

    QFuture<QList<QJSValue>> run() override;

private:
    Order m_order;
};

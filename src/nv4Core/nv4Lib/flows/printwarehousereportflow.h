#pragma once

#include "flows/iflow.h"

// "print_warehouse_report_flow" {"title", "items"}: prints the report the
// caller hands over on the X-report printers. Answers [] or
// [message, description].
class PrintWarehouseReportFlow : public IFlow
{
public:
    PrintWarehouseReportFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("print_warehouse_report_flow"); }

    QFuture<QList<QJSValue>> run() override;

private:
    QJsonObject m_report;
};

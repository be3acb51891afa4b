#pragma once

#include "flows/iflow.h"

// "print_x_report" {"shift_uuid"?}: prints the non-fiscal X report of the
// shift (absent or empty: the general shift) on the X-report printers.
// Answers [] or [message, description]; a shift that is not there answers
// ["Невозможно создать документ, данные повреждены", "Проверьте базу данных"].
// Nothing waits for the printer: the steps are continuations.
class PrintXReportFlow : public IFlow
{
public:
    PrintXReportFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("print_x_report"); }

    QFuture<QList<QJSValue>> run() override;
};

#pragma once

#include "flows/iflow.h"

class LegalEntityModel;

// "print_xreport_kkt_flow": every legal entity's register prints its X
// report in the current user's name. Answers [] when every register took
// it, ["Не удалось распечатать отчет", "Ккт не найдены"] without registers,
// or ["Не удалось напечатать X-отчет", each failing register's text and a
// line feed]. The tasks are all handed out first; nothing waits for a
// register, the answers are gathered by continuations.
class PrintXReportKktFlow : public IFlow
{
public:
    PrintXReportKktFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("print_xreport_kkt_flow"); }

    QFuture<QList<QJSValue>> run() override;

private:
    LegalEntityModel *m_legalEntities = nullptr;
};

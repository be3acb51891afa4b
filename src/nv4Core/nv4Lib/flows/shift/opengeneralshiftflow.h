#pragma once

#include <QJsonArray>
#include <QString>

#include "flows/iflow.h"

// "open_shift": opens a new general shift of the point with its opening cash
// balances, makes it the session's general shift and clears the session's
// personal shift.
//
// Arguments: "user_id" (default: the session's user), "uuid" (default: a new
// uuid), "open_date" (Unix seconds, default: now), "comment",
// "cash_balance_json" (array of {"amount", "legal_entity_id"}) and "number"
// (default: the next general shift number).
//
// The checks, the shift row, its amount rows and their outbox rows form one
// transaction on the worker's connection; on a failure it is rolled back and
// the session's shift list is reloaded, so nothing of the command remains.
// Answers [false], or [message, description].
class OpenGeneralShiftFlow : public IFlow
{
public:
    OpenGeneralShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("open_shift"); }

    QFuture<QList<QJSValue>> run() override;

private:
    int m_userId;
    QString m_uuid;
    qint64 m_openDate;
    QString m_comment;
    QJsonArray m_cashBalance;
};

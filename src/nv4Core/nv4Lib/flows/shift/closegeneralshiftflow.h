#pragma once

#include <QJsonArray>
#include <QString>

#include "flows/iflow.h"

// "close_shift": closes the session's general shift and every personal shift
// of it that is still open, with the closing cash balances, and puts the
// closed shift (and the closed personal shift) into the session.
//
// Arguments: "user_id" (default: the session's user), "close_date" (Unix
// seconds, default: now), "comment", "cash_balance_json" (array of
// {"amount", "legal_entity_id"}).
//
// The checks, the shift rows, the amount rows and their outbox rows form one
// transaction on the worker's connection; on a failure it is rolled back and
// the session's shift list is reloaded. A session whose general shift is not
// stored is refused. Answers [false], or [message, description].
class CloseGeneralShiftFlow : public IFlow
{
public:
    CloseGeneralShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("close_shift"); }

    QFuture<QList<QJSValue>> run() override;

private:
    int m_userId;
    qint64 m_closeDate;
    QString m_comment;
    QJsonArray m_cashBalance;
};

#pragma once

#include "flows/iflow.h"

// "create_shift_transaction" {"type", "categoryId", "amount", "comment",
// "isFiscal", "legalEntityId", "processedAt", "paymentTypeId"}: books a cash
// movement in the general shift. The business rule is asked first; a fiscal
// movement then goes to the legal entity's register (a cash-out for
// "expense", else a cash-in) and, once the register answered, the row and
// its outbox record are written in one transaction on a pool thread.
// Answers [false] or [message, description]. No thread waits for the
// register; a movement the register made but that could not be stored is
// logged as critical with the register's answer and never sent again.
class CreateShiftTransactionFlow : public IFlow
{
public:
    CreateShiftTransactionFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("create_shift_transaction"); }

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_type;
    int m_categoryId = 0;
    int m_amount = 0;
    QString m_comment;
    bool m_isFiscal = false;
    int m_legalEntityId = 0;
    qint64 m_processedAt = 0;
    int m_paymentTypeId = 0;
};

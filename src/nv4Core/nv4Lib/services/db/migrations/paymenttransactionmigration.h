#pragma once

#include "services/db/imigration.h"

// The payment type of shift cash transactions.
class PaymentTransactionMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

#pragma once

#include "services/db/imigration.h"

// Whether a discount credits bonus also on a payment made with bonus.
class DiscountReplenishmenWithExpenseMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

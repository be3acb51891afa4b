#pragma once

#include "services/db/imigration.h"

// Birthday and welcome bonuses of discounts; the columns stay on the way down.
class DiscountBirhdayMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

#pragma once

#include "services/db/imigration.h"

// Order deliveries and the source of orders.
class OrderDeliveryMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

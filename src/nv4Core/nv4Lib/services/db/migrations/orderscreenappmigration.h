#pragma once

#include "services/db/imigration.h"

// The order-screen applications. It records the name "OrderScreenMigration".
class OrderScreenAppMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

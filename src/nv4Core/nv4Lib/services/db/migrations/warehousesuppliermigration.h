#pragma once

#include "services/db/imigration.h"

// Suppliers; the next server download fetches everything again.
class WarehouseSupplierMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

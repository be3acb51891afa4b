#pragma once

#include "services/db/imigration.h"

// Warehouse reference tables and the REST outbox `http_sync`; the next server
// download fetches everything again. `warehouse_writeoff_reason` starts in
// its first layout (`name` INTEGER), which later steps extend.
class WarehouseMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

#pragma once

#include "services/db/imigration.h"

// Manual receipts, the card slip of payments and the manual receipt of fiscal
// data; the next server download fetches everything again.
class ReceiptsManualMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

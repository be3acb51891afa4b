#pragma once

#include "services/db/imigration.h"

// The write-off flag of receipt items.
class WriteOffReceiptItemMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

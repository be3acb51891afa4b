#pragma once

#include "services/db/imigration.h"

// The kitchen status times of receipt items.
class ReceiptItemStatusAtMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

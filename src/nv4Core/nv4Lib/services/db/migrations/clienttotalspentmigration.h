#pragma once

#include "services/db/imigration.h"

// The total that a client has spent.
class ClientTotalSpentMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

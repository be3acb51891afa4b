#pragma once

#include "services/db/imigration.h"

// Creates the whole current schema at once on a fresh database, and drops it
// again for the database reset.
class CumulativeMigration : public IMigration
{
public:
    CumulativeMigration() = default;

    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

#pragma once

#include "services/db/imigration.h"

// Rebuilds the outbox `sync` with a key and the author and time of each change;
// the rows keep their values and get NULL author and time. The new layout stays
// on the way down.
class UpdatedBySyncMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

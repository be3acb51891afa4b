#pragma once

#include "services/db/imigration.h"

// The tspiot marking-check status of receipt items.
class TsPiotMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

#pragma once

#include "services/db/imigration.h"

// Background colour and bonus limits of menu entries.
class MaxBonusMenuMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

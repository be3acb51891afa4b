#pragma once

#include "services/db/imigration.h"

// Recipe-modification columns of receipt items, recipe items and recipe changes.
class RecipeChangeAddMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

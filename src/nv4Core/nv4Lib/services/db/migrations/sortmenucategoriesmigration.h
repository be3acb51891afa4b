#pragma once

#include "services/db/imigration.h"

// The sort position of menu categories (declared INTEGER here, TEXT in a new
// database).
class SortMenuCategoriesMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

#pragma once

#include "services/db/imigration.h"

// Favourite and stop-list flags of menu entries.
class MenuFavoriteMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

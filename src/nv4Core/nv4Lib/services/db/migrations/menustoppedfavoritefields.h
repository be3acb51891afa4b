#pragma once

#include "services/db/imigration.h"

// Who marked a menu entry favourite or stopped, and when. It records the same
// name as position 5, so a database that recorded that name earlier never runs
// it; the schema repair adds its columns there.
class MenuStoppedFavoriteFields : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

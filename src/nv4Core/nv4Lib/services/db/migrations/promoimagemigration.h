#pragma once

#include "services/db/imigration.h"

// Promotional images of the order screens.
class PromoImageMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

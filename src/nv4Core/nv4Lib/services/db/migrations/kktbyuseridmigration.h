#pragma once

#include "services/db/imigration.h"

// The fiscal user of a register.
class KktByUserIdMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

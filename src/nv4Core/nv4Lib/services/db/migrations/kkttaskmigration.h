#pragma once

#include "services/db/imigration.h"

// The reworked journal of fiscal-register tasks.
class KktTaskMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

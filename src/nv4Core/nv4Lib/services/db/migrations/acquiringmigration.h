#pragma once

#include "services/db/imigration.h"

// Card-payment terminals belong to a legal entity.
class AcquiringMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

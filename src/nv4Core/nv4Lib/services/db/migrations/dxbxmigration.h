#pragma once

#include "services/db/imigration.h"

// The docs-in-box table and the EGAIS status of receipt items.
class DxbxMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

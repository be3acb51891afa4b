#pragma once

#include "services/db/imigration.h"

// Write-off reasons get a uuid and their flags; receipt items refer to them by
// uuid. The old free-text reason of receipt items is dropped.
class WriteoffReasonMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

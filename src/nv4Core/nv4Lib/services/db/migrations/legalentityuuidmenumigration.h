#pragma once

#include "services/db/imigration.h"

// Menu entries and receipts refer to their legal entity by uuid. The old
// integer references are dropped, not converted: the next server download
// brings the new ones.
class LegalEntityUuidMenuMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

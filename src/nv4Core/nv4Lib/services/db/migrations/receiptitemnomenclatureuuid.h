#pragma once

#include "services/db/imigration.h"

// The nomenclature reference of receipt items.
class ReceiptItemNomenclatureUuid : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

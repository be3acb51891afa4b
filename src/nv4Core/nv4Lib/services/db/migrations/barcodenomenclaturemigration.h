#pragma once

#include "services/db/imigration.h"

// Rebuilds `barcode` empty with a nomenclature reference; the next server
// download brings the barcodes again. The new layout stays on the way down.
class BarcodeNomenclatureMigration : public IMigration
{
public:
    QString name() const override;
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};

#include "receiptitemnomenclatureuuid.h"

#include "services/db/migrationsteps.h"

#include <QSqlQuery>

namespace {
const QString kName = QStringLiteral("ReceiptItemNomenclatureUuid");
} // namespace

QString ReceiptItemNomenclatureUuid::name() const
{
    return kName;
}

bool ReceiptItemNomenclatureUuid::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, kName,
                              {MigrationSteps::addColumn(QStringLiteral("receipt_item"),
                                                         QStringLiteral("nomenclature_uuid TEXT"))},
                              NV_MIGRATION_SOURCE);
}

bool ReceiptItemNomenclatureUuid::down(const QSqlDatabase &db)
{
    // Unlike the other steps, its way down reports a failure.
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, kName, "down start");
    QSqlQuery query(db);
    if (!query.exec(MigrationSteps::dropColumn(QStringLiteral("receipt_item"),
                                               QStringLiteral("nomenclature_uuid")))) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, query.lastError());
        return false;
    }
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, kName, "down end");
    return true;
}

/*
 * Adds a text nomenclature_uuid to receipt items and drops it on the way down. up() goes through
 * the shared helper, while down() runs its one statement itself.
 */
#include "receiptitemnomenclatureuuid.h"

#include "services/db/migrationsteps.h"

#include <QSqlQuery>

QString ReceiptItemNomenclatureUuid::name() const
{
    return QStringLiteral("ReceiptItemNomenclatureUuid");
}

bool ReceiptItemNomenclatureUuid::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
                              {MigrationSteps::addColumn(QStringLiteral("receipt_item"),
                                                         QStringLiteral("nomenclature_uuid TEXT"))},
                              NV_MIGRATION_SOURCE);
}

bool ReceiptItemNomenclatureUuid::down(const QSqlDatabase &db)
{
    // Unlike the other steps, its way down reports a failure.
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "down start");
    QSqlQuery query(db);
    // Running the query here keeps its error at hand for the log and the result. On failure the
    // method leaves before the "down end" record, so a start record without an end marks a failed
    // drop.
    if (!query.exec(MigrationSteps::dropColumn(QStringLiteral("receipt_item"),
                                               QStringLiteral("nomenclature_uuid")))) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, query.lastError());
        return false;
    }
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "down end");
    return true;
}

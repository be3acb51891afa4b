/*
 * Keeps one table of index definitions and turns it into CREATE INDEX and DROP INDEX statements.
 * create() and drop() both walk the list from all(), so an entry added there is covered by both.
 * They carry on after a failure and report it only through the final result.
 */
#include "lookupindexes.h"

#include <QSqlError>
#include <QSqlQuery>

#include "migrationsteps.h"
#include "shared/appexception.h"
#include "shared/sqltransaction.h"

namespace LookupIndexes {

namespace {

bool lookupTableExists(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(table);
    // A failed query counts as a missing table: create() then skips the index without logging and
    // can still return true.
    return query.exec() && query.next();
}

QString lookupIndexStatement(const Index &index)
{
    // Names are quoted because the table called order is an SQL keyword. An index on two columns a
    // and b ends in a list of both, each quoted, joined by a comma.
    QStringList columns;
    for (const QString &column : index.columns)
        columns << QStringLiteral("`%1`").arg(column);
    return QStringLiteral("CREATE INDEX IF NOT EXISTS `%1` ON `%2` (%3)")
        .arg(index.name, index.table, columns.join(QStringLiteral(", ")));
}

} // namespace

const QList<Index> &all()
{
    // Built once, on the first call. IF NOT EXISTS compares only the index name, so changing the
    // columns of an entry has no effect on a database that already has that index; a changed entry
    // needs a new name.
    static const QList<Index> indexes{
        // A receipt's dishes (the status command, the kitchen lists).
        {QStringLiteral("idx_receipt_item_receipt_uuid"), QStringLiteral("receipt_item"), {QStringLiteral("receipt_uuid")}},
        // A dish's status-time records.
        {QStringLiteral("idx_receipt_item_status_at_item"), QStringLiteral("receipt_item_status_at"),
         {QStringLiteral("receipt_item_uuid")}},
        // A dish's modifications.
        {QStringLiteral("idx_receipt_item_recipe_change_item"), QStringLiteral("receipt_item_recipe_change"),
         {QStringLiteral("receipt_item_uuid")}},
        // An order's receipts and a shift's receipts.
        {QStringLiteral("idx_receipt_order_uuid"), QStringLiteral("receipt"), {QStringLiteral("order_uuid")}},
        {QStringLiteral("idx_receipt_shift_uuid"), QStringLiteral("receipt"), {QStringLiteral("shift_uuid")}},
        // A shift's orders.
        {QStringLiteral("idx_order_shift_uuid"), QStringLiteral("order"), {QStringLiteral("shift_uuid")}},
        // A receipt's payments and fiscal records.
        {QStringLiteral("idx_receipt_payment_receipt_uuid"), QStringLiteral("receipt_payment"),
         {QStringLiteral("receipt_uuid")}},
        {QStringLiteral("idx_receipt_fiscal_receipt_uuid"), QStringLiteral("receipt_fiscal"),
         {QStringLiteral("receipt_uuid")}},
        // A dish's keg actions.
        {QStringLiteral("idx_keg_action_receipt_item_uuid"), QStringLiteral("keg_action"),
         {QStringLiteral("receipt_item_uuid")}},
        // The outbox: the unsent rows (count, next batch in id order), rows
        // marked sent by uuid, an entity's rows.
        {QStringLiteral("idx_sync_is_sync"), QStringLiteral("sync"), {QStringLiteral("is_sync")}},
        {QStringLiteral("idx_sync_uuid"), QStringLiteral("sync"), {QStringLiteral("uuid")}},
        {QStringLiteral("idx_sync_entity_uuid"), QStringLiteral("sync"), {QStringLiteral("entity_uuid")}},
        // The server request queue's unsent rows.
        {QStringLiteral("idx_http_sync_is_sync"), QStringLiteral("http_sync"), {QStringLiteral("is_sync")}},
    };
    return indexes;
}

bool create(const QSqlDatabase &db)
{
    bool ok = true;
    for (const Index &index : all()) {
        // Without this check CREATE INDEX would fail on the absent table and turn the whole result
        // to false.
        if (!lookupTableExists(db, index.table))
            continue;
        SqlTransaction tx(db);
        try {
            tx.begin();
            QSqlQuery query(db);
            // Throwing takes a failed statement to the same handler as a failed begin or commit,
            // and the loop goes on with the next index.
            if (!query.exec(lookupIndexStatement(index)))
                throw DBException(query.lastError());
            tx.commit();
        } catch (const DBException &e) {
            MigrationSteps::logError(NV_MIGRATION_SOURCE, e.error());
            ok = false;
        }
    }
    return ok;
}

bool drop(const QSqlDatabase &db)
{
    bool ok = true;
    // Needs no table check, since IF EXISTS covers an index that was never made. The next create()
    // brings the dropped ones back.
    for (const Index &index : all()) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("DROP INDEX IF EXISTS `%1`").arg(index.name))) {
            MigrationSteps::logError(NV_MIGRATION_SOURCE, query.lastError());
            ok = false;
        }
    }
    return ok;
}

} // namespace LookupIndexes

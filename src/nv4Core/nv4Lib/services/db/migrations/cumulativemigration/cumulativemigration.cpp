/*
 * Builds every table of the current schema with one query, and drops a fixed list of tables for
 * the way back. up() walks CurrentSchema::tables() and asks createStatement() for each text, while
 * down() takes its names from kDropOrder, so a table added to the schema must be added to that
 * list too. Both stop at the first failing statement and return false.
 */
#include "cumulativemigration.h"

#include "currentschema.h"
#include "services/db/migrationsteps.h"

#include <QSqlQuery>

namespace {
// Device tables whose failure goes to Qt's message output.
bool reportsThroughQt(const QString &table)
{
    // An exact, case-sensitive match on four names: "scale" goes to Qt's output, while "scanner"
    // goes to logError() like the rest.
    return table == QLatin1String("kkt") || table == QLatin1String("printer")
           || table == QLatin1String("acquiring") || table == QLatin1String("scale");
}

// What down() drops, in order: the current tables and two names that no
// statement creates any more.
const char *const kDropOrder[] = {
    "config", "user_general", "client", "menu", "menu_category", "migrations", "changes",
    "receipt", "hall", "table", "receipt_item", "receipt_status", "receipt_payment",
    "payment_type", "sync", "kkt_task", "kkt", "printer", "acquiring", "scale", "scanner",
    "barcode", "shift", "shift_amount", "department", "finance_category", "shift_transaction",
    "order", "legal_entity", "chz_logs", "discount", "discount_step", "order_status",
    "receipt_fiscal", "kkt_payment_object", "nomenclature", "receipt_item_recipe_change",
    "recipe_change", "recipe_change_group", "recipe_item", "recipe", "recipe_change_group_rule",
    "recipe_size", "recipe_change_to_size", "recipe_change_to", "tap", "keg", "keg_action",
    "docs_in_box_marking", "docs_in_box", "order_delivery", "order_screen_app", "promo_image",
    "warehouse", "warehouse_remaining", "warehouse_writeoff_reason", "nomenclature_category",
    "nomenclature_packaging", "supplier", "http_sync", "receipt_manual_item", "receipt_manual",
    "table_booking", "table_booking_to_table", "receipt_item_status_at", "flow_commands_hash",
};
} // namespace

QString CumulativeMigration::name() const
{
    return QStringLiteral("CumulativeMigration");
}

// Tables created before a failure are not undone here, and no end record is written then. The
// statements carry IF NOT EXISTS, so a table that is already present counts as a success and keeps
// its own layout.
bool CumulativeMigration::up(const QSqlDatabase &db)
{
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "up start");
    QSqlQuery query(db);
    for (const CurrentSchema::Table &table : CurrentSchema::tables()) {
        const QString tableName = QString::fromLatin1(table.name);
        if (!query.exec(CurrentSchema::createStatement(tableName))) {
            if (reportsThroughQt(tableName))
                MigrationSteps::logQtCritical("virtual bool CumulativeMigration::up(const QSqlDatabase&)",
                                              query.lastError());
            else
                MigrationSteps::logError(NV_MIGRATION_SOURCE, query.lastError());
            return false;
        }
    }
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "up end");
    return true;
}

bool CumulativeMigration::down(const QSqlDatabase &db)
{
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "down start");
    QStringList statements;
    for (const char *table : kDropOrder)
        statements << MigrationSteps::dropTable(QString::fromLatin1(table));
    // Every drop is checked: the first that fails ends the step (its caller
    // rolls the drops before it back).
    QSqlError error;
    // The result is a position, not a flag: 0 already means that a statement failed, the drop of
    // "config" being the first, and a negative value means that all of them ran.
    if (MigrationSteps::execUntilFailure(db, statements, &error) >= 0) {
        MigrationSteps::logError(NV_MIGRATION_SOURCE, error);
        return false;
    }
    MigrationSteps::logProgress(NV_MIGRATION_SOURCE, name(), "down end");
    return true;
}

#include "schemarepair.h"

#include "migrationsteps.h"

#include <QSqlQuery>

namespace SchemaRepair {

namespace {
// Name and declaration, as position 7 adds them.
const QList<QPair<QString, QString>> kMenuColumns = {
    {QStringLiteral("favorite_by"), QStringLiteral("INTEGER")},
    {QStringLiteral("favorite_at"), QStringLiteral("INTEGER")},
    {QStringLiteral("stopped_by"), QStringLiteral("INTEGER")},
    {QStringLiteral("stopped_at"), QStringLiteral("INTEGER")},
};
} // namespace

QStringList menuColumns()
{
    QStringList names;
    for (const auto &c : kMenuColumns)
        names << c.first;
    return names;
}

bool addMissingMenuColumns(const QSqlDatabase &db, QStringList *added)
{
    QStringList present;
    {
        QSqlQuery info(db);
        if (!info.exec(QStringLiteral("PRAGMA table_info(menu)"))) {
            MigrationSteps::logError(NV_MIGRATION_SOURCE, info.lastError());
            return false;
        }
        while (info.next())
            present << info.value(1).toString();
    }
    // No `menu` at all is not a case for a repair.
    if (present.isEmpty())
        return true;

    QSqlQuery query(db);
    for (const auto &column : kMenuColumns) {
        if (present.contains(column.first))
            continue;
        if (!query.exec(MigrationSteps::addColumn(QStringLiteral("menu"),
                                                  column.first + QLatin1Char(' ') + column.second))) {
            MigrationSteps::logError(NV_MIGRATION_SOURCE, query.lastError());
            return false;
        }
        NV_LOG_INFO("[DB] op=repair status=ok msg=added-column name=" << (QStringLiteral("menu.") + column.first));
        if (added)
            added->append(column.first);
    }
    return true;
}

} // namespace SchemaRepair

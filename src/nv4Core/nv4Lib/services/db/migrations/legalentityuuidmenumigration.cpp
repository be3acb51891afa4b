/*
 * Replaces the integer legal-entity reference of menu and receipt with a text uuid, and swaps the
 * columns back on the way down. No statement copies values between the old and new columns.
 */
#include "legalentityuuidmenumigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString LegalEntityUuidMenuMigration::name() const
{
    return QStringLiteral("LegalEntityUuidMenuMigration");
}

bool LegalEntityUuidMenuMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("menu", "legal_entity_uuid TEXT"),
            dropColumn("menu", "legal_entity_id"),
            addColumn("receipt", "legal_entity_uuid TEXT"),
            dropColumn("receipt", "legal_entity_id"),
            resetLastUpdate(),
        },
        NV_MIGRATION_SOURCE);
}

bool LegalEntityUuidMenuMigration::down(const QSqlDatabase &db)
{
    // The old columns return empty: each row reads NULL in legal_entity_id, and the column is
    // declared without a type.
    return MigrationSteps::down(db, name(),
        {
            dropColumn("menu", "legal_entity_uuid"),
            dropColumn("receipt", "legal_entity_uuid"),
            addColumn("menu", "legal_entity_id"),
            addColumn("receipt", "legal_entity_id"),
        },
        NV_MIGRATION_SOURCE);
}

#include "migrationregistry.h"

#include "imigration.h"
#include "migrationsteps.h"

namespace {
struct Entry
{
    const char *className;
    const char *storedName;
};

const Entry kEntries[MigrationRegistry::count] = {
    {"InitMigration", "InitMigration"},
    {"AcquiringMigration", "AcquiringMigration"},
    {"DxbxMigration", "DxbxMigration"},
    {"MqttSyncMigration", "MqttSyncMigration"},
    {"MenuFavoriteMigration", "MenuFavoriteMigration"},
    {"DxbxMarkingMigration", "DxbxMarkingMigration"},
    {"MenuStoppedFavoriteFields", "MenuFavoriteMigration"},
    {"OrderDeliveryMigration", "OrderDeliveryMigration"},
    {"PaymentTransactionMigration", "PaymentTransactionMigration"},
    {"UpdatedBySyncMigration", "UpdatedBySyncMigration"},
    {"OrderScreenAppMigration", "OrderScreenMigration"},
    {"WriteOffReceiptItemMigration", "WriteOffReceiptItemMigration"},
    {"PromoImageMigration", "PromoImageMigration"},
    {"RecipeChangeAddMigration", "RecipeChangeAddMigration"},
    {"ReceiptItemNomenclatureUuid", "ReceiptItemNomenclatureUuid"},
    {"KktTaskMigration", "KktTaskMigration"},
    {"ClientTotalSpentMigration", "ClientTotalSpentMigration"},
    {"KktByUserIdMigration", "KktByUserIdMigration"},
    {"WarehouseMigration", "WarehouseMigration"},
    {"BarcodeNomenclatureMigration", "BarcodeNomenclatureMigration"},
    {"WarehouseSupplierMigration", "WarehouseSupplierMigration"},
    {"SortMenuCategoriesMigration", "SortMenuCategoriesMigration"},
    {"DiscountBirhdayMigration", "DiscountBirhdayMigration"},
    {"MaxBonusMenuMigration", "MaxBonusMenuMigration"},
    {"ReceiptsManualMigration", "ReceiptsManualMigration"},
    {"LegalEntityUuidMenuMigration", "LegalEntityUuidMenuMigration"},
    {"NomenclatureScaleMigration", "NomenclatureScaleMigration"},
    {"TsPiotMigration", "TsPiotMigration"},
    {"DiscountOrderMigration", "DiscountOrderMigration"},
    {"WriteoffReasonMigration", "WriteoffReasonMigration"},
    {"DiscountReplenishmenWithExpenseMigration", "DiscountReplenishmentWithExpenseMigration"},
    {"DepartmentsColorMigration", "DepartmentsColorMigration"},
    {"ReceiptItemStatusAtMigration", "ReceiptItemStatusAtMigration"},
    {"BookingTableMigration", "BookingTableMigration"},
    {"FlowCommandsHashMigration", "FlowCommandsHashMigration"},
};

// The incremental steps are not part of this build yet: a database whose
// history lacks one of them cannot be brought up to date, and says so
// instead of recording a step that never ran.
class UnavailableMigration : public IMigration
{
public:
    explicit UnavailableMigration(const Entry &entry)
        : m_entry(entry)
    {
    }

    QString name() const override { return QString::fromLatin1(m_entry.storedName); }

    bool up(const QSqlDatabase &) override
    {
        const QString logName = QString::fromLatin1(m_entry.className);
        MigrationSteps::logProgress(NV_MIGRATION_SOURCE, logName, "up start");
        NV_LOG_WARNING("[DB] op=migrate status=error reason=not-available name=" << logName);
        return false;
    }

    bool down(const QSqlDatabase &) override
    {
        const QString logName = QString::fromLatin1(m_entry.className);
        MigrationSteps::logProgress(NV_MIGRATION_SOURCE, logName, "down start");
        MigrationSteps::logProgress(NV_MIGRATION_SOURCE, logName, "down end");
        return true;
    }

private:
    Entry m_entry;
};
} // namespace

namespace MigrationRegistry {

QStringList storedNames()
{
    QStringList names;
    for (const Entry &e : kEntries)
        names << QString::fromLatin1(e.storedName);
    return names;
}

std::vector<std::unique_ptr<IMigration>> create()
{
    std::vector<std::unique_ptr<IMigration>> list;
    list.reserve(count);
    for (const Entry &e : kEntries)
        list.push_back(std::make_unique<UnavailableMigration>(e));
    return list;
}

} // namespace MigrationRegistry

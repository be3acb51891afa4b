/*
 * Fixes which incremental migrations exist and the order they run in. create() builds a new set of
 * objects on each call, owned by the caller, and storedNames() derives its list from such a set,
 * so names and objects cannot drift apart. DBService matches recorded names against the string
 * that name() returns. Renaming a class is therefore harmless, while changing its string makes a
 * database that recorded the old one run the migration again.
 */
#include "migrationregistry.h"

#include "imigration.h"

#include "migrations/initmigration.h"
#include "migrations/acquiringmigration.h"
#include "migrations/dxbxmigration.h"
#include "migrations/mqttsyncmigration.h"
#include "migrations/menufavoritemigration.h"
#include "migrations/dxbxmarkingmigration.h"
#include "migrations/menustoppedfavoritefields.h"
#include "migrations/orderdeliverymigration.h"
#include "migrations/paymenttransactionmigration.h"
#include "migrations/updatedbysyncmigration.h"
#include "migrations/orderscreenappmigration.h"
#include "migrations/writeoffreceiptitemmigration.h"
#include "migrations/promoimagemigration.h"
#include "migrations/recipechangeaddmigration.h"
#include "migrations/receiptitemnomenclatureuuid.h"
#include "migrations/kkttaskmigration.h"
#include "migrations/clienttotalspentmigration.h"
#include "migrations/kktbyuseridmigration.h"
#include "migrations/warehousemigration.h"
#include "migrations/barcodenomenclaturemigration.h"
#include "migrations/warehousesuppliermigration.h"
#include "migrations/sortmenucategoriesmigration.h"
#include "migrations/discountbirhdaymigration.h"
#include "migrations/maxbonusmenumigration.h"
#include "migrations/receiptsmanualmigration.h"
#include "migrations/legalentityuuidmenumigration.h"
#include "migrations/nomenclaturescalemigration.h"
#include "migrations/tspiotmigration.h"
#include "migrations/discountordermigration.h"
#include "migrations/writeoffreasonmigration.h"
#include "migrations/discountreplenishmenwithexpensemigration.h"
#include "migrations/departmentscolormigration.h"
#include "migrations/receiptitemstatusatmigration.h"
#include "migrations/bookingtablemigration.h"
#include "migrations/flowcommandshashmigration.h"

namespace MigrationRegistry {

QStringList storedNames()
{
    QStringList names;
    // The temporary vector lives until the loop ends, and its migrations are destroyed with it.
    // The names keep registry order, including the one that occurs twice.
    for (const auto &migration : create())
        names << migration->name();
    return names;
}

std::vector<std::unique_ptr<IMigration>> create()
{
    std::vector<std::unique_ptr<IMigration>> list;
    list.reserve(count);
    // Positions count from 1. A new migration goes at the end, together with a higher count:
    // placed earlier, it would run before steps that databases in use have already applied.
    list.push_back(std::make_unique<InitMigration>());
    list.push_back(std::make_unique<AcquiringMigration>());
    list.push_back(std::make_unique<DxbxMigration>());
    list.push_back(std::make_unique<MqttSyncMigration>());
    list.push_back(std::make_unique<MenuFavoriteMigration>());
    list.push_back(std::make_unique<DxbxMarkingMigration>());
    // Position 7 shares its stored name with position 5. Both run in a start that finds the name
    // missing, and both are skipped once it is recorded.
    list.push_back(std::make_unique<MenuStoppedFavoriteFields>());
    list.push_back(std::make_unique<OrderDeliveryMigration>());
    list.push_back(std::make_unique<PaymentTransactionMigration>());
    list.push_back(std::make_unique<UpdatedBySyncMigration>());
    list.push_back(std::make_unique<OrderScreenAppMigration>());
    list.push_back(std::make_unique<WriteOffReceiptItemMigration>());
    list.push_back(std::make_unique<PromoImageMigration>());
    list.push_back(std::make_unique<RecipeChangeAddMigration>());
    list.push_back(std::make_unique<ReceiptItemNomenclatureUuid>());
    list.push_back(std::make_unique<KktTaskMigration>());
    list.push_back(std::make_unique<ClientTotalSpentMigration>());
    list.push_back(std::make_unique<KktByUserIdMigration>());
    list.push_back(std::make_unique<WarehouseMigration>());
    // This step creates barcode in the layout of CurrentSchema, not in one of its own, so a later
    // migration that adds a column already in that layout would collide with it.
    list.push_back(std::make_unique<BarcodeNomenclatureMigration>());
    list.push_back(std::make_unique<WarehouseSupplierMigration>());
    list.push_back(std::make_unique<SortMenuCategoriesMigration>());
    list.push_back(std::make_unique<DiscountBirhdayMigration>());
    list.push_back(std::make_unique<MaxBonusMenuMigration>());
    list.push_back(std::make_unique<ReceiptsManualMigration>());
    list.push_back(std::make_unique<LegalEntityUuidMenuMigration>());
    list.push_back(std::make_unique<NomenclatureScaleMigration>());
    list.push_back(std::make_unique<TsPiotMigration>());
    list.push_back(std::make_unique<DiscountOrderMigration>());
    list.push_back(std::make_unique<WriteoffReasonMigration>());
    list.push_back(std::make_unique<DiscountReplenishmenWithExpenseMigration>());
    list.push_back(std::make_unique<DepartmentsColorMigration>());
    list.push_back(std::make_unique<ReceiptItemStatusAtMigration>());
    // Copies the table order through a fixed column list, so every column it selects must exist by
    // position 34.
    list.push_back(std::make_unique<BookingTableMigration>());
    list.push_back(std::make_unique<FlowCommandsHashMigration>());
    // Checked only in builds with assertions enabled; elsewhere a wrong count merely makes
    // reserve() a poor guess.
    Q_ASSERT(list.size() == std::size_t(count));
    return list;
}

} // namespace MigrationRegistry

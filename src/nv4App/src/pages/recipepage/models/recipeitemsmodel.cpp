/*
 * Loads the items of one recipe and serves them by role. The constructor starts the only load by
 * calling templateUpdate() itself, and no table is watched. While a refresh is handled, m_updating
 * is raised by one callback and lowered by another.
 */
#include "recipeitemsmodel.h"

#include "services/logs/logger.h"

RecipeItemsModel::RecipeItemsModel(int recipeId, QObject *parent)
    : AbstractViewModel<RecipeItemRow>(true, parent)
    , m_recipeId(recipeId)
{
    // A virtual call made in a constructor resolves to this class's own version, so a subclass
    // override would not run here.
    templateUpdate();
}

RecipeItemsModel::~RecipeItemsModel()
{
    shutdown();
}

void RecipeItemsModel::templateUpdate()
{
    // An id of 0 stands for no recipe: a NULL recipe_id read with toInt() becomes 0. No query runs
    // and the list stays empty.
    if (m_recipeId == 0)
        return;
    const KitchenStatement statement = RecipeItemRow::statement(m_recipeId);
    // The row maker never returns an empty optional, so every record becomes a row. The last
    // callback raises m_updating and the count notifier lowers it; the two have to stay paired.
    refreshRows(
        statement,
        [](const QSqlRecord &record) { return std::optional(RecipeItemRow::fromRow(record)); },
        ViewModelFailure(__FILE__, 2), countChangeNotifier([this]() { m_updating.store(false); }), {},
        [this] {
            NV_TRACE();
            m_updating.store(true);
        });
}

QVariant RecipeItemsModel::data(const QModelIndex &index, int role) const
{
    const RecipeItemRow *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case NomenclatureNameRole:
        return row->name;
    case PrepareDescriptionRole:
        return row->prepare_description;
    case QuantityWriteoffRole:
        return row->quantity_writeoff;
    case QuantityGrossRole:
        return row->quantity_gross;
    case QuantityNetRole:
        return row->quantity_net;
    case ColdPercentRole:
        return row->cold_percent;
    case HotPercentRole:
        return row->hot_percent;
    case QuantityRole:
        return row->quantity;
    case MinQuantityInRole:
        return row->min_quantity_in;
    case StepQuantityInRole:
        return row->step_quantity_in;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecipeItemsModel::roleNames() const
{
    return {
        {NomenclatureNameRole, "nomenclatureNameRole"},
        {PrepareDescriptionRole, "prepareDescriptionRole"},
        {QuantityWriteoffRole, "quantityWriteoffRole"},
        {QuantityGrossRole, "quantityGrossRole"},
        {QuantityNetRole, "quantityNetRole"},
        {ColdPercentRole, "coldPercentRole"},
        {HotPercentRole, "hotPercentRole"},
        {QuantityRole, "quantityRole"},
        {MinQuantityInRole, "minQuantityInRole"},
        {StepQuantityInRole, "stepQuantityInRole"},
    };
}

/*
 * Shows the modifications and recipe items behind one receipt item, each row with a child list for
 * its own recipe. updateByReceiptItemUuid() sets the uuid and asks for an update; templateUpdate()
 * notes which uuid it queries, builds the rows with their children, and retires the children no
 * longer named. When the refresh ends, the noted uuid is compared with the wanted one to catch a
 * request made meanwhile.
 */
#include "recipewithrecipechangemodel.h"

#include "services/logs/logger.h"

RecipeWithRecipeChangeModel::RecipeWithRecipeChangeModel(QObject *parent)
    : AbstractViewModel<RecipeWithRecipeChangeRow>(true, parent)
{
}

RecipeWithRecipeChangeModel::~RecipeWithRecipeChangeModel()
{
    shutdown();
    QMutexLocker lock(&m_core->mutex);
    m_children.deleteAll();
}

void RecipeWithRecipeChangeModel::updateByReceiptItemUuid(const QString &uuid)
{
    // Asking again for the same receipt item does nothing, so it does not reload the card.
    if (uuid == m_uuid)
        return;
    m_uuid = uuid;
    update();
}

void RecipeWithRecipeChangeModel::templateUpdate()
{
    NV_TRACE();
    if (m_uuid.isEmpty())
        return;
    // Kept apart from m_uuid, which may change before the refresh ends.
    m_queriedUuid = m_uuid;
    const KitchenStatement statement = RecipeWithRecipeChangeRow::statement(m_uuid);
    refreshRows(
        statement,
        [this](const QSqlRecord &record) {
            RecipeWithRecipeChangeRow row = RecipeWithRecipeChangeRow::fromRow(record);
            // Rows with the same recipe id get the same child. Rows without a recipe have id 0 and
            // share a child that stays empty.
            row.recipeItemModel = createModel(row.recipeId);
            return std::optional(row);
        },
        ViewModelFailure(__FILE__, 2), countChangeNotifier([this]() {
            m_updating.store(false);
            // If A was queried and B requested meanwhile, m_uuid is B and m_queriedUuid is A, so
            // one more update runs for B. m_updating is lowered before that.
            if (m_uuid != m_queriedUuid)
                update();
        }),
        [this](const Rows &rows) { clearUnusedModels(rows); },
        [this] {
            NV_TRACE();
            m_updating.store(true);
        });
}

RecipeItemsModel *RecipeWithRecipeChangeModel::createModel(int recipeId)
{
    // The child gets no parent object; its life is governed by m_children, through
    // clearUnusedModels() and the destructor.
    return m_children.get(recipeId, [recipeId]() { return new RecipeItemsModel(recipeId); });
}

void RecipeWithRecipeChangeModel::clearUnusedModels(const Rows &rows)
{
    m_children.retireExcept(
        keysOf<int>(rows, [](const RecipeWithRecipeChangeRow &row) { return row.recipeId; }));
}

QVariant RecipeWithRecipeChangeModel::data(const QModelIndex &index, int role) const
{
    const RecipeWithRecipeChangeRow *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case NomenclatureNameRole:
        return row->nomenclatureName;
    case NomenclatureIdRole:
        return row->nomenclatureId;
    case RecipeNameRole:
        return row->recipeName;
    case RecipeIdRole:
        return row->recipeId;
    case ProcessDescriptionRole:
        return row->prepareDescription;
    case QuantityRole:
        return row->quantity;
    case RecipeItemModelRole:
        return QVariant::fromValue(row->recipeItemModel);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecipeWithRecipeChangeModel::roleNames() const
{
    return {
        {NomenclatureNameRole, "nomenclatureNameRole"},
        {NomenclatureIdRole, "nomenclatureIdRole"},
        {RecipeNameRole, "recipeNameRole"},
        {RecipeIdRole, "recipeIdRole"},
        {ProcessDescriptionRole, "processDescriptionRole"},
        {QuantityRole, "quantityRole"},
        {RecipeItemModelRole, "recipeItemModelRole"},
    };
}

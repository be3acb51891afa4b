/*
 * Holds the modifications of one dish as a list model, and manages the set of such lists for a
 * parent list. A single model either queries its own rows or starts from records already read, and
 * both ways pass through recipeChangeRowOf(). For a parent's refresh the order is readNew(), then
 * listOf() for each dish, then refreshChanged(); listOf() depends on the batch and keys that
 * readNew() left behind.
 */
#include "sqlrecipechangemodel.h"

#include "entities/receiptitemrecipechange.h"
#include "services/logs/logger.h"

SqlRecipeChangeModel::SqlRecipeChangeModel(QString receiptItemUuid, const AppEnv *env, QObject *parent)
    : AbstractViewModel<SqlRecipeChange>(false, parent)
    , m_env(env)
    , m_receiptItemUuid(std::move(receiptItemUuid))
{
    watchTables<ReceiptItemRecipeChange>(m_env);
    switchOn();
    update();
}

// Differs from the other constructor only in its last step: the given records fill the rows at
// once, and no update() is requested. Later changes still arrive through the watched table.
SqlRecipeChangeModel::SqlRecipeChangeModel(QString receiptItemUuid, const AppEnv *env, const SqlResult &first,
                                           QObject *parent)
    : AbstractViewModel<SqlRecipeChange>(false, parent)
    , m_env(env)
    , m_receiptItemUuid(std::move(receiptItemUuid))
{
    watchTables<ReceiptItemRecipeChange>(m_env);
    switchOn();
    fillFrom(first);
}

namespace {
std::optional<SqlRecipeChange> recipeChangeRowOf(const QSqlRecord &record, ResultColumns &columns)
{
    SqlRecipeChange row = SqlRecipeChange::fromRow(record, columns);
    // A modification whose nomenclature is not found has an empty name and is left out, in the
    // first fill as well as in later refreshes.
    if (row.uuid.isEmpty() || row.name.isEmpty())
        return std::nullopt;
    return row;
}
} // namespace

void SqlRecipeChangeModel::fillFrom(const SqlResult &records)
{
    fillRowsWith(records, &recipeChangeRowOf);
}

SqlRecipeChangeModel::~SqlRecipeChangeModel()
{
    shutdown();
}

void SqlRecipeChangeModel::templateUpdate()
{
    NV_TRACE();
    const KitchenStatement statement = SqlRecipeChange::statement(m_receiptItemUuid);
    refreshRows(statement, &recipeChangeRowOf, ViewModelFailure(__FILE__, 2), {}, {}, [] { NV_TRACE(); });
}

QVariant SqlRecipeChangeModel::data(const QModelIndex &index, int role) const
{
    const SqlRecipeChange *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case ReceiptItemUuidRole:
        return row->uuid;
    case NameRole:
        return row->recipeName.isEmpty() ? row->name
                                         : QStringLiteral("%1 (%2)").arg(row->name, row->recipeName);
    case QuantityRole:
        return row->quantity;
    default:
        return {};
    }
}

QHash<int, QByteArray> SqlRecipeChangeModel::roleNames() const
{
    return {
        {ReceiptItemUuidRole, "receiptItemUuidRole"},
        {NameRole, "nameRole"},
        {QuantityRole, "quantityRole"},
    };
}

void RecipeChangeLists::readNew(const SqlResult &records)
{
    QList<QString> fresh;
    ResultColumns columns;
    for (const QSqlRecord &record : records) {
        const QString uuid = columns.value(record, QLatin1StringView("uuid")).toString();
        if (!m_children.contains(uuid))
            fresh.append(uuid);
    }
    // The keys are kept apart from the records because a dish without modifications yields no
    // records. It still counts as read, so listOf() gives it an empty first fill instead of a
    // query.
    m_readKeys = QSet<QString>(fresh.cbegin(), fresh.cend());
    // With no new dishes no statement runs, and the previous batch is dropped.
    m_read = fresh.isEmpty() ? KitchenBatch() : KitchenBatch(KitchenBatch::runHere(SqlRecipeChange::batchStatement(fresh)),
                                                               QStringLiteral("uuid"));
}

SqlRecipeChangeModel *RecipeChangeLists::listOf(const QString &dishUuid)
{
    return m_children.get(dishUuid, [this, &dishUuid]() {
        if (m_readKeys.contains(dishUuid))
            return new SqlRecipeChangeModel(dishUuid, m_env, m_read.recordsOf(dishUuid));
        // Reached for a dish that the last readNew() did not cover; its list then queries for
        // itself.
        return new SqlRecipeChangeModel(dishUuid, m_env);
    });
}

void RecipeChangeLists::refreshChanged(const QHash<QString, QString> &before, const QHash<QString, QString> &after)
{
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        // A dish absent from `before` is new and its list has just been filled, so only a known
        // dish with a different status goes on.
        if (old == before.cend() || old.value() == it.value())
            continue;
        if (SqlRecipeChangeModel *list = m_children.value(it.key()))
            list->update();
    }
}

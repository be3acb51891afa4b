#include "sqlrecipechangemodel.h"

#include "entities/receiptitem.h"
#include "services/logs/logger.h"

SqlRecipeChangeModel::SqlRecipeChangeModel(QString receiptItemUuid, const AppEnv *env, QObject *parent)
    : AbstractViewModel<SqlRecipeChange>(false, parent)
    , m_env(env)
    , m_receiptItemUuid(std::move(receiptItemUuid))
{
    watchTables<ReceiptItem>(m_env);
    switchOn();
    update();
}

SqlRecipeChangeModel::~SqlRecipeChangeModel()
{
    shutdown();
}

void SqlRecipeChangeModel::templateUpdate()
{
    NV_TRACE();
    const KitchenStatement statement = SqlRecipeChange::statement(m_receiptItemUuid);
    refreshRows(
        statement,
        [](const QSqlRecord &record) -> std::optional<SqlRecipeChange> {
            SqlRecipeChange row = SqlRecipeChange::fromRow(record);
            if (row.uuid.isEmpty() || row.name.isEmpty())
                return std::nullopt;
            return row;
        },
        ViewModelFailure(__FILE__, 2), {}, {}, [] { NV_TRACE(); });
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

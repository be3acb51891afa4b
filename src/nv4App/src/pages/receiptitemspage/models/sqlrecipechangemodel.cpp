#include "sqlrecipechangemodel.h"

#include "entities/receiptitem.h"
#include "services/logs/logger.h"

SqlRecipeChangeModel::SqlRecipeChangeModel(QString receiptItemUuid, KitchenEnv env, QObject *parent)
    : AbstractViewModel<SqlRecipeChange>(false, parent)
    , m_env(std::move(env))
    , m_receiptItemUuid(std::move(receiptItemUuid))
{
    watchTables<ReceiptItem>(&m_env);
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
    runQuery(statement.sql, statement.values,
             [](const SqlResult &result) {
                 NV_TRACE();
                 Rows rows;
                 for (const QSqlRecord &record : result) {
                     SqlRecipeChange row = SqlRecipeChange::fromRow(record);
                     if (!row.uuid.isEmpty() && !row.name.isEmpty())
                         rows.append(row);
                 }
                 return rows;
             },
             ViewModelFailure(__FILE__, 2));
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

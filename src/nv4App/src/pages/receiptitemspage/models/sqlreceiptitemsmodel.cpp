/*
 * Fills a grid of dishes from SQL and keeps one modification list per dish beside the rows. A
 * change in the Order, ReceiptItem or Receipt tables, or in the general shift, asks for an update;
 * templateUpdate() then builds the statement and gives runQuery() two steps: rowsOf() turns
 * records into rows, and filled() brings the modification lists in line with them. The steps share
 * m_lists and m_statusBefore, so filled() relies on rowsOf() having run for the same refresh.
 * Views read the result through data(), by the names in roleNames().
 */
#include "sqlreceiptitemsmodel.h"

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "services/logs/logger.h"

SqlReceiptItemsModel::SqlReceiptItemsModel(const AppEnv *env, QObject *parent)
    : AbstractViewModel<SqlReceiptItem>(true, parent)
    , m_env(env)
    , m_lists(env)
{
    watchTables<Order, ReceiptItem, Receipt>(m_env);
    // The shift lives in the environment and not in one of the tables watched above, so it needs a
    // connection of its own.
    connect(&m_env->generalShift, &PrivateEnvVariable::changed, this, [this]() { update(); });
}

SqlReceiptItemsModel::~SqlReceiptItemsModel()
{
    shutdown();
    // Taken only once shutdown() has returned. The lists are deleted under the same mutex that
    // childrenModelEnable() and childrenModelDisable() hold while walking them.
    QMutexLocker lock(&m_core->mutex);
    m_lists.children().deleteAll();
}

void SqlReceiptItemsModel::templateUpdate()
{
    NV_TRACE();
    // Without a shift the statement lists nothing and the grid empties.
    const KitchenStatement statement = SqlReceiptItem::statement(KitchenFilter::of(m_env));
    runQuery(
        statement.sql, statement.values,
        [this](const SqlResult &records) {
            NV_TRACE();
            return rowsOf(records);
        },
        ViewModelFailure(__FILE__, 2), {}, [this](const Rows &rows) { filled(rows); });
}

SqlReceiptItemsModel::Rows SqlReceiptItemsModel::rowsOf(const SqlResult &records)
{
    // rows() still holds the previous fill here; the old statuses must be noted before the new
    // rows replace them, or filled() would have nothing to compare with.
    m_statusBefore = RecipeChangeLists::statusesOf(rows());
    // Must precede the loop: createModel() fills the lists of new dishes from this one batch,
    // where otherwise each new dish would run its own query.
    m_lists.readNew(records);
    Rows next;
    next.reserve(records.size());
    ResultColumns columns;
    for (const QSqlRecord &record : records) {
        SqlReceiptItem row = SqlReceiptItem::fromRow(record, columns);
        row.recipeChangeModel = createModel(row.uuid);
        next.append(std::move(row));
    }
    return next;
}

void SqlReceiptItemsModel::filled(const Rows &rows)
{
    clearUnusedModels(rows);
    // A dish that went from one status to another between the two fills has its list refreshed;
    // one with an equal status, or one that has just appeared, does not.
    m_lists.refreshChanged(m_statusBefore, RecipeChangeLists::statusesOf(rows));
}

SqlRecipeChangeModel *SqlReceiptItemsModel::createModel(const QString &uuid)
{
    return m_lists.listOf(uuid);
}

void SqlReceiptItemsModel::clearUnusedModels(const Rows &rows)
{
    // The uuids of the new rows are the ones to keep, so an empty result keeps no list at all.
    m_lists.children().retireExcept(keysOf<QString>(rows, [](const SqlReceiptItem &row) { return row.uuid; }));
}

void SqlReceiptItemsModel::childrenModelEnable()
{
    QMutexLocker lock(&m_core->mutex);
    for (SqlRecipeChangeModel *child : m_lists.children().all())
        child->switchOn();
}

void SqlReceiptItemsModel::childrenModelDisable()
{
    QMutexLocker lock(&m_core->mutex);
    for (SqlRecipeChangeModel *child : m_lists.children().all())
        child->switchOff();
}

int SqlReceiptItemsModel::indexByUuid(QString itemUuid)
{
    // Counts only the rows that are not ready. With rows A (ready), B and C, B is at 0 and C at 1,
    // while A itself gives -1 like an unknown uuid.
    int position = 0;
    for (const SqlReceiptItem &row : viewRows()) {
        if (row.status == ReceiptItemStatus::READY_STATUS)
            continue;
        if (row.uuid == itemUuid)
            return position;
        ++position;
    }
    return -1;
}

QVariant SqlReceiptItemsModel::data(const QModelIndex &index, int role) const
{
    const SqlReceiptItem *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case UuidRole:
        return row->uuid;
    case CreatedAtRole:
        return row->createdAt;
    case OrderCreatedAtRole:
        return row->orderCreatedAt;
    case CommentRole:
        return row->comment;
    case MenuNameRole:
        // There is no space before the bracket, so "Soup" with recipe "Large" reads "Soup(Large)";
        // the modification lists do put one there.
        return row->hasRecipe ? QStringLiteral("%1(%2)").arg(row->menuName, row->recipeName) : row->menuName;
    case MenuImageRole:
        return row->menuImage;
    case MenuIconRole:
        return row->menuIcon;
    case OrderNumberRole:
        return row->orderNumber;
    case TableNameRole:
        return row->tableName;
    case HallNameRole:
        return row->hallName;
    case UserFirstNameRole:
        return row->userFirstName;
    case UserLastNameRole:
        return row->userLastName;
    case QuantityRole:
        // Each row carries both quantities and the setting is read on every call, so choosing
        // between them needs no new query.
        return m_env->terminalConfig.value().is_group_receipt_item ? row->groupQuantity : row->quantity;
    case StatusRole:
        return row->status;
    case IsHasRecipeRole:
        return row->hasRecipe;
    case RecipeChangeModelRole:
        return QVariant::fromValue(row->recipeChangeModel);
    case MeasurementRole:
        return row->measurement;
    case ReceiptUuidRole:
        return row->receiptUuid;
    case MenuIdRole:
        return row->menuId;
    case IsItemDeletedRole:
        return row->isItemDeleted;
    default:
        return {};
    }
}

QHash<int, QByteArray> SqlReceiptItemsModel::roleNames() const
{
    return {
        {UuidRole, "uuidRole"},
        {CreatedAtRole, "createdAtRole"},
        {OrderCreatedAtRole, "orderCreatedAtRole"},
        {CommentRole, "commentRole"},
        {MenuNameRole, "menuNameRole"},
        {MenuImageRole, "menuImageRole"},
        {MenuIconRole, "menuIconRole"},
        {OrderNumberRole, "orderNumberRole"},
        {TableNameRole, "tableNameRole"},
        {HallNameRole, "hallNameRole"},
        {UserFirstNameRole, "userFirstNameRole"},
        {UserLastNameRole, "userLastNameRole"},
        {QuantityRole, "quantityRole"},
        {StatusRole, "statusRole"},
        {IsHasRecipeRole, "isHasRecipeRole"},
        {RecipeChangeModelRole, "recipeChangeModelRole"},
        {MeasurementRole, "measurementRole"},
        {ReceiptUuidRole, "receiptUuidRole"},
        {MenuIdRole, "menuIdRole"},
        {IsItemDeletedRole, "isItemDeletedRole"},
    };
}

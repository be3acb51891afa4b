/*
 * Holds the dish lines of one order and ties each to a list of its modifications kept in m_lists.
 * Records come either from the model's own query or from a parent that has read many orders at
 * once, and both ways run the same two steps. rowsOf() notes the old statuses and builds the new
 * rows, then filled() retires lists no longer used and passes on the statuses from before and
 * after. m_statusBefore carries the state between the steps, so they must run as a pair.
 */
#include "sqlorderitemsmodel.h"

#include "entities/order.h"
#include "entities/receiptitem.h"

SqlOrderItemsModel::SqlOrderItemsModel(const AppEnv *env, const QString &orderUuid, QObject *parent)
    : AbstractViewModel<SqlOrderItem>(false, parent)
    , m_env(env)
    , m_orderUuid(orderUuid)
    , m_lists(env)
{
    watchTables<Order, ReceiptItem>(m_env);
    switchOn();
    update();
}

// No tables are watched here, so a change in the database reaches this list only through the
// parent's refillWith().
SqlOrderItemsModel::SqlOrderItemsModel(const AppEnv *env, const QString &orderUuid, const SqlResult &first,
                                       QObject *parent)
    : AbstractViewModel<SqlOrderItem>(false, parent)
    , m_env(env)
    , m_orderUuid(orderUuid)
    , m_lists(env)
{
    // The parent hears the table changes and refills this list.
    switchOn();
    fillWithRecords(first, [this](const SqlResult &records) { return rowsOf(records); }, {},
                    [this](const Rows &rows) { filled(rows); });
}

SqlOrderItemsModel::~SqlOrderItemsModel()
{
    // This must happen here and not be left to the base class: the fill callbacks use m_lists, and
    // members are destroyed before the base destructor runs.
    shutdown();
    QMutexLocker lock(&m_core->mutex);
    m_lists.children().deleteAll();
}

void SqlOrderItemsModel::templateUpdate()
{
    // The filter is taken anew for each run, so a changed grouping or department choice applies
    // from the next update.
    const KitchenStatement statement = SqlOrderItem::statement(KitchenFilter::of(m_env), m_orderUuid);
    runQuery(
        statement.sql, statement.values, [this](const SqlResult &records) { return rowsOf(records); },
        ViewModelFailure(__FILE__, 2), {}, [this](const Rows &rows) { filled(rows); });
}

void SqlOrderItemsModel::refillWith(const SqlResult &records)
{
    // The parent does not read dishes for a list that is off, so the records may be empty for that
    // reason alone. Filling from them would wipe the list.
    if (!isEnabled()) {
        update();
        return;
    }
    fillWithRecords(records, [this](const SqlResult &read) { return rowsOf(read); }, {},
                    [this](const Rows &rows) { filled(rows); });
}

SqlOrderItemsModel::Rows SqlOrderItemsModel::rowsOf(const SqlResult &records)
{
    // rows() still holds the previous rows at this point; filled() needs their statuses once they
    // are replaced.
    m_statusBefore = RecipeChangeLists::statusesOf(rows());
    // m_lists gets the whole result before the loop asks it for the list of each dish.
    m_lists.readNew(records);
    Rows next;
    next.reserve(records.size());
    ResultColumns columns;
    for (const QSqlRecord &record : records) {
        SqlOrderItem row = SqlOrderItem::fromRow(record, columns);
        // The row only borrows the pointer. A merged line takes the list of the one item whose
        // uuid it carries; items with is_recipe_change set are grouped by their own uuid and so do
        // not merge.
        row.recipeChangeModel = createModel(row.uuid);
        next.append(std::move(row));
    }
    return next;
}

void SqlOrderItemsModel::filled(const Rows &rows)
{
    clearUnusedModels(rows);
    m_lists.refreshChanged(m_statusBefore, RecipeChangeLists::statusesOf(rows));
}

SqlRecipeChangeModel *SqlOrderItemsModel::createModel(const QString &dishUuid)
{
    return m_lists.listOf(dishUuid);
}

void SqlOrderItemsModel::clearUnusedModels(const Rows &rows)
{
    // The rows must be the new ones. When they are empty, no key is kept and all lists are
    // retired.
    m_lists.children().retireExcept(keysOf<QString>(rows, [](const SqlOrderItem &row) { return row.uuid; }));
}

void SqlOrderItemsModel::childrenModelEnable()
{
    // The fill adds and retires children, so the walk over them holds the mutex.
    QMutexLocker lock(&m_core->mutex);
    for (SqlRecipeChangeModel *child : m_lists.children().all())
        child->switchOn();
}

void SqlOrderItemsModel::childrenModelDisable()
{
    QMutexLocker lock(&m_core->mutex);
    for (SqlRecipeChangeModel *child : m_lists.children().all())
        child->switchOff();
}

QString SqlOrderItemsModel::status(int row) const
{
    const Rows &list = viewRows();
    // With three rows, 0 to 2 are valid; -1 and 3 give a null string.
    if (row < 0 || row >= list.size())
        return QString();
    return list.at(row).status;
}

QVariant SqlOrderItemsModel::data(const QModelIndex &index, int role) const
{
    const SqlOrderItem *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case UuidRole:
        return row->uuid;
    case QuantityRole:
        // For a line merged from 1 and 2, groupQuantity is 3 while quantity is that of a single
        // item. Rows read without grouping hold the same number in both.
        return m_env->terminalConfig.value().is_group_receipt_item ? row->groupQuantity : row->quantity;
    case CreatedAtRole:
        return row->createdAt;
    case MenuNameRole:
        // A dish "Soup" with the recipe "large" shows as "Soup(large)". Both values go into one
        // arg() call, so a "%2" inside a dish name is not taken for a placeholder.
        return row->recipeName.isEmpty() ? row->name
                                         : QStringLiteral("%1(%2)").arg(row->name, row->recipeName);
    case DepartmentColorRole:
        return row->color;
    case StatusRole:
        return row->status;
    case MeasurementRole:
        return row->measurement;
    case CommentRole:
        return row->comment;
    case RecipeChangeModelRole:
        return QVariant::fromValue(row->recipeChangeModel);
    case IsItemDeletedRole:
        return row->isItemDeleted;
    default:
        return {};
    }
}

QHash<int, QByteArray> SqlOrderItemsModel::roleNames() const
{
    // Views bind to these names. A new role needs an entry here as well as in the enum and in
    // data().
    return {
        {UuidRole, "uuidRole"},
        {QuantityRole, "quantityRole"},
        {CreatedAtRole, "createdAtRole"},
        {MenuNameRole, "menuNameRole"},
        {DepartmentColorRole, "departmentColorRole"},
        {StatusRole, "statusRole"},
        {MeasurementRole, "measurementRole"},
        {CommentRole, "commentRole"},
        {RecipeChangeModelRole, "recipeChangeModelRole"},
        {IsItemDeletedRole, "isItemDeletedRole"},
    };
}

/*
 * Lists the orders of the current shift and gives each card a dish list of its own. A refresh
 * reads the orders with one statement and the dishes of all lists that need them with a second,
 * then hands every list its share. Dish lists are kept in m_children by order uuid, so an order
 * that stays on the screen keeps the same list object across refreshes. Changes of the watched
 * tables or of the shift start a refresh, and lists of orders no longer among the rows are retired
 * after it.
 */
#include "sqlordersviewmodel.h"

#include "entities/order.h"
#include "entities/receiptitem.h"

SqlOrdersViewModel::SqlOrdersViewModel(const AppEnv *env, QObject *parent)
    : AbstractViewModel<SqlOrder>(true, parent)
    , m_env(env)
{
    // This model watches on behalf of its dish lists too, since lists made from a batch watch no
    // tables themselves.
    watchTables<Order, ReceiptItem>(m_env);
    // Delivered on this model's thread, whichever thread sets the shift.
    connect(&m_env->generalShift, &PrivateEnvVariable::changed, this, [this]() { update(); });
}

SqlOrdersViewModel::~SqlOrdersViewModel()
{
    // The fill callback uses m_children, so the model is shut down before the children are deleted
    // and while the member still exists.
    shutdown();
    QMutexLocker lock(&m_core->mutex);
    m_children.deleteAll();
}

void SqlOrdersViewModel::templateUpdate()
{
    // The callback below captures this copy, so orders and dishes are read with the same
    // departments and grouping even if the settings change in between.
    const KitchenFilter filter = KitchenFilter::of(m_env);
    // Without a shift no statement is run and the rows are left as they are; the shift's changed
    // signal calls update() again.
    if (filter.shiftUuid.isEmpty())
        return;
    const KitchenStatement statement = SqlOrder::listStatement(filter);
    runQuery(
        statement.sql, statement.values,
        [this, filter](const SqlResult &records) {
            // The dish lists of every order listed are read together, by
            // one statement: those listed for the first time are made from
            // it, those already shown are refilled from it (a list switched
            // off only notes that it needs an update).
            QList<QString> read;
            ResultColumns columns;
            for (const QSqlRecord &record : records) {
                const QString uuid = columns.value(record, QLatin1StringView("uuid")).toString();
                // The second loop skips the same status. The two tests must agree, or an order
                // would be listed without its dishes having been read.
                if (columns.value(record, QLatin1StringView("status")).toString() == QStringLiteral("given"))
                    continue;
                const SqlOrderItemsModel *child = m_children.value(uuid);
                // With A new, B shown and on, and C shown but off, only A and B are read. C is
                // still passed to refillWith(), which ignores the records and notes the update.
                if (!child || child->isEnabled())
                    read.append(uuid);
            }
            // If nothing is to be read, every listed order already has a list that is off, so the
            // empty batch is never used to fill one.
            const KitchenBatch batch = read.isEmpty()
                ? KitchenBatch()
                : KitchenBatch(KitchenBatch::runHere(SqlOrderItem::batchStatement(filter, read)),
                               QStringLiteral("order_uuid"));
            Rows rows;
            rows.reserve(records.size());
            for (const QSqlRecord &record : records) {
                SqlOrder row = SqlOrder::fromRow(record, columns);
                if (row.status == QStringLiteral("given"))
                    continue;
                if (SqlOrderItemsModel *shown = m_children.value(row.uuid)) {
                    // An order that was read but has no matching dishes gets no records, which
                    // empties its list.
                    shown->refillWith(batch.recordsOf(row.uuid));
                    row.itemModel = shown;
                } else {
                    row.itemModel = createModel(row.uuid, batch);
                }
                rows.append(std::move(row));
            }
            return rows;
        },
        ViewModelFailure(__FILE__, 2), {}, [this](const Rows &rows) { clearUnusedModels(rows); });
}

SqlOrderItemsModel *SqlOrdersViewModel::createModel(const QString &orderUuid, const KitchenBatch &firstRows)
{
    // The lambda holds references to the arguments, so get() has to run it before returning. The
    // list is made without a QObject parent: m_children keeps it, and the destructor deletes those
    // still held.
    return m_children.get(orderUuid, [this, &orderUuid, &firstRows]() {
        return new SqlOrderItemsModel(m_env, orderUuid, firstRows.recordsOf(orderUuid));
    });
}

void SqlOrdersViewModel::clearUnusedModels(const Rows &rows)
{
    // Given orders were left out of the rows, so their lists are retired here along with those of
    // orders the statement no longer returns.
    m_children.retireExcept(keysOf<QString>(rows, [](const SqlOrder &row) { return row.uuid; }));
}

void SqlOrdersViewModel::childrenModelEnable()
{
    // childrenModelEnable() of a dish list takes that list's mutex while this one is held. Code
    // that needs both must lock in the same order, parent first, to avoid a deadlock.
    QMutexLocker lock(&m_core->mutex);
    for (SqlOrderItemsModel *child : m_children.all()) {
        child->switchOn();
        child->childrenModelEnable();
    }
}

void SqlOrdersViewModel::childrenModelDisable()
{
    QMutexLocker lock(&m_core->mutex);
    for (SqlOrderItemsModel *child : m_children.all()) {
        // The dish list goes off before its modification lists. From then on refreshes leave it
        // out of the batch until it is switched on again.
        child->switchOff();
        child->childrenModelDisable();
    }
}

QVariant SqlOrdersViewModel::data(const QModelIndex &index, int role) const
{
    const SqlOrder *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case UuidRole:
        return row->uuid;
    case NumberRole:
        return row->number;
    case OpenDateRole:
        return row->createdAt;
    case TableNameRole:
        return row->tableName;
    case HallNameRole:
        return row->hallName;
    case UserFirstNameRole:
        return row->userFirstName;
    case UserLastNameRole:
        return row->userLastName;
    case StatusNameRole:
        return row->status;
    case ItemCountRole:
        return row->itemCount;
    case ItemCountReadyRole:
        return row->itemReadyCount;
    case CanFinishRole:
        // True for 3 ready of 3, false for 2 of 3, and also true when both counts are 0.
        return row->itemCount == row->itemReadyCount;
    case ItemModelRole:
        return QVariant::fromValue(row->itemModel);
    case CommentRole:
        return row->comment;
    default:
        return {};
    }
}

QHash<int, QByteArray> SqlOrdersViewModel::roleNames() const
{
    // A role missing here cannot be reached by name from a view, even if data() answers it.
    return {
        {UuidRole, "uuidRole"},
        {NumberRole, "numberRole"},
        {OpenDateRole, "openDateRole"},
        {TableNameRole, "tableNameRole"},
        {HallNameRole, "hallNameRole"},
        {UserFirstNameRole, "userFirstNameRole"},
        {UserLastNameRole, "userLastNameRole"},
        {StatusNameRole, "statusNameRole"},
        {ItemCountRole, "itemCountRole"},
        {ItemCountReadyRole, "itemCountReadyRole"},
        {CanFinishRole, "canFinishRole"},
        {ItemModelRole, "itemModelRole"},
        {CommentRole, "commentRole"},
    };
}

/*
 * Loads the dishes of one department in the current shift and serves them to the view by role. A
 * change of shift or of the order and receipt item tables asks for an update, and templateUpdate()
 * rebuilds the filter and the statement each time, so changed terminal settings take effect at the
 * next refresh.
 */
#include "sqldeparmentitemsmodel.h"

#include "entities/order.h"
#include "entities/receiptitem.h"
#include "services/logs/logger.h"

SqlDeparmentItemsModel::SqlDeparmentItemsModel(int departmentId, const AppEnv *env, QObject *parent)
    : AbstractViewModel<DepartmentReceiptItemRow>(false, parent)
    , m_env(env)
    , m_departmentId(departmentId)
{
    watchTables<Order, ReceiptItem>(m_env);
    connect(&m_env->generalShift, &PrivateEnvVariable::changed, this, [this]() { update(); });
    // Starts switched on: DepartmentsViewModel::childrenModelEnable() reaches only the children
    // that exist when it is called, and a department may appear later.
    switchOn();
    update();
}

SqlDeparmentItemsModel::~SqlDeparmentItemsModel()
{
    // Called here rather than left to the base class, while the members that templateUpdate()
    // reads still exist.
    shutdown();
}

void SqlDeparmentItemsModel::templateUpdate()
{
    NV_TRACE();
    const KitchenFilter filter = KitchenFilter::of(m_env);
    // No shift, no query.
    if (filter.shiftUuid.isEmpty())
        return;
    const KitchenStatement statement = DepartmentReceiptItemRow::statement(filter, m_departmentId);
    refreshRows(
        statement, [](const QSqlRecord &record, ResultColumns &columns) {
            return std::optional(DepartmentReceiptItemRow::fromRow(record, columns));
        },
        ViewModelFailure(__FILE__, 3), {}, {}, [] { NV_TRACE(); });
}

QVariant SqlDeparmentItemsModel::data(const QModelIndex &index, int role) const
{
    const DepartmentReceiptItemRow *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case UuidRole:
        return row->uuid;
    case MenuNameRole:
        // A dish "Soup" with recipe "Spicy" shows as "Soup(Spicy)". Both names go into one arg()
        // call, so a "%1" or "%2" inside a name is not replaced in its turn.
        return row->recipe_name.isEmpty() ? row->name
                                          : QStringLiteral("%1(%2)").arg(row->name, row->recipe_name);
    case StatusRole:
        return row->status;
    case DepartmentIdRole:
        return row->department_id;
    case IsPaidRole:
        return row->is_paid;
    case DepartmentColorRole:
        return row->color;
    case QuantityRole:
        // With merging on, items of 1 and 2 show as 3, where quantity would give only one item's
        // share. Rows read by the unmerged statement carry equal values in both fields, so they
        // show correctly even if the setting has just been turned on.
        return m_env->terminalConfig.value().is_group_receipt_item ? row->group_quantity : row->quantity;
    case CreatedAtRole:
        return row->created_at;
    case MeasurementRole:
        return row->measurement;
    case IsItemDeletedRole:
        return row->is_item_deleted;
    default:
        return {};
    }
}

// The names QML delegates use for the roles answered in data().
QHash<int, QByteArray> SqlDeparmentItemsModel::roleNames() const
{
    return {
        {UuidRole, "uuidRole"},
        {MenuNameRole, "menuNameRole"},
        {StatusRole, "statusRole"},
        {DepartmentIdRole, "departmentIdRole"},
        {IsPaidRole, "isPaidRole"},
        {DepartmentColorRole, "departmentColorRole"},
        {QuantityRole, "quantityRole"},
        {CreatedAtRole, "createdAtRole"},
        {MeasurementRole, "measurementRole"},
        {IsItemDeletedRole, "isItemDeletedRole"},
    };
}

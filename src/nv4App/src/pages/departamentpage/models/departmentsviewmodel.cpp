/*
 * Keeps the department columns and their counts current and gives each column a dish list that
 * survives refreshes. A reset of the department list, a change of shift or a change to orders or
 * receipt items asks for an update. templateUpdate() then runs the count statement, createModel()
 * finds or makes the dish list for each record, and clearUnusedModels() drops the lists of
 * departments missing from the new rows. The dish models and their filter wrappers sit in two maps
 * keyed by department id, which must change together under the model's mutex.
 */
#include "departmentsviewmodel.h"

#include "entities/order.h"
#include "entities/receiptitem.h"

DepartmentsViewModel::DepartmentsViewModel(const AppEnv *env, QObject *parent)
    : AbstractViewModel<DepartmentRow>(true, parent)
    , m_env(env)
{
    connect(&m_env->departmentModel, &QAbstractItemModel::modelReset, this, [this]() { update(); });
    watchTables<Order, ReceiptItem>(m_env);
    // On this model's thread, whichever thread sets the shift.
    connect(&m_env->generalShift, &PrivateEnvVariable::changed, this, [this]() { update(); });
}

DepartmentsViewModel::~DepartmentsViewModel()
{
    shutdown();
    QMutexLocker lock(&m_core->mutex);
    // The wrappers go first, since each one reads from a dish model that the next line deletes.
    qDeleteAll(std::exchange(m_wrappers, {}));
    m_children.deleteAll();
}

void DepartmentsViewModel::templateUpdate()
{
    const KitchenFilter filter = KitchenFilter::of(m_env);
    // Without a current shift there is nothing to select by, so no statement is run.
    if (filter.shiftUuid.isEmpty())
        return;
    const KitchenStatement statement = DepartmentRow::statement(filter);
    refreshRows(
        statement,
        [this](const QSqlRecord &record) {
            DepartmentRow row = DepartmentRow::fromRecord(record);
            // Looked up by id for every record, so a department that was already listed gets the
            // same wrapper pointer again.
            row.itemModel = createModel(row.id);
            return std::optional(row);
        },
        ViewModelFailure(__FILE__, 2), {}, [this](const Rows &rows) { clearUnusedModels(rows); });
}

// Returns the existing wrapper where there is one, which keeps the status tab chosen on that card
// across refreshes. Neither new object has a parent: the maps hold them, and Qt can't move an
// object with a parent to another thread.
FilteredDepartmentItemViewModel *DepartmentsViewModel::createModel(int id)
{
    if (m_children.contains(id))
        return m_wrappers.value(id, nullptr);
    FilteredDepartmentItemViewModel *wrapper = nullptr;
    // The factory makes the dish model and its wrapper together. The model is returned to
    // m_children, while the wrapper leaves through the captured reference to be stored in
    // m_wrappers.
    m_children.get(id, [this, id, &wrapper]() {
        auto *dishes = new SqlDeparmentItemsModel(id, m_env);
        wrapper = new FilteredDepartmentItemViewModel(dishes);
        // A new card starts on its pending dishes.
        wrapper->filterByItemStatus(ReceiptItemStatus::PENDING_STATUS);
        ViewModelBase::moveToAppThread(wrapper);
        return dishes;
    });
    m_wrappers.insert(id, wrapper);
    return wrapper;
}

void DepartmentsViewModel::clearUnusedModels(const Rows &rows)
{
    // With lists for departments 1, 2 and 3 and new rows for 1 and 3, only the list of 2 is
    // dropped.
    const QSet<int> keep = keysOf<int>(rows, [](const DepartmentRow &row) { return row.id; });
    for (auto it = m_wrappers.begin(); it != m_wrappers.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // deleteLater() leaves the deletion to the event loop of the wrapper's own thread, which
        // need not be the one running this.
        it.value()->deleteLater();
        // erase() already returns the next entry, so the iterator is advanced by hand only for
        // kept ones.
        it = m_wrappers.erase(it);
    }
    m_children.retireExcept(keep);
}

// The lock keeps the set of children from changing during the loop. The wrappers need no
// switching, as they only follow their source models.
void DepartmentsViewModel::childrenModelEnable()
{
    QMutexLocker lock(&m_core->mutex);
    for (SqlDeparmentItemsModel *child : m_children.all())
        child->switchOn();
}

void DepartmentsViewModel::childrenModelDisable()
{
    QMutexLocker lock(&m_core->mutex);
    for (SqlDeparmentItemsModel *child : m_children.all())
        child->switchOff();
}

QVariant DepartmentsViewModel::data(const QModelIndex &index, int role) const
{
    const DepartmentRow *row = viewRow(index);
    if (!row)
        return {};
    switch (role) {
    case IdRole:
        return row->id;
    case NameRole:
        return row->name;
    case ColorRole:
        return row->color;
    case ItemModelRole:
        return QVariant::fromValue(row->itemModel);
    case ItemPrepareCountRole:
        return row->prepareCount;
    case ItemPendingCountRole:
        return row->pendingCount;
    case ItemReadyCountRole:
        return row->readyCount;
    default:
        return {};
    }
}

// QML reaches a role through its name here, so a role added to data() needs an entry as well.
QHash<int, QByteArray> DepartmentsViewModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {NameRole, "nameRole"},
        {ColorRole, "colorRole"},
        {ItemModelRole, "itemModelRole"},
        {ItemPrepareCountRole, "itemPrepareCountRole"},
        {ItemPendingCountRole, "itemPendingCountRole"},
        {ItemReadyCountRole, "itemReadyCountRole"},
    };
}

#include "models/menumodel.h"

#include "repos/entityrepo.h"

void MenuRows::apply(const Menu &menu)
{
    if (menu.deleted_at != 0 || !menu.is_active) {
        const qsizetype removed = list.removeIf([&menu](const Menu &row) { return row.id == menu.id; });
        if (removed == 0)
            return;
        // The rows after a removed one moved up: index them again.
        byId.clear();
        for (qsizetype row = 0; row < list.size(); ++row)
            byId.insert(list.at(row).id, row);
        return;
    }
    bool matched = false;
    for (Menu &row : list) {
        if (row.id == menu.id) {
            row = menu;
            matched = true;
        }
    }
    if (!matched)
        append(menu);
}

MenuModel::MenuModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant MenuModel::data(const QModelIndex &index, int role) const
{
    const QList<Menu> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const Menu &m = list.at(index.row());
    switch (role) {
    case IdRole: return m.id;
    case UuidRole: return m.uuid;
    case LegalEntityUuidRole: return m.legal_entity_uuid;
    case CategoryIdRole: return m.category_id;
    case TableNameRole: return m.tableName();
    case VatRole: return m.vat;
    case TaxationRole: return m.taxation;
    case PriceRole: return m.price;
    case IsBulkRole: return m.is_bulk;
    case IsActiveRole: return m.is_active;
    case DepartmentIdRole: return m.department_id;
    case SortPositionRole: return m.sort_position;
    case ImageRole: return m.image;
    case IconRole: return m.icon;
    case IconColorRole: return m.icon_color;
    case CreatedAtRole: return m.created_at;
    case UpdatedAtRole: return m.updated_at;
    case DeletedAtRole: return m.deleted_at;
    case MeasurementRole: return m.measurement;
    case DescriptionRole: return m.description;
    case CompoundRole: return m.compound;
    case AllergensRole: return m.allergens;
    case CarbohydrateRole: return m.carbohydrate;
    case FatRole: return m.fat;
    case ProteinRole: return m.protein;
    case KilocaloriesRole: return m.kilocalories;
    case KktPaymentObjectIdRole: return m.kkt_payment_object_id;
    case NomenclatureIdRole: return m.nomenclature_id;
    case IsFavoriteRole: return m.is_favorite;
    case FavoriteByRole: return m.favorite_by;
    case FavoriteAtRole: return m.favorite_at;
    default: return QVariant();
    }
}

Menu MenuModel::byId(int id) const
{
    // One copy of list and index, taken together.
    const MenuRows rows = current();
    const auto it = rows.byId.constFind(id);
    return it == rows.byId.cend() ? Menu() : rows.list.at(*it);
}

VoidFuture MenuModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral(
        "SELECT * FROM menu WHERE is_active = 1 AND deleted_at IS NULL ORDER BY sort_position"));
}

VoidFuture MenuModel::insert(const Menu &menu)
{
    const auto show = m_lifetime.guard([this, menu]() {
        modifyRows([menu](MenuRows &rows) { rows.apply(menu); });
    });
    const FailureLog log = failureLog(QStringLiteral("save"));
    return chain(EntityRepo::insert(menu))
        .then([show]() { show(); })
        .onFailed([log](const AppException &e) {
            log(e);
            e.raise();
        });
}

VoidFuture MenuModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral(" DELETE FROM menu WHERE deleted_at IS NOT NULL AND (id NOT IN "
                                "(SELECT menu_id FROM receipt_item WHERE menu_id IS NOT NULL))"));
}

#include "discountmodel.h"

DiscountModel::DiscountModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant DiscountModel::data(const QModelIndex &index, int role) const
{
    const QList<Discount> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return {};
    const Discount &d = list.at(index.row());
    switch (role) {
    case IdRole:
        return d.id;
    case TypeRole:
        return d.type;
    case NameRole:
        return d.name;
    case PercentRole:
        return d.percent;
    case SumRole:
        return d.sum;
    case DescriptionRole:
        return d.description;
    case CalcTypeRole:
        return d.calc_type;
    case ForEntityRole:
        return d.forEntity;
    case DeletedAtRole:
        return d.deleted_at;
    case ScheduleRole:
        return d.schedule;
    default:
        // The other named roles carry no value.
        return {};
    }
}

QHash<int, QByteArray> DiscountModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {TypeRole, "typeRole"},
        {NameRole, "nameRole"},
        {PercentRole, "percentRole"},
        {SumRole, "sumRole"},
        {DescriptionRole, "descriptionRole"},
        {EntityRole, "entityRole"},
        {EntityIoTypeRole, "entityIoTypeRole"},
        {CalcTypeRole, "calcTypeRole"},
        {ForEntityRole, "forEntityRole"},
        {IsActiveRole, "isActive"},
        {IsDefaultRole, "isDefaultRole"},
        {IsStepsRole, "isStepsRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
        {ScheduleRole, "scheduleRole"},
    };
}

Discount DiscountModel::byId(int id) const
{
    return firstWhere([id](const Discount &d) { return d.id == id; });
}

int DiscountModel::indexOf(const int &id) const
{
    const int wanted = id;
    return indexWhere([wanted](const Discount &d) { return d.id == wanted; });
}

void DiscountModel::insertToModel(Discount *discount)
{
    if (!discount)
        return;
    const Discount copy = *discount;
    modifyRows([copy](EntityRows<Discount> &rows) { rows.append(copy); });
}

void DiscountModel::clearModel()
{
    modifyRows([](EntityRows<Discount> &rows) { rows.list.clear(); });
}

VoidFuture DiscountModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM discount ORDER BY id ASC;"));
}

VoidFuture DiscountModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral("DELETE FROM discount WHERE deleted_at IS NOT NULL AND id NOT IN ( "
                                " SELECT discount_id FROM receipt WHERE discount_id IS NOT NULL "
                                " UNION "
                                " SELECT discount_id FROM receipt_item WHERE discount_id IS NOT NULL "
                                " UNION "
                                " SELECT discount_id FROM discount_step WHERE discount_id IS NOT NULL );"));
}

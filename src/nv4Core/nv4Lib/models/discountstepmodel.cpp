#include "discountstepmodel.h"

DiscountStepModel::DiscountStepModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant DiscountStepModel::data(const QModelIndex &index, int role) const
{
    const QList<DiscountStep> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return {};
    const DiscountStep &s = list.at(index.row());
    switch (role) {
    case IdRole:
        return s.id;
    case DiscountIdRole:
        return s.discount_id;
    case StepRole:
        return s.step;
    case PercentRole:
        return s.percent;
    case UpAmountRole:
        return s.up_amount;
    case CreatedAtRole:
        return s.created_at;
    case UpdatedAtRole:
        return s.updated_at;
    default:
        return {};
    }
}

QHash<int, QByteArray> DiscountStepModel::roleNames() const
{
    return {
        {IdRole, "idRole"},
        {DiscountIdRole, "discountIdRole"},
        {StepRole, "stepRole"},
        {PercentRole, "percentRole"},
        {UpAmountRole, "upAmountRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
    };
}

DiscountStep DiscountStepModel::byId(int id) const
{
    return firstWhere([id](const DiscountStep &s) { return s.id == id; });
}

int DiscountStepModel::indexOf(const int &id) const
{
    const int wanted = id;
    return indexWhere([wanted](const DiscountStep &s) { return s.id == wanted; });
}

QList<DiscountStep> DiscountStepModel::byDiscountId(int discountId) const
{
    QList<DiscountStep> out;
    const QList<DiscountStep> list = rows();
    for (const DiscountStep &s : list) {
        if (s.discount_id == discountId)
            out.append(s);
    }
    return out;
}

VoidFuture DiscountStepModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM discount_step ORDER BY id ASC;"));
}

VoidFuture DiscountStepModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    return purge(QStringLiteral("DELETE FROM discount_step WHERE deleted_at IS NOT NULL"));
}

#include "discountschedulefilter.h"

#include <QAbstractItemModel>
#include <QJsonDocument>
#include <QJsonObject>

#include "entities/discount.h"
#include "schedulechecker.h"

namespace DiscountScheduleFilter {

QHash<int, QByteArray> roleNames(const QByteArray &descriptionName)
{
    return {
        {IdRole, "id"},
        {TypeRole, "type"},
        {NameRole, "name"},
        {PercentRole, "percent"},
        {SumRole, "sum"},
        {DescriptionRole, descriptionName},
        {EntityRole, "entityRole"},
        {EntityIoTypeRole, "entityIoTypeRole"},
        {CalcTypeRole, "calcType"},
        {ForEntityRole, "forEntityRole"},
        {IsActiveRole, "isActive"},
        {IsDefaultRole, "isDefaultRole"},
        {IsStepsRole, "isStepsRole"},
        {CreatedAtRole, "createdAtRole"},
        {UpdatedAtRole, "updatedAtRole"},
        {DeletedAtRole, "deletedAtRole"},
    };
}

bool acceptsRow(const QAbstractItemModel *source, int sourceRow, const QModelIndex &sourceParent,
                const ScheduleChecker &checker, const QString &forEntity)
{
    if (!source)
        return false;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    const QString type = source->data(index, TypeRole).toString();
    const QString target = source->data(index, ForEntityRole).toString();
    const qint64 deletedAt = source->data(index, DeletedAtRole).toLongLong();
    const QString schedule = source->data(index, ScheduleRole).toString();

    const QJsonObject scheduleObject = QJsonDocument::fromJson(schedule.toLatin1()).object();
    const bool inSchedule = checker.checkIsInSchedule(scheduleObject);

    return inSchedule && type == Discount::TYPE_SIMPLE && target == forEntity && deletedAt == 0;
}

} // namespace DiscountScheduleFilter

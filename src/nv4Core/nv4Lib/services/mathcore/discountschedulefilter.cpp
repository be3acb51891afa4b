/*
 * Holds the role table and the row test behind the two scheduled discount lists. The test reads a
 * row's fields by role from the source model, parses its schedule and asks the checker about the
 * current moment; nothing is kept between calls.
 */
#include "discountschedulefilter.h"

#include <QAbstractItemModel>
#include <QJsonDocument>
#include <QJsonObject>

#include "entities/discount.h"
#include "models/discountmodel.h"
#include "schedulechecker.h"

namespace DiscountScheduleFilter {

QHash<int, QByteArray> roleNames(const QByteArray &descriptionName)
{
    return {
        {DiscountModel::IdRole, "id"},
        {DiscountModel::TypeRole, "type"},
        {DiscountModel::NameRole, "name"},
        {DiscountModel::PercentRole, "percent"},
        {DiscountModel::SumRole, "sum"},
        {DiscountModel::DescriptionRole, descriptionName},
        {DiscountModel::EntityRole, "entityRole"},
        {DiscountModel::EntityIoTypeRole, "entityIoTypeRole"},
        {DiscountModel::CalcTypeRole, "calcType"},
        {DiscountModel::ForEntityRole, "forEntityRole"},
        {DiscountModel::IsActiveRole, "isActive"},
        {DiscountModel::IsDefaultRole, "isDefaultRole"},
        {DiscountModel::IsStepsRole, "isStepsRole"},
        {DiscountModel::CreatedAtRole, "createdAtRole"},
        {DiscountModel::UpdatedAtRole, "updatedAtRole"},
        {DiscountModel::DeletedAtRole, "deletedAtRole"},
    };
}

bool acceptsRow(const QAbstractItemModel *source, int sourceRow, const QModelIndex &sourceParent,
                const ScheduleChecker &checker, const QString &forEntity)
{
    if (!source)
        return false;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    const QString type = source->data(index, DiscountModel::TypeRole).toString();
    const QString target = source->data(index, DiscountModel::ForEntityRole).toString();
    // A role without a value converts to 0, so such a row counts as not deleted.
    const qint64 deletedAt = source->data(index, DiscountModel::DeletedAtRole).toLongLong();
    const QString schedule = source->data(index, DiscountModel::ScheduleRole).toString();

    // A parse error gives a null document, and object() of a null or array document is an empty
    // object, so the checker gets an object without entries and no error is raised.
    const QJsonObject scheduleObject = QJsonDocument::fromJson(schedule.toLatin1()).object();
    const bool inSchedule = checker.checkIsInSchedule(scheduleObject);

    // The texts are compared exactly, so a type or target in another letter case fails the test.
    return inSchedule && type == Discount::TYPE_SIMPLE && target == forEntity && deletedAt == 0;
}

} // namespace DiscountScheduleFilter

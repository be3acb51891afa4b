#include "kitchenfilter.h"

#include <QStringList>

#include "services/env/terminalconfig.h"

KitchenFilter KitchenFilter::from(const QString &shiftUuid, const TermianlConfig &config)
{
    KitchenFilter filter;
    filter.shiftUuid = shiftUuid;
    filter.showNonPaidOrders = config.is_show_non_paid_orders;
    filter.groupItems = config.is_group_receipt_item;
    filter.departmentIds = idsOf(config.departmentsId);
    return filter;
}

QList<int> KitchenFilter::idsOf(const QJsonArray &array)
{
    QList<int> ids;
    ids.reserve(array.size());
    for (const QJsonValue &value : array)
        ids.append(value.toInt(0));
    return ids;
}

QString KitchenFilter::paidClause() const
{
    return showNonPaidOrders ? QString() : QStringLiteral("AND o.is_paid = 1 ");
}

QString KitchenFilter::idPlaceholders() const
{
    QStringList marks;
    marks.reserve(departmentIds.size());
    for (qsizetype i = 0; i < departmentIds.size(); ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

QVariantList KitchenFilter::idValues() const
{
    QVariantList values;
    values.reserve(departmentIds.size());
    for (int id : departmentIds)
        values.append(id);
    return values;
}

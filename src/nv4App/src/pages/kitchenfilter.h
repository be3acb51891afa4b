#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantList>

class TermianlConfig;

// What the kitchen's statements select by: the current general shift and
// the terminal's switches, read afresh for every refresh.
struct KitchenFilter
{
    QString shiftUuid;
    bool showNonPaidOrders = false;
    bool groupItems = true;
    // The departments this terminal cooks for; empty means all.
    QList<int> departmentIds;

    static KitchenFilter from(const QString &shiftUuid, const TermianlConfig &config);

    // Each element as a whole number; anything else counts as 0.
    static QList<int> idsOf(const QJsonArray &array);

    // "AND o.is_paid = 1 " unless the terminal shows unpaid orders.
    QString paidClause() const;
    // One "?" per department id, separated by commas.
    QString idPlaceholders() const;
    QVariantList idValues() const;
};

// An SQL text with the values bound to its placeholders, in order.
struct KitchenStatement
{
    QString sql;
    QVariantList values;
};

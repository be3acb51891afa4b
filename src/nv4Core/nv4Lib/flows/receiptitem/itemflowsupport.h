#pragma once

// Small pieces the receipt-item flows share beside the common flow steps.

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "flows/flowsteps.h"

#include <cmath>
#include <limits>

namespace ItemFlow {

using namespace FlowSteps;

// The elements of an array of uuids as texts, in order.
inline QList<QString> uuidList(const QJsonArray &array)
{
    QList<QString> uuids;
    uuids.reserve(array.size());
    for (const QJsonValue &v : array)
        uuids.append(v.toString());
    return uuids;
}

// A double truncated toward zero to whole kopecks. A sum that the 64-bit
// money type cannot hold (or no number at all) is refused with
// ["Неверное количество", ""]: it comes from a price or quantity too large.
inline qint64 truncKopecks(double value)
{
    // 2^63: the first value beyond the range of qint64.
    constexpr double limit = 9223372036854775808.0;
    const double whole = std::trunc(value);
    if (!std::isfinite(whole) || whole >= limit || whole < -limit)
        throw TextException(tr("Неверное количество"), QString());
    return static_cast<qint64>(whole);
}

} // namespace ItemFlow

class BusinessAccessService;

namespace ItemFlow {

// Asks the business rules whether the selected order may be changed; when
// not, throws a TextException with `message` and the rule's own text as the
// description.
void checkEditOrder(const BusinessAccessService *rules, const QString &message);

} // namespace ItemFlow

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

// A double truncated toward zero to whole kopecks (a value that is not a
// number, or out of range, gives 0).
inline qint64 truncKopecks(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    return static_cast<qint64>(std::trunc(value));
}

} // namespace ItemFlow

class BusinessAccessService;

namespace ItemFlow {

// Asks the business rules whether the selected order may be changed; when
// not, throws a TextException with `message` and the rule's own text as the
// description.
void checkEditOrder(const BusinessAccessService *rules, const QString &message);

} // namespace ItemFlow

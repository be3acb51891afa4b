#pragma once

#include "flows/iflow.h"

// Base of the flows that create orders: gives them the number of the next
// order under the point's numbering scheme (PointConfig::type_numbering_orders).
//
//   scheme                      earlier orders  per general shift  restarts after 100
//   "point_without_deleted"     not deleted     no                 no
//   "point_with_deleted"        all             no                 no
//   "shift_without_deleted"     not deleted     yes                no
//   "shift_with_deleted"        all             yes                no
//   "loop_100_without_deleted"  not deleted     no                 yes
//   "loop_100_with_deleted"     all             no                 yes
//   any other text              as "point_without_deleted"
//
// The number follows the most recently created numbered order that counts
// (by creation time, not the greatest number), read by its digits alone.
// Nothing is reserved: two orders created at once may get the same number.
class IChangeOrder : public IFlow
{
public:
    IChangeOrder(AppEnv *env, const AppServices &services, QJsonObject args, QString logName);

protected:
    // Waits for a query: call it on a worker thread (inside the flow's
    // transaction). A failed query is rethrown as its DBException.
    QString nextOrderNumber() const;

public:
    // Which earlier orders count under a scheme: deleted ones too, and only
    // those of the current general shift.
    struct Switches
    {
        bool withDeleted = false;
        bool inShift = false;
    };
    static Switches switchesFor(const QString &scheme);

    // The number that follows `latest` under a scheme: its digits read as a
    // 32-bit number (0 when none or too large) plus 1, or "1" after 100 and
    // more in the loop_100 schemes.
    static QString numberAfter(const QString &scheme, const QString &latest);
};

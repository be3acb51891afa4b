#pragma once

#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QString>

class QAbstractItemModel;
class ScheduleChecker;

// What the two scheduled discount lists (DiscountReceiptViewModel,
// DiscountReceiptItemViewModel) share: their role names and the row test that
// keeps a simple discount in force now. Both read the discount list model's
// roles (DiscountModel::Roles) by number.
namespace DiscountScheduleFilter {

// The role names the lists publish (the schedule role is not published);
// role 262 is named by the caller.
QHash<int, QByteArray> roleNames(const QByteArray &descriptionName);

// Whether the source row is a live "simple" discount for `forEntity` whose
// schedule covers the checker's current moment. The schedule text is parsed
// anew for every test; an empty, invalid or non-object text restricts
// nothing.
bool acceptsRow(const QAbstractItemModel *source, int sourceRow, const QModelIndex &sourceParent,
                const ScheduleChecker &checker, const QString &forEntity);

} // namespace DiscountScheduleFilter

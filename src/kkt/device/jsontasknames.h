#pragma once

#include <QMap>
#include <QString>

#include "kkt/tasks/itask.h"
#include "kkt/tasks/receiptitems.h"

// The names of the JSON task dialect the Lirion and OSTREL registers share:
// what the system's own codes are called in a task. Each table is built
// once, on first use, and never changes, so any thread may read it.
namespace Kkt::JsonTaskNames {

// A receipt line's VAT rate ("no", "vat0" ... "vat122") to its "tax" type
// ("none", "vat0" ... "vat122").
const QMap<QString, QString> &taxTypes();
// The taxation system ("osn", "usn_income", ...) to its "taxationType".
const QMap<QString, QString> &taxationTypes();
// The measure code (796 a piece, 163 a gram, ...) to its
// "measurementUnit"; 0 is "otherUnits".
const QMap<int, QString> &measurementUnits();
// The planned status of a marked item to its "itemEstimatedStatus".
const QMap<ITask::EstimatedKmStatus, QString> &markingStatuses();
// The receipt's operation to the task "type" ("sell", "buyReturn", ...).
const QMap<PaymentOperation, QString> &receiptTypes();

} // namespace Kkt::JsonTaskNames

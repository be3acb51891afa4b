#pragma once

#include <QSharedPointer>
#include <QString>

#include "flows/iflow.h"

struct ReceiptItemInWorkState;

// "change_receipt_item_in_work": sends the order's dishes that are not yet
// in work to the kitchen. For every department, first the new dishes and
// then those deleted with a write-off reason (a cancellation ticket): when a
// printer of the department takes the kitchen ticket it is printed, and
// only after it has printed are the department's dishes marked in work
// (in_work, updated_at) and stored with their outbox records in one
// transaction; without such a printer, when the point runs kitchen screens,
// the dishes go to work without a ticket.
//
// A ticket counts as printed only when the printer took every byte of it.
// A department whose ticket printed on some of its printers and failed on
// others keeps its dishes out of work; the next run prints the ticket only
// on the printers that have not printed those dishes, and the dishes go to
// work once every printer of the department has printed them.
// One run per order at a time: a run of an order that is already being put
// to work waits for that run, then does what is still due.
//
// Arguments: "uuid" (the order; absent means the order selected when the
// flow is made). Answers [] when nothing is due or every department was
// served, ["Нет принтеров для печати", "Проверьте настройки принтеров"] when
// no department could be served, else the message of the last department
// that failed with a description naming every failure (each printer with its
// address, its department and the reason) and, when other departments were
// served, "Блюда остальных цехов отправлены.". The printers are never waited
// for on a pool thread, and no write lock is held while they print.
class ReceiptItemInWorkFlow : public IFlow
{
public:
    ReceiptItemInWorkFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("change_receipt_item_in_work"); }

    QFuture<QList<QJSValue>> run() override;

private:
    // The order read for printing and the departments' error pair, shared
    // with the departments' chains, which may end after the flow is gone.
    QSharedPointer<ReceiptItemInWorkState> m_state;
    QString m_orderUuid;
};

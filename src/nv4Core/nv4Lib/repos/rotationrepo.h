#pragma once

#include <QFuture>
#include <QObject>

// The data-retention statements of the main database: each operation runs
// one DELETE that removes old, soft-deleted or orphaned rows of one table.
// Removals stay local: nothing is queued in the outbox.
//
// The cut-off of the operations with a day count is the database's current
// time minus that many days (strftime('%s', 'now', '-N day')); a negative
// count makes it NULL, so every time condition is false. The orphan tests
// see only what earlier steps removed, so the purge runs the operations in
// this order: orders, (shifts,) shift transactions, receipts, receipt items,
// payments, fiscal receipts, clients, shift amounts, manual receipts and
// their items, kegs, taps, keg actions.
//
// A failure of removeOldKegs, removeOldTaps, removeOldKegActions,
// removeAllKegs and removeAllTaps reaches the returned future; every other
// operation logs it as one critical record
//   [REPO][ROTATION] op=<operation> status=error msg="..." desc="..."
// and finishes its future normally.
class RotationRepo : public QObject
{
    Q_OBJECT
public:
    explicit RotationRepo(QObject *parent = nullptr);

    // Closed orders of shifts closed before the cut-off (except the newest
    // numbered live order and the newest numbered deleted one), and deleted
    // orders created before the cut-off.
    static QFuture<void> removeOldOrders(int day);
    // Receipts whose order is gone, and deleted receipts created before the
    // cut-off.
    static QFuture<void> removeOldReceipts(int day);
    // Items whose receipt is gone, and items deleted before the cut-off.
    static QFuture<void> removeOldReceiptItems(int day);
    // Payments whose receipt is gone (the day count is not used).
    static QFuture<void> removeOldReceiptPayments(int day);
    // Fiscal receipts whose receipt is gone (the day count is not used).
    static QFuture<void> removeOldReceiptFiscals(int day);
    // Transactions whose shift is gone and every deleted transaction (the
    // day count is not used).
    static QFuture<void> removeOldShiftTransactions(int day);
    // Deleted amounts created before the cut-off.
    static QFuture<void> removeOldShiftAmounts(int day);
    // Manual receipts deleted before the cut-off, and every one created more
    // than 7 days ago.
    static QFuture<void> removeOldReceiptManuals(int day);
    // The same rule for the items of manual receipts.
    static QFuture<void> removeOldReceiptManualItems(int day);
    // Keg actions whose keg is gone or deleted, and actions deleted before
    // the cut-off.
    static QFuture<void> removeOldKegActions(int day);

    // Deleted clients that no order names.
    static QFuture<void> removeOldClients();
    // Every deleted keg.
    static QFuture<void> removeOldKegs();
    // Every deleted tap.
    static QFuture<void> removeOldTaps();
    // Every deleted receipt-item modifier.
    static QFuture<void> removeOldReceiptItemRecipeChanges();
    // Every keg.
    static QFuture<void> removeAllKegs();
    // Every tap.
    static QFuture<void> removeAllTaps();
};

/*
 * Deletes rows that are outdated, soft-deleted or left without a parent. The methods do not call
 * each other, yet they build on one another: removing orders orphans their receipts, and removing
 * receipts orphans items, payments and fiscal rows, so a run in that order clears a whole chain,
 * while another order leaves the rest for the next run. Failures of the keg and tap methods reach
 * the caller; the others go through runLogged(), which logs an AppException and lets the future
 * finish normally.
 */
#include "rotationrepo.h"

#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

namespace {

// The strftime() modifier of the cut-off, bound as a value.
QString cutOff(int day)
{
    // 30 gives "-30 day", so strftime('%s', 'now', ?) is the Unix time 30 days ago; 0 gives the
    // present moment.
    return QStringLiteral("-%1 day").arg(day);
}

// Runs the statement; its failure reaches the future.
QFuture<void> run(const QString &sql, const QVariantList &values = {})
{
    return chain(AsyncSQLQuery::exec(sql, values)).then([](const SqlResult &) {});
}

// Runs the statement; an AppException is logged under the operation's name
// and the future finishes normally.
QFuture<void> runLogged(const char *op, const QString &sql, const QVariantList &values = {})
{
    // `op` is captured as a bare pointer and may be read after this call has returned, so it must
    // be a string literal or live as long.
    return chain(run(sql, values)).onFailed([op](const AppException &e) {
        NV_LOG_CRITICAL("[REPO][ROTATION] op=" << op << " status=error msg=" << e.message()
                                               << " desc=" << e.description());
    });
}

} // namespace

RotationRepo::RotationRepo(QObject *parent)
    : QObject(parent)
{
}

QFuture<void> RotationRepo::removeOldOrders(int day)
{
    const QString c = cutOff(day);
    // An order that is not deleted goes when both it and its shift were closed before the cut-off:
    // with day 30, one closed 40 days ago stays if its shift closed 29 days ago. The numbered live
    // order created last is kept, however old it is. The modifier is bound three times, once for
    // each question mark.
    return runLogged(
        "removeOldOrders",
        QStringLiteral(
            " WITH excluded_orders AS (   SELECT uuid FROM (       SELECT uuid FROM `order` WHERE "
            "number IS NOT NULL AND deleted_at IS NULL        ORDER BY created_at DESC LIMIT 1   )  "
            "  UNION    SELECT uuid FROM (       SELECT uuid FROM `order` WHERE number IS NOT NULL "
            "AND deleted_at IS NOT NULL        ORDER BY created_at DESC LIMIT 1   ) )  DELETE FROM "
            "`order`  WHERE  uuid NOT IN (SELECT uuid FROM excluded_orders) AND (closed_at < "
            "strftime('%s', 'now', ?) AND closed_at IS NOT NULL  AND shift_uuid IN ( SELECT uuid "
            "FROM shift WHERE closed_at < strftime('%s', 'now', ?) AND closed_at IS NOT NULL  )) OR "
            "((created_at < strftime('%s', 'now', ?)) AND deleted_at IS NOT NULL); "),
        {c, c, c});
}

QFuture<void> RotationRepo::removeOldShiftTransactions(int day)
{
    Q_UNUSED(day);
    // No age is tested: a transaction goes as soon as it is soft-deleted or its shift row is gone.
    return runLogged("removeOldShiftTransactions",
                     QStringLiteral("DELETE FROM shift_transaction  WHERE shift_uuid NOT IN ( SELECT "
                                    "uuid FROM shift)  OR deleted_at IS NOT NULL;"));
}

QFuture<void> RotationRepo::removeOldReceipts(int day)
{
    // A receipt without its order goes at once, whatever its age; the cut-off applies to
    // soft-deleted receipts and is measured from created_at, not from the deletion. While `order`
    // has rows, a receipt whose order_uuid is NULL is no orphan, since NULL NOT IN a filled list
    // is not true.
    return runLogged("removeOldReceipts",
                     QStringLiteral("DELETE FROM receipt  WHERE order_uuid NOT IN ( SELECT uuid FROM "
                                    "`order` )  OR (created_at < strftime('%s', 'now', ?) AND "
                                    "deleted_at IS NOT NULL); "),
                     {cutOff(day)});
}

QFuture<void> RotationRepo::removeOldReceiptItems(int day)
{
    // Here the age counts from deleted_at: with day 30, an item deleted 31 days ago goes, and one
    // deleted 29 days ago stays while its receipt exists.
    return runLogged("removeOldReceiptItems",
                     QStringLiteral(" DELETE FROM receipt_item WHERE receipt_uuid NOT IN ( SELECT uuid "
                                    "FROM receipt) OR (deleted_at IS NOT NULL AND deleted_at < "
                                    "strftime('%s', 'now', ?));"),
                     {cutOff(day)});
}

QFuture<void> RotationRepo::removeOldReceiptPayments(int day)
{
    Q_UNUSED(day);
    // The missing receipt is the whole test, so payments follow their receipt and are not judged
    // by age.
    return runLogged("removeOldReceiptPayments",
                     QStringLiteral(" DELETE  FROM receipt_payment  WHERE receipt_uuid NOT IN ( SELECT "
                                    "uuid FROM receipt)"));
}

QFuture<void> RotationRepo::removeOldReceiptFiscals(int day)
{
    Q_UNUSED(day);
    // Same rule as for payments: the row lives as long as its receipt.
    return runLogged("removeOldReceiptFiscals",
                     QStringLiteral("DELETE FROM receipt_fiscal  WHERE receipt_uuid NOT IN ( SELECT "
                                    "uuid FROM receipt)"));
}

QFuture<void> RotationRepo::removeOldClients()
{
    // A deleted client stays while an order names it, so clearing old orders first frees more
    // clients. The inner IS NOT NULL keeps one order without a client from blocking the deletion.
    return runLogged("removeOldClients",
                     QStringLiteral("DELETE FROM client  WHERE deleted_at IS NOT NULL  AND uuid NOT IN "
                                    "(SELECT client_uuid FROM `order` WHERE client_uuid IS NOT NULL)"));
}

QFuture<void> RotationRepo::removeOldShiftAmounts(int day)
{
    // Both tests must hold: a live amount stays at any age, and a deleted one stays until its
    // creation lies before the cut-off.
    return runLogged("removeOldShiftAmounts",
                     QStringLiteral("DELETE FROM shift_amount WHERE (created_at < strftime('%s', "
                                    "'now', ?) AND deleted_at IS NOT NULL);"),
                     {cutOff(day)});
}

QFuture<void> RotationRepo::removeOldReceiptManuals(int day)
{
    // `day` governs the soft-deleted rows; apart from it, a fixed limit of seven days from
    // creation applies to live rows too. With day 30, a live row created 8 days ago is deleted.
    return runLogged("removeOldReceiptManuals",
                     QStringLiteral(" DELETE FROM receipt_manual WHERE deleted_at IS NOT NULL AND "
                                    "deleted_at < strftime('%s', 'now', ?)  OR (created_at < "
                                    "strftime('%s', 'now', '-7 day'))"),
                     {cutOff(day)});
}

QFuture<void> RotationRepo::removeOldReceiptManualItems(int day)
{
    // The same two limits, tested on the item's own times and not through its receipt.
    return runLogged("removeOldReceiptManualItems",
                     QStringLiteral(" DELETE FROM receipt_manual_item WHERE deleted_at IS NOT NULL AND "
                                    "deleted_at < strftime('%s', 'now', ?)  OR (created_at < "
                                    "strftime('%s', 'now', '-7 day'))"),
                     {cutOff(day)});
}

QFuture<void> RotationRepo::removeOldKegs()
{
    return run(QStringLiteral("DELETE FROM keg WHERE deleted_at IS NOT NULL"));
}

QFuture<void> RotationRepo::removeOldTaps()
{
    return run(QStringLiteral("DELETE FROM tap WHERE deleted_at IS NOT NULL"));
}

QFuture<void> RotationRepo::removeOldKegActions(int day)
{
    // A soft-deleted keg counts as gone here, so its actions are removed even before
    // removeOldKegs() has run. With no live keg at all the list is empty, NOT IN holds for each
    // row, and the table is emptied.
    return run(QStringLiteral(" DELETE FROM keg_action WHERE keg_uuid NOT IN ( SELECT uuid FROM keg "
                              "WHERE deleted_at IS NULL) OR (deleted_at IS NOT NULL AND deleted_at < "
                              "strftime('%s', 'now', ?));"),
               {cutOff(day)});
}

QFuture<void> RotationRepo::removeOldReceiptItemRecipeChanges()
{
    // Soft-deleted changes go at once, with no cut-off.
    return runLogged("removeOldReceiptItemRecipeChanges",
                     QStringLiteral("DELETE FROM receipt_item_recipe_change WHERE deleted_at IS NOT NULL"));
}

QFuture<void> RotationRepo::removeAllKegs()
{
    // Live kegs go too, unlike in removeOldKegs(); a later removeOldKegActions() then finds no keg
    // and deletes all actions.
    return run(QStringLiteral("DELETE FROM keg"));
}

QFuture<void> RotationRepo::removeAllTaps()
{
    // Empties the table whatever the state of its rows, where removeOldTaps() takes the
    // soft-deleted ones.
    return run(QStringLiteral("DELETE FROM tap"));
}

/*
 * Pins the exact text of the string constants that the entity, configuration and shared classes
 * use for statuses, types and modes. values_data() pairs each listed constant with a literal and
 * counts the rows, and values() compares the two for one row at a time. A separate test guards
 * words that are easily confused between classes. Because these words are written into columns and
 * JSON fields, changing one would stop it matching data already stored, so a failure here calls
 * for a decision about that data and not just a new literal.
 */
#include <QTest>

#include "entities/discount.h"
#include "entities/kegaction.h"
#include "entities/nomenclature.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptmanual.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "services/env/pointconfig.h"
#include "shared/sharedconstants.h"

// The shared words written into columns and JSON fields, each in the class
// that owns it. The sale-task kinds (Kkt::BaseSellTask) and the printer table
// name (Printing::IPrinterDevice) come with those classes.
class TstSharedConstants : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void values_data();
    void values();
    void spellingsThatDiffer();
};

// The expected words are typed out as literals and not taken from the constants, since otherwise a
// changed constant would agree with itself.
void TstSharedConstants::values_data()
{
    QTest::addColumn<QString>("constant");
    QTest::addColumn<QString>("expected");
    // Counts the rows as they are added, and the total is compared at the end of this function.
    // Adding or removing a row therefore means changing that number as well.
    int count = 0;
    // Adds one row under the constant's qualified name, so a failure names the constant at once.
    // The counter is captured by reference, since a copy would leave the outer count at 0. Latin-1
    // is enough because the expected words are plain ASCII.
    const auto row = [&count](const char *name, const QString &constant, const char *expected) {
        ++count;
        QTest::newRow(name) << constant << QString::fromLatin1(expected);
    };
    // The status classes repeat words such as "pending", but each class owns its constants. They
    // are listed separately so that a change in one class is noticed even if the others stay as
    // they were.
    row("ReceiptItemStatus::PENDING_STATUS", ReceiptItemStatus::PENDING_STATUS, "pending");
    row("ReceiptItemStatus::PREPARING_STATUS", ReceiptItemStatus::PREPARING_STATUS, "preparing");
    row("ReceiptItemStatus::READY_STATUS", ReceiptItemStatus::READY_STATUS, "ready");
    // The five words here recur in the Lmchz and TsPiot groups below, so a text alone doesn't tell
    // which status class it came from.
    row("ReceiptItemRrStatus::PENDING_STATUS", ReceiptItemRrStatus::PENDING_STATUS, "pending");
    row("ReceiptItemRrStatus::SUCCESS_STATUS", ReceiptItemRrStatus::SUCCESS_STATUS, "success");
    row("ReceiptItemRrStatus::BLOCKED_STATUS", ReceiptItemRrStatus::BLOCKED_STATUS, "blocked");
    row("ReceiptItemRrStatus::ERROR_STATUS", ReceiptItemRrStatus::ERROR_STATUS, "error");
    row("ReceiptItemRrStatus::CANCEL_STATUS", ReceiptItemRrStatus::CANCEL_STATUS, "cancel");
    row("ReceiptItemLmchzStatus::PENDING_STATUS", ReceiptItemLmchzStatus::PENDING_STATUS, "pending");
    row("ReceiptItemLmchzStatus::SUCCESS_STATUS", ReceiptItemLmchzStatus::SUCCESS_STATUS, "success");
    row("ReceiptItemLmchzStatus::BLOCKED_STATUS", ReceiptItemLmchzStatus::BLOCKED_STATUS, "blocked");
    row("ReceiptItemLmchzStatus::ERROR_STATUS", ReceiptItemLmchzStatus::ERROR_STATUS, "error");
    row("ReceiptItemLmchzStatus::CANCEL_STATUS", ReceiptItemLmchzStatus::CANCEL_STATUS, "cancel");
    row("ReceiptItemOismStatus::PENDING_STATUS", ReceiptItemOismStatus::PENDING_STATUS, "pending");
    row("ReceiptItemOismStatus::SUCCESS_STATUS", ReceiptItemOismStatus::SUCCESS_STATUS, "success");
    row("ReceiptItemOismStatus::BLOCKED_STATUS", ReceiptItemOismStatus::BLOCKED_STATUS, "blocked");
    // "decision" occurs in this status class only; the other groups in the table have no such row.
    row("ReceiptItemOismStatus::DECISION_STATUS", ReceiptItemOismStatus::DECISION_STATUS, "decision");
    row("ReceiptItemOismStatus::ERROR_STATUS", ReceiptItemOismStatus::ERROR_STATUS, "error");
    row("ReceiptItemOismStatus::CANCEL_STATUS", ReceiptItemOismStatus::CANCEL_STATUS, "cancel");
    // This group has four rows and none for a cancelled state, unlike the Rr, Lmchz, Oism and
    // TsPiot groups.
    row("ReceiptItemEgaisStatus::PENDING_STATUS", ReceiptItemEgaisStatus::PENDING_STATUS, "pending");
    row("ReceiptItemEgaisStatus::SUCCESS_STATUS", ReceiptItemEgaisStatus::SUCCESS_STATUS, "success");
    row("ReceiptItemEgaisStatus::BLOCKED_STATUS", ReceiptItemEgaisStatus::BLOCKED_STATUS, "blocked");
    row("ReceiptItemEgaisStatus::ERROR_STATUS", ReceiptItemEgaisStatus::ERROR_STATUS, "error");
    row("ReceiptItemTsPiotStatus::PENDING_STATUS", ReceiptItemTsPiotStatus::PENDING_STATUS, "pending");
    row("ReceiptItemTsPiotStatus::SUCCESS_STATUS", ReceiptItemTsPiotStatus::SUCCESS_STATUS, "success");
    row("ReceiptItemTsPiotStatus::BLOCKED_STATUS", ReceiptItemTsPiotStatus::BLOCKED_STATUS, "blocked");
    row("ReceiptItemTsPiotStatus::ERROR_STATUS", ReceiptItemTsPiotStatus::ERROR_STATUS, "error");
    row("ReceiptItemTsPiotStatus::CANCEL_STATUS", ReceiptItemTsPiotStatus::CANCEL_STATUS, "cancel");
    // The receipt itself uses "full" and "return", a different set of words from the fiscal and
    // manual kinds that follow.
    row("Receipt::TYPE_FULL", Receipt::TYPE_FULL, "full");
    row("Receipt::TYPE_RETURN", Receipt::TYPE_RETURN, "return");
    // The fiscal kinds are written in camel case. Words of one part, "sell" and "buy", are the
    // same in ReceiptManual, so a mix-up of the two classes shows only in the compound ones.
    row("ReceiptFiscal::TYPE_SELL", ReceiptFiscal::TYPE_SELL, "sell");
    row("ReceiptFiscal::TYPE_BUY", ReceiptFiscal::TYPE_BUY, "buy");
    row("ReceiptFiscal::TYPE_SELL_RETURN", ReceiptFiscal::TYPE_SELL_RETURN, "sellReturn");
    row("ReceiptFiscal::TYPE_BUY_RETURN", ReceiptFiscal::TYPE_BUY_RETURN, "buyReturn");
    row("ReceiptFiscal::TYPE_SELL_CORRECTION", ReceiptFiscal::TYPE_SELL_CORRECTION, "sellCorrection");
    row("ReceiptFiscal::TYPE_BUY_CORRECTION", ReceiptFiscal::TYPE_BUY_CORRECTION, "buyCorrection");
    row("ReceiptFiscal::TYPE_SELL_RETURN_CORRECTION", ReceiptFiscal::TYPE_SELL_RETURN_CORRECTION, "sellReturnCorrection");
    row("ReceiptFiscal::TYPE_BUY_RETURN_CORRECTION", ReceiptFiscal::TYPE_BUY_RETURN_CORRECTION, "buyReturnCorrection");
    // The manual kinds use underscores: "sell_return" here against "sellReturn" above. A value
    // can't be passed from one class to the other without translation.
    row("ReceiptManual::TYPE_SELL", ReceiptManual::TYPE_SELL, "sell");
    row("ReceiptManual::TYPE_SELL_RETURN", ReceiptManual::TYPE_SELL_RETURN, "sell_return");
    row("ReceiptManual::TYPE_BUY", ReceiptManual::TYPE_BUY, "buy");
    row("ReceiptManual::TYPE_BUY_RETURN", ReceiptManual::TYPE_BUY_RETURN, "buy_return");
    row("ReceiptManual::TYPE_SELL_CORRECTION", ReceiptManual::TYPE_SELL_CORRECTION, "sell_correction");
    // The manual list ends with the two plain corrections; the return corrections appear in the
    // fiscal list only.
    row("ReceiptManual::TYPE_BUY_CORRECTION", ReceiptManual::TYPE_BUY_CORRECTION, "buy_correction");
    row("ShiftAmount::TYPE_CREATED", ShiftAmount::TYPE_CREATED, "created");
    row("ShiftAmount::TYPE_CLOSED", ShiftAmount::TYPE_CLOSED, "closed");
    row("ShiftTransaction::TYPE_EXPENSE", ShiftTransaction::TYPE_EXPENSE, "expense");
    row("ShiftTransaction::TYPE_REPLENISHMENT", ShiftTransaction::TYPE_REPLENISHMENT, "replenishment");
    row("Discount::TYPE_SIMPLE", Discount::TYPE_SIMPLE, "simple");
    row("Discount::TYPE_N_PLUS_ONE", Discount::TYPE_N_PLUS_ONE, "n_plus_one");
    row("Discount::TYPE_CLIENT_SIMPLE", Discount::TYPE_CLIENT_SIMPLE, "client_simple");
    row("Discount::TYPE_CLIENT_BONUS", Discount::TYPE_CLIENT_BONUS, "client_bonus");
    // The word is "non_entity", so it can't be guessed from the constant's name.
    row("Discount::ENTITY_NONE", Discount::ENTITY_NONE, "non_entity");
    row("Discount::ENTITY_MENU", Discount::ENTITY_MENU, "menu");
    row("Discount::ENTITY_MENU_CATEGORY", Discount::ENTITY_MENU_CATEGORY, "menu_category");
    // These two name what a discount applies to, and the menu words above name an entity. They are
    // separate sets within one class.
    row("Discount::FOR_RECEIPT", Discount::FOR_RECEIPT, "receipt");
    row("Discount::FOR_RECEIPT_ITEM", Discount::FOR_RECEIPT_ITEM, "receipt_item");
    row("Order::SOURCE_LOCAL", Order::SOURCE_LOCAL, "local");
    row("Order::SOURCE_TYPE_SELF", Order::SOURCE_TYPE_SELF, "self");
    row("KegAction::TYPE_ATTACH", KegAction::TYPE_ATTACH, "attach");
    row("KegAction::TYPE_DETACH", KegAction::TYPE_DETACH, "detach");
    // The constant says SELL but the word is "sale", so replacing it with a receipt type of a
    // similar name would change the stored text.
    row("KegAction::TYPE_SELL", KegAction::TYPE_SELL, "sale");
    row("KegAction::TYPE_SPILL", KegAction::TYPE_SPILL, "spill");
    row("Nomenclature::TYPE_RECIPE", Nomenclature::TYPE_RECIPE, "recipe");
    row("Nomenclature::TYPE_PRODUCT", Nomenclature::TYPE_PRODUCT, "product");
    // "simple" is also the text of Discount::TYPE_SIMPLE. The equal text doesn't make the two
    // interchangeable, as either class may change its own.
    row("Nomenclature::SALE_SPECIFICATION_SIMPLE", Nomenclature::SALE_SPECIFICATION_SIMPLE, "simple");
    row("Nomenclature::SALE_SPECIFICATION_CIGARETTE", Nomenclature::SALE_SPECIFICATION_CIGARETTE, "cigarette");
    row("Nomenclature::SALE_SPECIFICATION_LIGHT_ALCOHOL", Nomenclature::SALE_SPECIFICATION_LIGHT_ALCOHOL, "light_alcohol");
    row("Nomenclature::SALE_SPECIFICATION_STRONG_ALCOHOL", Nomenclature::SALE_SPECIFICATION_STRONG_ALCOHOL, "strong_alcohol");
    row("Nomenclature::SALE_SPECIFICATION_KEG_ALCOHOL", Nomenclature::SALE_SPECIFICATION_KEG_ALCOHOL, "keg_alcohol");
    row("Nomenclature::SALE_SPECIFICATION_KEG_NON_ALCOHOL", Nomenclature::SALE_SPECIFICATION_KEG_NON_ALCOHOL, "keg_non_alcohol");
    // Six modes made of three ranges, shift, point and loop_100, each with and without deleted.
    // The words differ only in one part, so a swapped pair would be easy to miss without the
    // literals.
    row("PointConfig::TypeNumberingOrders::NUMBERING_SHIFT_WITH_DELETED", PointConfig::TypeNumberingOrders::NUMBERING_SHIFT_WITH_DELETED, "shift_with_deleted");
    row("PointConfig::TypeNumberingOrders::NUMBERING_SHIFT_WITHOUT_DELETED", PointConfig::TypeNumberingOrders::NUMBERING_SHIFT_WITHOUT_DELETED, "shift_without_deleted");
    row("PointConfig::TypeNumberingOrders::NUMBERING_POINT_WITH_DELETED", PointConfig::TypeNumberingOrders::NUMBERING_POINT_WITH_DELETED, "point_with_deleted");
    row("PointConfig::TypeNumberingOrders::NUMBERING_POINT_WITHOUT_DELETED", PointConfig::TypeNumberingOrders::NUMBERING_POINT_WITHOUT_DELETED, "point_without_deleted");
    row("PointConfig::TypeNumberingOrders::NUMBERING_LOOP_100_WITH_DELETED", PointConfig::TypeNumberingOrders::NUMBERING_LOOP_100_WITH_DELETED, "loop_100_with_deleted");
    row("PointConfig::TypeNumberingOrders::NUMBERING_LOOP_100_WITHOUT_DELETED", PointConfig::TypeNumberingOrders::NUMBERING_LOOP_100_WITHOUT_DELETED, "loop_100_without_deleted");
    // These six words come in two sets, three about items and three about orders; "delete" occurs
    // in both, so the suffix is needed to tell them apart.
    row("DocsInBoxOperation::ADD_ITEM", DocsInBoxOperation::ADD_ITEM, "add_item");
    row("DocsInBoxOperation::CHANGE_ITEM", DocsInBoxOperation::CHANGE_ITEM, "change_item");
    row("DocsInBoxOperation::DELETE_ITEM", DocsInBoxOperation::DELETE_ITEM, "delete_item");
    row("DocsInBoxOperation::CLOSE_ORDER", DocsInBoxOperation::CLOSE_ORDER, "close_order");
    row("DocsInBoxOperation::DELETE_ORDER", DocsInBoxOperation::DELETE_ORDER, "delete_order");
    row("DocsInBoxOperation::RETURN_ORDER", DocsInBoxOperation::RETURN_ORDER, "return_order");
    row("TasksName::DATABASE", TasksName::DATABASE, "database");
    row("TasksName::CALCULCATION", TasksName::CALCULCATION, "calculation");
    row("TasksName::LIST", TasksName::LIST, "list");
    row("TasksName::UNKNOWN", TasksName::UNKNOWN, "unknown");
    // The mode words are camel case although the constants are written in capitals without a
    // separator.
    row("ModeName::ONETHREAD", ModeName::ONETHREAD, "oneThread");
    row("ModeName::MANYTHREAD", ModeName::MANYTHREAD, "manyThread");
    // 94 shared constants, less the 5 that arrive with the register and
    // printer classes.
    QCOMPARE(count, 89);
}

// Runs once per row. QCOMPARE on two QStrings is case sensitive and ignores no spaces, and it
// prints both texts on a mismatch.
void TstSharedConstants::values()
{
    QFETCH(QString, constant);
    QFETCH(QString, expected);
    QCOMPARE(constant, expected);
}

// Repeats a few table entries as direct comparisons between classes, so that a well-meant
// unification of the spellings fails with the reason next to it.
void TstSharedConstants::spellingsThatDiffer()
{
    // A keg sale is "sale", never "sell".
    QCOMPARE(KegAction::TYPE_SELL, QStringLiteral("sale"));
    // Compares the constants themselves, which would catch both being changed to the same word.
    QVERIFY(KegAction::TYPE_SELL != ReceiptFiscal::TYPE_SELL);
    // The fiscal kind of a sale return is camel case, the manual one snake case.
    QCOMPARE(ReceiptFiscal::TYPE_SELL_RETURN, QStringLiteral("sellReturn"));
    // The same kind of operation has two stored spellings, and code that reads either must know
    // which class wrote it.
    QCOMPARE(ReceiptManual::TYPE_SELL_RETURN, QStringLiteral("sell_return"));
    // Comparisons are exact.
    QVERIFY(QStringLiteral("Pending") != ReceiptItemStatus::PENDING_STATUS);
    // A trailing space makes a different word, so text read from outside has to match exactly
    // before it's compared.
    QVERIFY(QStringLiteral("pending ") != ReceiptItemStatus::PENDING_STATUS);
    // "onethread" differs from "oneThread" in one capital, which is enough to fail.
    QVERIFY(QStringLiteral("onethread") != ModeName::ONETHREAD);
}

QTEST_GUILESS_MAIN(TstSharedConstants)
#include "tst_sharedconstants.moc"

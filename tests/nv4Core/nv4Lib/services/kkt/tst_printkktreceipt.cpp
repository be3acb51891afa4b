/*
 * Runs the receipt document from its two sources, the database tables and a JSON object, and
 * follows what it builds until a sell task takes it over. Database tests seed rows through
 * receiptfixture, set the document's fields, wait for the future of init() and then compare
 * payments, items and preItems. The fields have to be set before init(), since the change, the
 * correction flag and the order number shape the lists built there. receiptLines() and
 * receiptPayments() flatten the lists to text so that a whole receipt is compared at once. The
 * splitting of a weighed line whose price times quantity misses its total is also tested directly
 * on ItemsAggregator, without a document.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

#include "receiptfixture.h"
#include "testsupport.h"

#include "kkt/printing/primitives.h"
#include "services/kkt/itemsaggregator.h"
#include "services/kkt/printkktreceipt.h"
#include "services/kkt/selltask.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// "name|quantity|price|total|discount" of each line, the attribute as "#sign".
QStringList receiptLines(const QList<Kkt::IItem *> &items)
{
    // The kind decides the cast: whatever is not an Attribute is taken for a ReceiptItem, so the
    // list passed in may hold only these two types. The elements of preItems are Printing::Text
    // and must not come here.
    QStringList out;
    for (const Kkt::IItem *item : items) {
        if (item->kind == Kkt::IItem::Attribute) {
            out << QStringLiteral("#") + static_cast<const Kkt::AttributeItem *>(item)->value;
            continue;
        }
        const auto *line = static_cast<const Kkt::ReceiptItem *>(item);
        // The quantity is a double printed with the default format of arg(), at most six
        // significant digits: 2.0 reads "2", and the rounding noise of a split such as 1.5 less
        // 0.1 still reads "1.4".
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(line->name)
                   .arg(line->quantity)
                   .arg(line->price_amount)
                   .arg(line->total_amount)
                   .arg(line->total_discount);
    }
    return out;
}

// Gives "kind:amount" pairs joined by spaces, in list order. The kind prints as its number: in
// these tests cash comes out as 0, cashless as 1 and prepaid as 2.
QString receiptPayments(const QList<Kkt::PaymentItem> &payments)
{
    QStringList out;
    for (const Kkt::PaymentItem &p : payments)
        out << QStringLiteral("%1:%2").arg(p.kind).arg(p.amount);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TstPrintKktReceipt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once per
    // row, so the two names must stay paired.
    void splitTable_data();
    void splitTable();
    void splitDiscountShare();
    void seededSaleMergesAndKeepsAlone();
    void marketLinesCarryTheirOwnCheck();
    void earlierSignAndHeader_data();
    void earlierSignAndHeader();
    void quotedUuidReadsNothing();
    void jsonForm();
    void sellTaskTakesTheElements();

private:
    QSqlDatabase db() const { return m_db->db(); }
    // Made anew in init() for each test and each data row, so the rows seeded by one run are not
    // seen by the next.
    std::unique_ptr<TempDatabase> m_db;
};

void TstPrintKktReceipt::init()
{
    m_db = std::make_unique<TempDatabase>();
    // The fixture's tables must exist before rows go in. Payment types 1 and 2 are what the
    // payment rows of the tests refer to by number.
    QVERIFY(receiptfixture::createTables(db()));
    QVERIFY(receiptfixture::paymentType(db(), 1, "cash"));
    QVERIFY(receiptfixture::paymentType(db(), 2, "cashless"));
}

void TstPrintKktReceipt::cleanup()
{
    // Work still running on the global pool may be using the database, so it is waited for before
    // the database object goes away.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

void TstPrintKktReceipt::splitTable_data()
{
    QTest::addColumn<qint64>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("bulk");
    QTest::addColumn<QStringList>("lines");
    // 12345 x 1.5 is 18517.5, while the total is 18518. The parts round to it exactly: 0.1 x 12344
    // = 1234.4 gives 1234, 1.4 x 12346 = 17284.4 gives 17284, and 1234 + 17284 = 18518. The
    // quantities still add up to 1.5.
    QTest::newRow("third pair, first step") << qint64(12345) << 1.5 << qint64(18518) << true
                                            << QStringList{"L|0.1|12344|1234|0", "L|1.4|12346|17284|0"};
    // Here the part split off is a hundredth: 0.01 x 9989 = 99.89 gives 100, 0.545 x 9990 =
    // 5444.55 gives 5445, together 5545.
    QTest::newRow("hundredths") << qint64(9990) << 0.555 << qint64(5545) << true
                                << QStringList{"L|0.01|9989|100|0", "L|0.545|9990|5445|0"};
    // 10000 x 0.333 is 3330, three less than the total. The line is expected back whole, with its
    // price, quantity and total untouched.
    QTest::newRow("no pair") << qint64(10000) << 0.333 << qint64(3333) << true << QStringList{"L|0.333|10000|3333|0"};
    QTest::newRow("exact") << qint64(10000) << 1.5 << qint64(15000) << true << QStringList{"L|1.5|10000|15000|0"};
    // The numbers of the first row without the bulk flag: only a line sold by weight may be split,
    // so the half unit of difference stays.
    QTest::newRow("not weighed") << qint64(12345) << 1.5 << qint64(18518) << false
                                 << QStringList{"L|1.5|12345|18518|0"};
    // The quantity is itself one hundredth, which leaves nothing to split off, though 123.45 does
    // not match 124.
    QTest::newRow("a hundredth") << qint64(12345) << 0.01 << qint64(124) << true << QStringList{"L|0.01|12345|124|0"};
    // A zero quantity can never reach a total of 5 at any price. The line must come back
    // unchanged.
    QTest::newRow("zero") << qint64(12345) << 0.0 << qint64(5) << true << QStringList{"L|0|12345|5|0"};
}

void TstPrintKktReceipt::splitTable()
{
    QFETCH(qint64, price);
    QFETCH(double, quantity);
    QFETCH(qint64, total);
    QFETCH(bool, bulk);
    Kkt::ReceiptItem line;
    line.name = QStringLiteral("L");
    line.price_amount = price;
    line.quantity = quantity;
    line.total_amount = total;
    line.is_bulk = bulk;
    Kkt::ItemsAggregator::AggregateResult result = Kkt::ItemsAggregator::aggreateItems(line);
    // The list holds addresses of members of result, which therefore has to outlive it. The second
    // part counts only when split is set.
    QList<Kkt::IItem *> parts{&result.first};
    if (result.split)
        parts << &result.second;
    QFETCH(QStringList, lines);
    QCOMPARE(receiptLines(parts), lines);
}

void TstPrintKktReceipt::splitDiscountShare()
{
    // Through the JSON form: the split parts share the line's discount by
    // their amounts; the recipe joins the name of both parts.
    Kkt::PrintKktReceipt doc;
    const QJsonObject line{{"name", "Сыр"}, {"recipe_name", "Large"}, {"price_amount", 12345}, {"quantity", 1.5},
                           {"total_amount", 18518}, {"is_bulk", true}, {"total_discount", 100}};
    QVERIFY(waitForFinished(doc.init(QJsonObject{{"items", QJsonArray{line}}})));
    // The first part's share is 100 x 1234 / 18518 = 6.66, cut down to 6. The second part takes
    // the remaining 94 and not a rounded share of its own, so the two add up to the line's
    // discount.
    QCOMPARE(receiptLines(doc.items),
             (QStringList{"Сыр(Large)|0.1|12344|1234|6", "Сыр(Large)|1.4|12346|17284|94"}));

    // With both amounts zero there is nothing to divide by, and the share is 0. With the second
    // amount zero the first part takes the whole discount.
    QCOMPARE(Kkt::ItemsAggregator::firstDiscountShare(0, 0, 100), qint64(0));
    QCOMPARE(Kkt::ItemsAggregator::firstDiscountShare(100, 0, 7), qint64(7));
}

void TstPrintKktReceipt::seededSaleMergesAndKeepsAlone()
{
    using namespace receiptfixture;
    QVERIFY(menu(db(), 1, "Суп"));
    QVERIFY(menu(db(), 2, "Pizza"));
    QVERIFY(menu(db(), 3, "Сыр", {{"is_bulk", 1}, {"vat", "vat10"}}));
    QVERIFY(recipe(db(), 7, "Large"));
    QVERIFY(receipt(db(), "r1"));
    // i1 and i2 agree in dish and price and become one line of quantity 2. The discounts of i2,
    // 100 on the item and 50 from the receipt, add up to the 150 of that line. i3 is the same dish
    // at 14000 and so keeps a line of its own.
    QVERIFY(item(db(), "i1", "r1", 1, 15000, 1, 15000, 1));
    QVERIFY(item(db(), "i2", "r1", 1, 15000, 1, 15000, 2, {{"discount_amount", 100}, {"discount_receipt", 50}}));
    QVERIFY(item(db(), "i3", "r1", 1, 14000, 1, 14000, 3));
    QVERIFY(item(db(), "i4", "r1", 2, 50000, 1, 50000, 4, {{"recipe_id", 7}}));
    // A changed recipe keeps an item alone: i5 and i6 are alike in dish, recipe and price, yet
    // they merge neither with each other nor with i4.
    QVERIFY(item(db(), "i5", "r1", 2, 50000, 1, 50000, 5, {{"recipe_id", 7}, {"is_recipe_change", 1}}));
    QVERIFY(item(db(), "i6", "r1", 2, 50000, 1, 50000, 6, {{"recipe_id", 7}, {"is_recipe_change", 1}}));
    // Two equal weighings of a bulk dish also remain two lines, each with its own quantity of 0.5.
    QVERIFY(item(db(), "i7", "r1", 3, 10000, 0.5, 5000, 7));
    QVERIFY(item(db(), "i8", "r1", 3, 10000, 0.5, 5000, 8));
    // Neither of these two may show up: i9 carries a deletion time, and the next item belongs to
    // receipt r9. Either one counted in would turn the soup line's quantity into 3.
    QVERIFY(item(db(), "i9", "r1", 1, 15000, 1, 15000, 9, {{"deleted_at", 20}}));
    QVERIFY(item(db(), "other", "r9", 1, 15000, 1, 15000, 10));
    QVERIFY(payment(db(), "p1", "r1", 1, 50000));
    QVERIFY(payment(db(), "p2", "r1", 2, 30000));
    // A deleted cash payment. Were it counted, the cash sum below would be 999 higher.
    QVERIFY(testsupport::insertRow(db(), "receipt_payment", {{"uuid", "p3"}, {"receipt_uuid", "r1"},
                                                             {"payment_type_id", 1}, {"amount", 999},
                                                             {"deleted_at", 3}}));

    Kkt::PrintKktReceipt doc;
    doc.uuid = QStringLiteral("r1");
    doc.change = 5000;
    doc.isHoreca = true;
    QVERIFY(waitForFinished(doc.init()));
    // The change is added to the cash payment, 50000 + 5000 = 55000, and the cashless one stays as
    // stored.
    QCOMPARE(receiptPayments(doc.payments), QStringLiteral("0:55000 1:30000"));
    QCOMPARE(receiptLines(doc.items), (QStringList{"Суп|2|15000|30000|150", "Суп|1|14000|14000|0",
                                                   "Pizza(Large)|1|50000|50000|0", "Pizza(Large)|1|50000|50000|0",
                                                   "Pizza(Large)|1|50000|50000|0", "Сыр|0.5|10000|5000|0",
                                                   "Сыр|0.5|10000|5000|0"}));
    const auto *first = static_cast<const Kkt::ReceiptItem *>(doc.items.first());
    QCOMPARE(first->vat, QStringLiteral("vat20"));
    // The menu price of a merged line covers the whole line: 2 x 15000 = 30000.
    QCOMPARE(first->menu_price, qint64(30000));
    QVERIFY(first->isHoreca);
    QVERIFY(static_cast<const Kkt::ReceiptItem *>(doc.items.at(5))->is_bulk);
    // No order number was set, so no header is built.
    QVERIFY(doc.preItems.isEmpty());
}

void TstPrintKktReceipt::marketLinesCarryTheirOwnCheck()
{
    using namespace receiptfixture;
    QVERIFY(menu(db(), 4, "Вода"));
    QVERIFY(receipt(db(), "r1"));
    // Dish and price are the same, but the mark codes differ. Merging would lose one of the codes,
    // so two lines are expected.
    QVERIFY(item(db(), "m1", "r1", 4, 8000, 1, 8000, 1, {{"markcode", "MC1"}}));
    QVERIFY(item(db(), "m2", "r1", 4, 8000, 1, 8000, 2, {{"markcode", "MC2"}}));
    // MC1 has two log rows and MC2 one. The row with the latest req_timestamp for a line's own
    // code has to win, so a-new replaces a-old, while MC2 keeps its February row although MC1 has
    // a later one.
    for (const QVariantMap &row : {QVariantMap{{"req_id", "a-old"}, {"code", "MC1"}, {"req_timestamp", "2024-01-01"}},
                                   QVariantMap{{"req_id", "a-new"}, {"code", "MC1"}, {"req_timestamp", "2024-03-01"},
                                               {"inst", "i-a"}, {"version", "v-a"}},
                                   QVariantMap{{"req_id", "b-1"}, {"code", "MC2"}, {"req_timestamp", "2024-02-01"}}}) {
        QVariantMap full = row;
        full.insert("is_sync", 0);
        QVERIFY(testsupport::insertRow(db(), "chz_logs", full));
    }
    Kkt::PrintKktReceipt doc;
    doc.uuid = QStringLiteral("r1");
    QVERIFY(waitForFinished(doc.init()));
    QCOMPARE(doc.items.size(), 2);
    const auto *a = static_cast<const Kkt::ReceiptItem *>(doc.items.at(0));
    const auto *b = static_cast<const Kkt::ReceiptItem *>(doc.items.at(1));
    QCOMPARE(a->markcode, QStringLiteral("MC1"));
    QCOMPARE(a->reqId, QStringLiteral("a-new"));
    QCOMPARE(a->cl_inst, QStringLiteral("i-a"));
    QCOMPARE(a->cl_version, QStringLiteral("v-a"));
    QCOMPARE(b->reqId, QStringLiteral("b-1"));
    QCOMPARE(b->req_timestamp, QStringLiteral("2024-02-01"));
}

void TstPrintKktReceipt::earlierSignAndHeader_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<QString>("sign");
    QTest::newRow("sale") << "r1" << "" << false << "";
    // A correction refers to the receipt's own sale record, a return to that of its base receipt.
    // A return that is itself a correction goes back to its own uuid, hence S2 and not S1.
    QTest::newRow("sale correction") << "r1" << "" << true << "S1";
    QTest::newRow("return") << "r2" << "r1" << false << "S1";
    QTest::newRow("return correction") << "r2" << "r1" << true << "S2";
    // r3 has a fiscal record with an empty sign, which gives no attribute line at all rather than
    // an empty one.
    QTest::newRow("return of an unsold") << "r2" << "r3" << false << "";
}

void TstPrintKktReceipt::earlierSignAndHeader()
{
    QFETCH(QString, uuid);
    QFETCH(QString, base);
    QFETCH(bool, correction);
    QFETCH(QString, sign);
    using namespace receiptfixture;
    QVERIFY(menu(db(), 1, "Суп"));
    QVERIFY(item(db(), "i1", uuid, 1, 100, 1, 100, 1));
    QVERIFY(fiscal(db(), "r1", "sell", "S1"));
    QVERIFY(fiscal(db(), "r2", "sell", "S2"));
    // A decoy: r1 has a return record too, and its sign R1 must not be taken for that of the sale.
    QVERIFY(fiscal(db(), "r1", "sellReturn", "R1"));
    QVERIFY(fiscal(db(), "r3", "sell", ""));

    Kkt::PrintKktReceipt doc;
    doc.uuid = uuid;
    doc.baseReceiptUuid = base;
    doc.isCorrection = correction;
    doc.print = false;
    doc.orderNumber = QStringLiteral("15");
    QVERIFY(waitForFinished(doc.init()));
    const QStringList lines = receiptLines(doc.items);
    // The sign, when there is one, is an attribute element placed ahead of the single dish line.
    // It takes over the document's print flag, false here.
    QCOMPARE(lines.size(), sign.isEmpty() ? 1 : 2);
    if (!sign.isEmpty()) {
        QCOMPARE(lines.first(), QStringLiteral("#") + sign);
        QCOMPARE(static_cast<const Kkt::AttributeItem *>(doc.items.first())->print, false);
    }
    // The order number alone brings the header: a line break, the title in double size and
    // centred, then an element of normal width. The casts to Printing::Text rest on this order.
    QCOMPARE(doc.preItems.size(), 3);
    const auto *title = static_cast<const Printing::Text *>(doc.preItems.at(1));
    QCOMPARE(title->text, QStringLiteral("ЗАКАЗ №15"));
    QVERIFY(title->doubleWidth && title->doubleHeight);
    QCOMPARE(title->align, Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(static_cast<const Printing::Text *>(doc.preItems.at(0))->text, QStringLiteral("\n"));
    QVERIFY(!static_cast<const Printing::Text *>(doc.preItems.at(2))->doubleWidth);
}

void TstPrintKktReceipt::quotedUuidReadsNothing()
{
    using namespace receiptfixture;
    QVERIFY(menu(db(), 1, "Суп"));
    QVERIFY(item(db(), "i1", "r1", 1, 100, 1, 100, 1));
    QVERIFY(payment(db(), "p1", "r1", 1, 100));
    QVERIFY(fiscal(db(), "r1", "sell", "S1"));
    Kkt::PrintKktReceipt doc;
    // The uuid must be compared as one plain value, quotes included. Read as part of the query
    // text it would make the condition true for every row, which is why r1 is given an item, a
    // payment and a sign: any of them in the lists fails the test.
    doc.uuid = QStringLiteral("x' OR '1'='1");
    // Makes the lookup of the earlier sign run as well, so that query is covered too.
    doc.isCorrection = true;
    QVERIFY(waitForFinished(doc.init()));
    QVERIFY(doc.payments.isEmpty());
    QVERIFY(doc.items.isEmpty());
}

void TstPrintKktReceipt::jsonForm()
{
    Kkt::PrintKktReceipt doc;
    doc.change = 10;
    const QJsonArray payments{QJsonObject{{"type", "cash"}, {"amount", 100}},
                              QJsonObject{{"type", "prepaid"}, {"amount", 7}},
                              QJsonObject{{"type", "bitcoin"}, {"amount", 5}}};
    const QJsonObject line{{"name", "Чай"}, {"price_amount", 150}, {"quantity", 2}, {"total_amount", 300}};
    QVERIFY(waitForFinished(
        doc.init(QJsonObject{{"payments", payments}, {"kkt_doc_sign", "Z"}, {"items", QJsonArray{line}}})));
    // Cash is 100 plus the change of 10. The type "bitcoin" is not dropped but comes out as kind 4
    // with its amount kept.
    QCOMPARE(receiptPayments(doc.payments), QStringLiteral("0:110 2:7 4:5"));
    // In the JSON form the sign is given directly and leads the items, although the document is
    // neither a correction nor a return.
    QCOMPARE(receiptLines(doc.items), (QStringList{"#Z", "Чай|2|150|300|0"}));

    Kkt::PrintKktReceipt empty;
    // Values of the wrong type, a string and a number in place of arrays, read as empty lists, and
    // init() still finishes.
    QVERIFY(waitForFinished(empty.init(QJsonObject{{"payments", "x"}, {"items", 3}})));
    QVERIFY(empty.payments.isEmpty() && empty.items.isEmpty() && empty.preItems.isEmpty());
}

void TstPrintKktReceipt::sellTaskTakesTheElements()
{
    // Only "return" is expected to change the task's name here; an empty type counts as a sale.
    for (const auto &[type, name] : {std::pair<QString, QString>{"full", "Sell"}, {"return", "SellReturn"}, {"", "Sell"}}) {
        Kkt::PrintKktReceipt doc;
        doc.type = type;
        doc.cashierName = QStringLiteral("Петров");
        doc.cashierInn = QStringLiteral("77");
        doc.taxation = QStringLiteral("usn");
        doc.isCorrection = true;
        doc.print = false;
        doc.orderNumber = QStringLiteral("3");
        QVERIFY(waitForFinished(doc.init(QJsonObject{{"kkt_doc_sign", "S"},
                                                     {"payments", QJsonArray{QJsonObject{{"type", "cash"}, {"amount", 1}}}},
                                                     {"items", QJsonArray{QJsonObject{{"name", "A"}}}}})));
        // A copy of the pointers, not of the elements. The comparisons with it below are by
        // address and show that the very same objects are handed on.
        const QList<Kkt::IItem *> elements = doc.items;
        // The constructor empties the lists of the document it is given, so each raw pointer is
        // held by one side only. After this the document's items can no longer be read.
        Kkt::SellTask task(doc);
        QVERIFY(doc.items.isEmpty());
        QVERIFY(doc.preItems.isEmpty());
        QCOMPARE(task.getNameTask(), name);
        QCOMPARE(task.items, elements);
        QCOMPARE(task.preItems.size(), 3);
        QVERIFY(task.postItems.isEmpty());
        QCOMPARE(task.cashierName, QStringLiteral("Петров"));
        QCOMPARE(task.cashierInn, QStringLiteral("77"));
        QCOMPARE(task.taxation, QStringLiteral("usn"));
        QVERIFY(task.isCorrection);
        QVERIFY(!task.print);
        // Nothing in this test sets the flag: the task made from a document has it on, and the
        // move below must keep it.
        QVERIFY(task.fullResponse);
        QCOMPARE(task.payments.size(), 1);

        // Moving the task has to empty the source in the same way, or two tasks would hold the
        // same elements.
        auto shared = QSharedPointer<Kkt::SellTask>::create(std::move(task));
        QVERIFY(task.items.isEmpty());
        QVERIFY(task.preItems.isEmpty());
        QCOMPARE(shared->items, elements);
        QCOMPARE(shared->getNameTask(), name);
        QVERIFY(shared->fullResponse);
    }
}

QTEST_GUILESS_MAIN(TstPrintKktReceipt)
#include "tst_printkktreceipt.moc"

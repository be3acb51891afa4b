/*
 * Checks the BusinessRules functions on values built in memory, with no database, session or event
 * loop. Small helpers turn short specifications into shifts, orders, receipts, items and clients,
 * and a data table for each test supplies the inputs with the exact refusal text expected. Where a
 * rule takes callables instead of values, the test passes lambdas returning prepared data. Many
 * rows break several conditions at once, so they fix the order of the checks as well as their
 * results.
 */
#include <QJsonObject>
#include <QTest>

#include "services/env/terminalconfig.h"
#include "services/logs/businessrules.h"

namespace {

// A creation time of 0 gives an empty uuid, which the tables use for "no shift". A closing time of
// 0 means still open, so shift(100) is open and shift(100, 200) is closed.
Shift shift(qint64 createdAt, qint64 closedAt = 0)
{
    Shift s;
    s.uuid = createdAt ? QStringLiteral("shift-%1").arg(createdAt) : QString();
    s.created_at = createdAt;
    s.closed_at = closedAt;
    return s;
}

TermianlConfig terminal(bool master)
{
    TermianlConfig t;
    t.is_master = master;
    return t;
}

// Receipts written as letters per receipt, separated by commas: P paid,
// R printed, W waiting for correction, D deleted, S with a discount sum,
// % with a discount percent, - none of these. Receipt i has uuid "r<i>".
QList<Receipt> receipts(const QString &spec)
{
    QList<Receipt> list;
    // Splitting an empty string yields one empty part, which would become a receipt with no flags.
    // Returning early keeps "" (no receipts) distinct from "-" (one plain receipt).
    if (spec.isEmpty())
        return list;
    const QStringList parts = spec.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Letters are searched for, not read by position, so they combine in any order: "WP" is a
        // receipt that is both waiting for correction and paid.
        const QString &p = parts.at(i);
        Receipt r;
        // The index becomes the uuid, and items refer to it: for "P,-" the paid receipt is r0 and
        // the open one r1.
        r.uuid = QStringLiteral("r%1").arg(i);
        r.type = Receipt::TYPE_FULL;
        r.is_paid = p.contains(u'P');
        r.is_printed = p.contains(u'R');
        r.waiting_correction = p.contains(u'W');
        r.deleted_at = p.contains(u'D') ? 1700000000 : 0;
        r.discount_base_sum = p.contains(u'S') ? 500 : 0;
        r.discount_base_percent = p.contains(u'%') ? 1000 : 0;
        list << r;
    }
    return list;
}

// Statuses left out stay empty. The four of them are plain strings in a row, so a swapped pair
// compiles but tests another case.
ReceiptItem item(const QString &receiptUuid, const QString &markcode, const QString &rr = {},
                 const QString &lm = {}, const QString &oi = {}, const QString &ts = {})
{
    ReceiptItem it;
    // Built from the receipt and the code, so two unmarked items of one receipt share a uuid.
    // Tests that need distinct items pass different codes.
    it.uuid = QStringLiteral("item-") + receiptUuid + markcode;
    it.receipt_uuid = receiptUuid;
    it.markcode = markcode;
    it.rr_status = rr;
    it.lmchz_status = lm;
    it.oism_status = oi;
    it.tspiot_status = ts;
    return it;
}

// An empty uuid plays the part of an order that was not found.
Order order(const QString &uuid, bool paid = false, bool predcheck = false)
{
    Order o;
    o.uuid = uuid;
    o.is_paid = paid;
    o.is_printed_predcheck = predcheck;
    return o;
}

// Seven strings in a fixed order: uuid, first name, last name, birth date, phone, email, card. The
// compiler cannot notice two of them changing places.
Client client(const QString &uuid, const QString &first, const QString &last, const QString &born,
              const QString &phone, const QString &email, const QString &card)
{
    Client c;
    c.uuid = uuid;
    c.firstname = first;
    c.lastname = last;
    c.date_birth = born;
    c.phone_number = phone;
    c.email = email;
    c.card_number = card;
    return c;
}

// A null string. The tests derive the expected flag from expected.isEmpty(), so this one value
// states both an empty text and a permission.
const QString kAllowed;

} // namespace

using Result = BusinessRules::Result;

// Qt Test pairs a slot with its table by name, so renaming a test means renaming its _data slot
// too.
class TstBusinessRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shiftRules_data();
    void shiftRules();
    void createTransaction_data();
    void createTransaction();
    void closeShift_data();
    void closeShift();
    void discounts_data();
    void discounts();
    void createClient_data();
    void createClient();
    void deleteWithoutReason_data();
    void deleteWithoutReason();
    void removeOrder_data();
    void removeOrder();
    void editOrder_data();
    void editOrder();
    void predcheckAndCorrection_data();
    void predcheckAndCorrection();
    void markcode_data();
    void markcode();
    void payOrder_data();
    void payOrder();
};

void TstBusinessRules::shiftRules_data()
{
    // Picks the function to call. The last branch of shiftRules() takes whatever it does not
    // recognise as createOrder, so a misspelt name would silently test that rule.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("master");
    QTest::addColumn<qint64>("generalCreated");
    QTest::addColumn<qint64>("generalClosed");
    QTest::addColumn<qint64>("personalCreated");
    QTest::addColumn<qint64>("personalClosed");
    QTest::addColumn<QString>("expected");

    // The ll suffix keeps the literals at the qint64 type of their columns; Qt Test checks the
    // type of each value streamed into a row.
    QTest::newRow("open: not master") << "open" << false << 0ll << 0ll << 0ll << 0ll
                                      << "Открывать смену можно только на главном терминале";
    QTest::newRow("open: already open") << "open" << true << 100ll << 0ll << 0ll << 0ll
                                        << "Общая смена уже открыта";
    QTest::newRow("open: none") << "open" << true << 0ll << 0ll << 0ll << 0ll << kAllowed;
    // The shift has a uuid and a creation time, but its closing time of 200 makes it count as not
    // open, so a new one may start.
    QTest::newRow("open: last one closed") << "open" << true << 100ll << 200ll << 0ll << 0ll << kAllowed;
    QTest::newRow("personal open: no general") << "openPersonal" << true << 0ll << 0ll << 0ll << 0ll
                                               << "Общая смена еще не открыта";
    QTest::newRow("personal open: already") << "openPersonal" << true << 100ll << 0ll << 150ll << 0ll
                                            << "Личная смена уже открыта";
    // A personal shift closed at 160 does not prevent the next one. The terminal is a secondary
    // one here, which has no effect because this rule is not given the terminal.
    QTest::newRow("personal open: ok") << "openPersonal" << false << 100ll << 0ll << 150ll << 160ll
                                       << kAllowed;
    QTest::newRow("personal close: none") << "closePersonal" << true << 100ll << 0ll << 0ll << 0ll
                                          << "Личная смена еще не открыта";
    QTest::newRow("personal close: ok") << "closePersonal" << true << 100ll << 0ll << 150ll << 0ll
                                        << kAllowed;
    // A closed shift and a missing one get different texts, as this row and the next show.
    QTest::newRow("order: closed") << "createOrder" << true << 100ll << 200ll << 0ll << 0ll
                                   << "Смена закрыта";
    QTest::newRow("order: no shift") << "createOrder" << true << 0ll << 0ll << 0ll << 0ll
                                     << "Общая смена еще не открыта";
    QTest::newRow("order: ok") << "createOrder" << false << 100ll << 0ll << 0ll << 0ll << kAllowed;
}

void TstBusinessRules::shiftRules()
{
    QFETCH(QString, rule);
    QFETCH(bool, master);
    QFETCH(qint64, generalCreated);
    QFETCH(qint64, generalClosed);
    QFETCH(qint64, personalCreated);
    QFETCH(qint64, personalClosed);
    QFETCH(QString, expected);

    const Shift general = shift(generalCreated, generalClosed);
    const Shift personal = shift(personalCreated, personalClosed);
    Result r;
    // Only the opening rule receives the terminal; the personal and order rules judge by the
    // shifts alone.
    if (rule == QLatin1String("open"))
        r = BusinessRules::openShift(terminal(master), general);
    else if (rule == QLatin1String("openPersonal"))
        r = BusinessRules::openPersonalShift(general, personal);
    else if (rule == QLatin1String("closePersonal"))
        r = BusinessRules::closePersonalShift(personal);
    else
        r = BusinessRules::createOrder(general);
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessRules::createTransaction_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<qint64>("created");
    QTest::addColumn<qint64>("processedAt");
    QTest::addColumn<bool>("fiscal");
    QTest::addColumn<QString>("expected");

    // An arbitrary opening time. The rows care only about the distance from it.
    const qint64 t = 1700000000;
    QTest::newRow("fiscal on a secondary terminal") << false << t << t + 10 << true
                                                    << "Проводить фискальные транзакции можно только на главном терминале";
    // The same terminal and time as the row above, with only the fiscal flag cleared: the main
    // terminal is required for fiscal transactions alone.
    QTest::newRow("non-fiscal on a secondary terminal") << false << t << t + 10 << false << kAllowed;
    QTest::newRow("no shift") << true << 0ll << t << false << "Общая смена еще не открыта";
    // The lower bound is inclusive: a transaction in the very second of opening passes, one second
    // earlier does not.
    QTest::newRow("at opening") << true << t << t << true << kAllowed;
    QTest::newRow("second before opening") << true << t << t - 1 << false
                                           << "Нельзя провести транзакцию раньше открытия смены";
    // The upper bound is inclusive as well: 86400 seconds pass, 86401 are refused.
    QTest::newRow("exactly 24 h") << true << t << t + 86400 << false << kAllowed;
    QTest::newRow("24 h and a second") << true << t << t + 86401 << false
                                       << "Смена превысила 24 часа. Транзакция невозможна.";
}

void TstBusinessRules::createTransaction()
{
    QFETCH(bool, master);
    QFETCH(qint64, created);
    QFETCH(qint64, processedAt);
    QFETCH(bool, fiscal);
    QFETCH(QString, expected);
    // The shift is built without a closing time, so no row covers a closed one.
    const Result r = BusinessRules::createTransaction(terminal(master), shift(created), processedAt, fiscal);
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessRules::closeShift_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<QStringList>("withUnpaidReceipts");
    QTest::addColumn<QStringList>("unpaidOrders");
    QTest::addColumn<QString>("expected");
    // Number of the two reads that are expected to run before the rule has its answer.
    QTest::addColumn<int>("loads");

    // Both lists hold orders that would block closing, yet no read may happen: the terminal check
    // alone decides.
    QTest::newRow("not master") << false << QStringList{"1"} << QStringList{"2"}
                                << "Закрывать смену можно только на главном терминале" << 0;
    // Order 7 is unpaid too but missing from the text, since the first read already refused and
    // the second one is skipped.
    QTest::newRow("unpaid receipts") << true << QStringList{"12", "15"} << QStringList{"7"}
                                     << "Не оплачены чеки в заказах: 12, 15" << 1;
    // The first read returns nothing, so the rule goes on to the second and uses a different text
    // for orders than for receipts.
    QTest::newRow("unpaid orders") << true << QStringList{} << QStringList{"7", "9"}
                                   << "Не закрыты заказы: 7, 9" << 2;
    QTest::newRow("all settled") << true << QStringList{} << QStringList{} << kAllowed << 2;
}

void TstBusinessRules::closeShift()
{
    QFETCH(bool, master);
    QFETCH(QStringList, withUnpaidReceipts);
    QFETCH(QStringList, unpaidOrders);
    QFETCH(QString, expected);
    QFETCH(int, loads);
    // Both lambdas raise the same counter, so it tells how many reads ran; which of them refused
    // is seen from the text.
    int calls = 0;
    const Result r = BusinessRules::closeShift(
        terminal(master), [&] { ++calls; return withUnpaidReceipts; },
        [&] { ++calls; return unpaidOrders; });
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
    // A later read runs only when the earlier checks passed.
    QCOMPARE(calls, loads);
}

void TstBusinessRules::discounts_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("receiptSpec");
    QTest::addColumn<QString>("itemUuid");
    QTest::addColumn<qlonglong>("itemDiscount");
    QTest::addColumn<bool>("inSchedule");
    QTest::addColumn<QString>("expected");

    // With no receipts there is none lacking a discount, so the rule allows the undo.
    QTest::newRow("receipt: no receipts") << "receipt" << "" << "" << 0ll << true << kAllowed;
    // A sum or a percentage is enough by itself: r0 has only the sum, r1 only the percentage.
    QTest::newRow("receipt: all discounted") << "receipt" << "S,%" << "" << 0ll << true << kAllowed;
    // One receipt without a discount refuses the whole order, although the other has one.
    QTest::newRow("receipt: one without") << "receipt" << "S,-" << "" << 0ll << true << "Скидка отсутствует";
    // The second receipt has no discount either but is deleted, so it is left out of the check.
    QTest::newRow("receipt: without but deleted") << "receipt" << "S,D" << "" << 0ll << true << kAllowed;
    // The discount is 10, so the refusal can come only from the empty uuid, which is looked at
    // before the amount.
    QTest::newRow("item: not found") << "item" << "" << "" << 10ll << true << "Невалидная позиция";
    QTest::newRow("item: no discount") << "item" << "" << "i1" << 0ll << true << "Скидка отсутствует";
    QTest::newRow("item: discounted") << "item" << "" << "i1" << 10ll << true << kAllowed;
    QTest::newRow("ready: in schedule") << "ready" << "" << "" << 0ll << true << kAllowed;
    QTest::newRow("ready: expired") << "ready" << "" << "" << 0ll << false << "Срок действия скидки истек";
}

void TstBusinessRules::discounts()
{
    QFETCH(QString, rule);
    QFETCH(QString, receiptSpec);
    QFETCH(QString, itemUuid);
    QFETCH(qlonglong, itemDiscount);
    QFETCH(bool, inSchedule);
    QFETCH(QString, expected);
    Result r;
    if (rule == QLatin1String("receipt")) {
        r = BusinessRules::undoDiscountReceipt(receipts(receiptSpec));
    } else if (rule == QLatin1String("item")) {
        // Filled directly instead of through item(), because this rule needs a discount amount,
        // which that helper does not set.
        ReceiptItem it;
        it.uuid = itemUuid;
        it.discount_amount = itemDiscount;
        r = BusinessRules::undoDiscountItem(it);
    } else {
        r = BusinessRules::applyReadyDiscount(inSchedule);
    }
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessRules::createClient_data()
{
    QTest::addColumn<QJsonObject>("candidate");
    QTest::addColumn<QString>("expected");

    // The JSON keys differ from the Client fields they are compared with: bornDate goes with
    // date_birth, phone with phone_number, cardNumber with card_number. A misspelt key would read
    // as empty instead of failing.
    const auto candidate = [](const QString &uuid, const QString &first, const QString &last,
                              const QString &born, const QString &phone, const QString &email,
                              const QString &card) {
        return QJsonObject{{"uuid", uuid},   {"firstName", first}, {"lastName", last},
                           {"bornDate", born}, {"phone", phone},   {"email", email},
                           {"cardNumber", card}};
    };
    // Email and card are empty here and also in c2 and c3, and the candidate is still allowed. Two
    // empty values do not conflict for these fields.
    QTest::newRow("new and distinct")
        << candidate("", "Anna", "Ivanova", "1990-01-01", "+7900", "", "") << kAllowed;
    // The phone is new, so the match comes from first name, last name and birth date together.
    QTest::newRow("same person")
        << candidate("", "Ivan", "Petrov", "1980-05-05", "+7999", "", "")
        << "Данный клиент зарегистрирован.\n";
    QTest::newRow("same phone") << candidate("", "Anna", "X", "", "+7911", "", "")
                                << "Данный номер телефона занят.\n";
    // Phones are treated differently from emails and cards: the empty phone equals the empty phone
    // of c2 and is refused as taken.
    QTest::newRow("both phones empty") << candidate("", "Anna", "X", "", "", "", "")
                                       << "Данный номер телефона занят.\n";
    // The stored address is in lower case, so the comparison must ignore case.
    QTest::newRow("email in other case") << candidate("", "Anna", "X", "", "+7000", "IVAN@MAIL.RU", "")
                                         << "Данный email занят.\n";
    QTest::newRow("same card") << candidate("", "Anna", "X", "", "+7000", "", "C-1")
                               << "Данный номер карты занят.\n";
    // The checks do not stop at the first conflict. Texts are gathered in the order person, phone,
    // email, card, each ending with a newline.
    QTest::newRow("several at once")
        << candidate("", "Ivan", "Petrov", "1980-05-05", "+7911", "ivan@mail.ru", "C-1")
        << "Данный клиент зарегистрирован.\nДанный номер телефона занят.\nДанный email занят.\n"
           "Данный номер карты занят.\n";
    // The same data as the row above except for the uuid: a client with the candidate's own uuid
    // is skipped, so saving it unchanged is possible.
    QTest::newRow("editing itself") << candidate("c1", "Ivan", "Petrov", "1980-05-05", "+7911",
                                                 "ivan@mail.ru", "C-1")
                                    << kAllowed;
    // Empty names and birth dates are equal, so the nameless client c3 matches.
    QTest::newRow("missing keys read empty") << QJsonObject{{"phone", "+7800"}}
                                             << "Данный клиент зарегистрирован.\nДанный номер телефона занят.\n";
}

void TstBusinessRules::createClient()
{
    QFETCH(QJsonObject, candidate);
    QFETCH(QString, expected);
    // c1 is complete and supplies the ordinary conflicts; the gaps in c2 and c3 test how empty
    // fields compare. Filling those gaps would change what several rows prove.
    const QList<Client> clients = {
        client("c1", "Ivan", "Petrov", "1980-05-05", "+7911", "ivan@mail.ru", "C-1"),
        client("c2", "Olga", "Sidorova", "", "", "", ""),
        client("c3", "", "", "", "+7800", "", ""),
    };
    const Result r = BusinessRules::createClient(candidate, clients);
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessRules::deleteWithoutReason_data()
{
    // Items written as "w" (in work) or the quantity of an item not in work.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("allowed");

    // An empty list is refused even for a count of 0, while the rows with items below pass with
    // that count.
    QTest::newRow("no items") << QStringList{} << 0 << false;
    // The two items offer 2 + 2 = 4, which covers the 3 to be removed.
    QTest::newRow("two of 2, count 3") << QStringList{"2", "2"} << 3 << true;
    QTest::newRow("one of 2 and one in work, count 3") << QStringList{"2", "w"} << 3 << false;
    QTest::newRow("count 0") << QStringList{"2"} << 0 << true;
    // Nothing is available outside work, but nothing is asked for either, so items in work do not
    // matter.
    QTest::newRow("first in work, count 0") << QStringList{"w", "w"} << 0 << true;
    QTest::newRow("all in work, count 1") << QStringList{"w", "w"} << 1 << false;
    // Quantities are fractional while the count is whole. 0.5 and 0.6 make 1.1, enough for 1
    // although neither item is enough alone.
    QTest::newRow("cut toward zero") << QStringList{"0.5", "0.6"} << 1 << true;
    QTest::newRow("fraction left") << QStringList{"0.4"} << 2 << false;
}

void TstBusinessRules::deleteWithoutReason()
{
    QFETCH(QStringList, items);
    QFETCH(int, count);
    QFETCH(bool, allowed);
    QList<ReceiptItem> list;
    for (const QString &spec : items) {
        ReceiptItem it;
        it.uuid = QStringLiteral("i%1").arg(list.size());
        it.in_work = spec == QLatin1String("w");
        // An item in work still gets a quantity of 1.0, so that wrongly counting it would show:
        // for "2" and "w" with a count of 3, the sum would become 3 and pass, but a refusal is
        // expected.
        it.quantity = it.in_work ? 1.0 : spec.toDouble();
        list << it;
    }
    const Result r = BusinessRules::deleteWithoutReason(list, count);
    QCOMPARE(r.second, allowed);
    // This rule has a single refusal text, so the table stores just the flag and the text follows
    // from it.
    QCOMPARE(r.first, allowed ? QString() : QStringLiteral("Позиция в работе, нужно указать причину"));
}

void TstBusinessRules::removeOrder_data()
{
    QTest::addColumn<bool>("shiftClosed");
    QTest::addColumn<QString>("orderUuid");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("receiptSpec");
    QTest::addColumn<QString>("expected");

    // The order itself is valid and empty, so the closed shift alone refuses, before anything
    // about the order counts.
    QTest::newRow("shift closed") << true << "o1" << false << 0 << "" << "Смена закрыта";
    QTest::newRow("not found") << false << "" << false << 0 << "" << "Невалидный заказ";
    QTest::newRow("paid") << false << "o1" << true << 0 << "" << "Заказ оплачен";
    // One item is enough to refuse, whatever the state of the receipts.
    QTest::newRow("has items") << false << "o1" << false << 1 << "-" << "Сначала удалите позиции из заказа";
    QTest::newRow("partly paid") << false << "o1" << false << 0 << "-,P" << "Заказ частично оплачен";
    // The printed receipt stands before the paid one, and its text is the one reported.
    QTest::newRow("printed receipt") << false << "o1" << false << 0 << "R,P"
                                     << "В заказе чек ожидает подтверждения";
    // An unpaid, unprinted receipt does not stand in the way; the order need not be free of
    // receipts.
    QTest::newRow("empty order") << false << "o1" << false << 0 << "-" << kAllowed;
}

void TstBusinessRules::removeOrder()
{
    QFETCH(bool, shiftClosed);
    QFETCH(QString, orderUuid);
    QFETCH(bool, paid);
    QFETCH(int, items);
    QFETCH(QString, receiptSpec);
    QFETCH(QString, expected);
    QList<ReceiptItem> itemList;
    // These items are identical, uuid included. The table varies only how many there are.
    for (int i = 0; i < items; ++i)
        itemList << item(QStringLiteral("r0"), QString());
    // The shift is passed by value, while the order, items and receipts come from callables, so a
    // rule may stop before loading them. Unlike closeShift(), this test does not count the calls.
    const Result r = BusinessRules::removeOrder(
        shift(100, shiftClosed ? 200 : 0), [&] { return order(orderUuid, paid); },
        [&] { return itemList; }, [&] { return receipts(receiptSpec); });
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessRules::editOrder_data()
{
    QTest::addColumn<bool>("shiftClosed");
    QTest::addColumn<QString>("orderUuid");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QString>("receiptSpec");
    QTest::addColumn<QString>("expected");

    QTest::newRow("shift closed") << true << "o1" << false << "" << "Смена закрыта";
    QTest::newRow("no order") << false << "" << false << "" << "Невалидный заказ";
    QTest::newRow("paid") << false << "o1" << true << "" << "Заказ оплачен";
    // This row and the next hold the same two receipts in opposite order and expect different
    // texts: the first receipt that blocks decides. Sorting or grouping the receipts would break
    // one of them.
    QTest::newRow("printed then paid") << false << "o1" << false << "R,P"
                                       << "В заказе чек ожидает подтверждения";
    QTest::newRow("paid then printed") << false << "o1" << false << "P,R" << "Заказ частично оплачен";
    // Waiting for correction does not block editing; that state has its own rule,
    // editAfterCorrection().
    QTest::newRow("open receipts") << false << "o1" << false << "-,W" << kAllowed;
    QTest::newRow("no receipts") << false << "o1" << false << "" << kAllowed;
}

void TstBusinessRules::editOrder()
{
    QFETCH(bool, shiftClosed);
    QFETCH(QString, orderUuid);
    QFETCH(bool, paid);
    QFETCH(QString, receiptSpec);
    QFETCH(QString, expected);
    // Takes no items, unlike removeOrder(): an order with positions can be edited.
    const Result r = BusinessRules::editOrder(shift(100, shiftClosed ? 200 : 0),
                                              [&] { return order(orderUuid, paid); },
                                              [&] { return receipts(receiptSpec); });
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessRules::predcheckAndCorrection_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("predcheck");
    QTest::addColumn<QString>("receiptSpec");
    QTest::addColumn<QString>("expected");

    QTest::newRow("predcheck printed") << "predcheck" << true << "" << "Предчек распечатан";
    QTest::newRow("predcheck not printed") << "predcheck" << false << "" << kAllowed;
    // The first receipt is harmless, so the rule must look past it to find the waiting one.
    QTest::newRow("waiting and unpaid") << "correction" << false << "-,W" << "В заказе чек ожидает коррекции";
    // Payment outweighs the waiting mark, so the receipt no longer counts.
    QTest::newRow("waiting but paid") << "correction" << false << "WP" << kAllowed;
    QTest::newRow("none waiting") << "correction" << false << "-,P" << kAllowed;
}

void TstBusinessRules::predcheckAndCorrection()
{
    QFETCH(QString, rule);
    QFETCH(bool, predcheck);
    QFETCH(QString, receiptSpec);
    QFETCH(QString, expected);
    // The predcheck rule sees just the order and the correction rule just the receipts; the column
    // a row does not need is ignored.
    const Result r = rule == QLatin1String("predcheck")
                         ? BusinessRules::printPredcheck(order(QStringLiteral("o1"), false, predcheck))
                         : BusinessRules::editAfterCorrection(receipts(receiptSpec));
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessRules::markcode_data()
{
    QTest::addColumn<QString>("markcode");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("rr");
    QTest::addColumn<QString>("lm");
    QTest::addColumn<QString>("oi");
    QTest::addColumn<QString>("ts");
    QTest::addColumn<QString>("expected"); // empty: ok

    // Bare reasons, as returned for one item. payOrder() puts its own introduction in front of
    // them.
    const QString blocked = QStringLiteral("есть заблокированные товары");
    const QString pending = QStringLiteral("есть товары ожидающие проверку");
    const QString failed = QStringLiteral("есть товары не прошедшие проверку");
    const QString unknown = QStringLiteral("неизвестный статус");

    // An item without a code passes even in strict mode with a blocked status: there is nothing to
    // check.
    QTest::newRow("no markcode") << "" << "strict" << "blocked" << "" << "" << "" << kAllowed;
    // Mode "none" is tested ahead of the statuses, so even two blocked ones pass.
    QTest::newRow("mode none") << "MC" << "none" << "blocked" << "error" << "" << "blocked" << kAllowed;
    QTest::newRow("rr blocked") << "MC" << "basic" << "blocked" << "success" << "success" << "" << blocked;
    // The other three statuses are successful, so the ts status can block an item by itself.
    QTest::newRow("ts blocked") << "MC" << "basic" << "success" << "success" << "success" << "blocked" << blocked;
    // Blocked outranks pending when an item has both.
    QTest::newRow("blocked before pending") << "MC" << "basic" << "blocked" << "pending" << "" << "" << blocked;
    QTest::newRow("rr pending") << "MC" << "basic" << "pending" << "success" << "success" << "" << pending;
    QTest::newRow("lm pending") << "MC" << "strict" << "success" << "pending" << "success" << "" << pending;
    // The pair success and cancel would be judged further by strict mode, but the pending third
    // status ends the check first.
    QTest::newRow("oi pending") << "MC" << "strict" << "success" << "cancel" << "pending" << "" << pending;

    QTest::newRow("basic: all success") << "MC" << "basic" << "success" << "success" << "success" << "" << kAllowed;
    QTest::newRow("basic: error/cancel/success") << "MC" << "basic" << "error" << "cancel" << "success" << "" << failed;
    // Differs from the row above only in the third status: "decision" lets the error and cancel
    // pair through in basic mode, while "success" does not.
    QTest::newRow("basic: error/cancel/decision") << "MC" << "basic" << "error" << "cancel" << "decision" << "" << kAllowed;
    // Only the rr and ts statuses lead to the blocked text. The same word in the lm status counts
    // as a failed check.
    QTest::newRow("basic: lm blocked") << "MC" << "basic" << "success" << "blocked" << "success" << "" << failed;
    QTest::newRow("basic: lm error") << "MC" << "basic" << "success" << "error" << "success" << "" << failed;
    // Basic mode refuses known bad combinations and lets the rest through, so unfamiliar words are
    // allowed. Strict mode treats what it does not recognise the other way round.
    QTest::newRow("basic: unknown words") << "MC" << "basic" << "x" << "y" << "z" << "" << kAllowed;

    // In strict mode one of the first two checks may fall short if the other and the third
    // succeeded. This row has lm cancelled; the next two have rr in error and cancelled.
    QTest::newRow("strict: success/cancel/success") << "MC" << "strict" << "success" << "cancel" << "success" << "" << kAllowed;
    QTest::newRow("strict: error/success/success") << "MC" << "strict" << "error" << "success" << "success" << "" << kAllowed;
    QTest::newRow("strict: cancel/success/success") << "MC" << "strict" << "cancel" << "success" << "success" << "" << kAllowed;
    // The same three pairs as above, now with "decision" in third place, which turns each of them
    // from allowed into blocked.
    QTest::newRow("strict: success/cancel/decision") << "MC" << "strict" << "success" << "cancel" << "decision" << "" << blocked;
    QTest::newRow("strict: error/success/decision") << "MC" << "strict" << "error" << "success" << "decision" << "" << blocked;
    QTest::newRow("strict: cancel/success/decision") << "MC" << "strict" << "cancel" << "success" << "decision" << "" << blocked;
    QTest::newRow("strict: error/cancel/success") << "MC" << "strict" << "error" << "cancel" << "success" << "" << failed;
    // Once rr is cancelled and lm has also fallen short, the third status no longer matters;
    // "whatever" shows that it is not examined.
    QTest::newRow("strict: cancel/error/any") << "MC" << "strict" << "cancel" << "error" << "whatever" << "" << failed;
    QTest::newRow("strict: cancel/cancel/any") << "MC" << "strict" << "cancel" << "cancel" << "" << "" << failed;
    QTest::newRow("strict: cancel/blocked/any") << "MC" << "strict" << "cancel" << "blocked" << "decision" << "" << failed;
    QTest::newRow("strict: all success") << "MC" << "strict" << "success" << "success" << "success" << "" << unknown;
    QTest::newRow("strict: success/cancel/error") << "MC" << "strict" << "success" << "cancel" << "error" << "" << unknown;
    // The pair error and cancel is a failed check when the third status is "success", but with
    // "decision" it fits no strict case and ends as unknown.
    QTest::newRow("strict: error/cancel/decision") << "MC" << "strict" << "error" << "cancel" << "decision" << "" << unknown;
    // A mode that is neither none, basic nor strict refuses even when the statuses are successful.
    QTest::newRow("other mode") << "MC" << "lenient" << "success" << "success" << "success" << "" << unknown;
    // Pending is found before the mode is examined, so an unfamiliar mode does not hide it.
    QTest::newRow("other mode, pending first") << "MC" << "lenient" << "pending" << "" << "" << "" << pending;
}

void TstBusinessRules::markcode()
{
    QFETCH(QString, markcode);
    QFETCH(QString, mode);
    QFETCH(QString, rr);
    QFETCH(QString, lm);
    QFETCH(QString, oi);
    QFETCH(QString, ts);
    QFETCH(QString, expected);
    // The pair is reversed here: flag first, text second, whereas Result has the text first.
    // Binding the names in the usual order would mix the two up.
    const auto [ok, text] = BusinessRules::isSeccuseMarkcode(item(QStringLiteral("r0"), markcode, rr, lm, oi, ts), mode);
    QCOMPARE(text, expected);
    QCOMPARE(ok, expected.isEmpty());
}

void TstBusinessRules::payOrder_data()
{
    QTest::addColumn<QString>("receiptSpec");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("items"); // "<receipt index>:<rr>" with a markcode, "<index>" without
    QTest::addColumn<QString>("expected");

    // With no receipts there is nothing left to pay, and the rule answers as for an order already
    // paid.
    QTest::newRow("no receipts") << "" << "basic" << QStringList{} << "Заказ уже оплачен!";
    // The codes are blocked, yet the text is about payment: mark codes are examined only when
    // something is unpaid.
    QTest::newRow("all paid, failed codes") << "P,P" << "basic" << QStringList{"0:blocked", "1:blocked"}
                                            << "Заказ уже оплачен!";
    // A deleted receipt does not count as unpaid, so the paid one leaves nothing to pay.
    QTest::newRow("unpaid but deleted") << "D,P" << "basic" << QStringList{} << "Заказ уже оплачен!";
    QTest::newRow("clean") << "-" << "basic" << QStringList{"0", "0:success"} << kAllowed;
    QTest::newRow("mode none") << "-" << "none" << QStringList{"0:blocked"} << kAllowed;
    // Two items fail for the same reason and it is named once.
    QTest::newRow("blocked twice collapses") << "-,-" << "basic" << QStringList{"0:blocked", "1:blocked"}
                                             << "Маркировка не прошла проверку: есть заблокированные товары";
    // Different reasons are joined with a comma in one message, so the check goes through the
    // items instead of stopping at the first failure.
    QTest::newRow("two reasons") << "-" << "basic" << QStringList{"0:blocked", "0:pending"}
                                 << "Маркировка не прошла проверку: есть заблокированные товары, "
                                    "есть товары ожидающие проверку";
    // The blocked item belongs to r0, which is paid. The open receipt r1 holds just an item
    // without a code, so payment may go ahead.
    QTest::newRow("paid receipt's items passed over") << "P,-" << "basic" << QStringList{"0:blocked", "1"}
                                                      << kAllowed;
    // The item points at r7, while the list contains r0 alone, so its status has no effect.
    QTest::newRow("foreign receipt's items passed over") << "-" << "basic" << QStringList{"7:blocked"}
                                                         << kAllowed;
}

void TstBusinessRules::payOrder()
{
    QFETCH(QString, receiptSpec);
    QFETCH(QString, mode);
    QFETCH(QStringList, items);
    QFETCH(QString, expected);
    QList<ReceiptItem> list;
    for (const QString &spec : items) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        // Produces the uuid form that receipts() gives out, so "0:blocked" attaches to the first
        // receipt of the specification.
        const QString receipt = QStringLiteral("r") + parts.at(0);
        // No colon means an item without a mark code. For the others the lm and oi statuses are
        // fixed to "success", leaving rr to decide, and the list size makes the code unique: MC0,
        // MC1 and so on.
        if (parts.size() == 1)
            list << item(receipt, QString());
        else
            list << item(receipt, QStringLiteral("MC%1").arg(list.size()), parts.at(1),
                         QStringLiteral("success"), QStringLiteral("success"));
    }
    const Result r = BusinessRules::payOrder(receipts(receiptSpec), list, mode);
    QCOMPARE(r.first, expected);
    QCOMPARE(r.second, expected.isEmpty());
}

// Creates its own main() with a QCoreApplication, so this source builds as a separate test
// program. The moc output is included below because the Q_OBJECT class is defined in a source
// file, not a header.
QTEST_GUILESS_MAIN(TstBusinessRules)
#include "tst_businessrules.moc"

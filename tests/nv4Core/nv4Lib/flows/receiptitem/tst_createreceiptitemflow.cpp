/*
 * Runs CreateReceiptItemFlow against a World, which holds the database, the environment and the
 * services the flow is given. init() resets the World and seeds menu 5 at a price of 1000 with two
 * modifier options; each test then adds its own rows, runs the flow once and reads back receipts,
 * lines, kegs and the queue. Success is a single value, and a refusal is a pair of message and
 * description. The tests also hold the flow to being all or nothing: after a refusal or a failed
 * write there must be no receipt or line.
 */
#include <QDateTime>
#include <QTest>

#include "itemflowtestsupport.h"

#include "flows/receiptitem/createreceiptitemflow.h"

using namespace itemflowtest;

namespace {

// Produces text as QDebug prints a QString, in quotes and with special characters escaped, so that
// it can be compared with a log line. The temporary QDebug is gone at the end of its statement, so
// the string is complete when it is returned. nospace() keeps a trailing blank out of it.
QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

// The mod_items argument is not a bare array but an object that holds the array under modItems.
QJsonObject modifiers(const QList<QJsonObject> &elements)
{
    QJsonArray array;
    for (const QJsonObject &e : elements)
        array.append(e);
    return QJsonObject{{"modItems", array}};
}

} // namespace

// The World is built once and reused, so a test may rely only on what init() has put there for it.
// The member now is the time base for the dates of kegs and receipts, which are given relative to
// it.
class TstCreateReceiptItemFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void newLineWithModifier_data();
    void newLineWithModifier();
    void refusalsRollBackAndLogOnce_data();
    void refusalsRollBackAndLogOnce();
    void kegDrawIsRecorded_data();
    void kegDrawIsRecorded();
    void receiptIsFoundRevivedOrCreated_data();
    void receiptIsFoundRevivedOrCreated();
    void pricesFromFreePriceAndRecipe_data();
    void pricesFromFreePriceAndRecipe();
    void markingAndRemovalModifier();
    void failedWriteRollsBackEverything();

private:
    std::unique_ptr<World> w;
    qint64 now = 0;
};

void TstCreateReceiptItemFlow::initTestCase()
{
    setApplicationNames("tst_createreceiptitemflow");
    w = std::make_unique<World>();
}

void TstCreateReceiptItemFlow::cleanupTestCase()
{
    w.reset();
}

void TstCreateReceiptItemFlow::init()
{
    // Read once and handed to reset(), so that the World and the dates computed in the tests share
    // the same moment.
    now = QDateTime::currentSecsSinceEpoch();
    w->reset(now);
    QVERIFY(w->menu(5, 1000));
    // Options 11 and 12 are linked to these two changes: 11 to change 3 of type addition, 12 to
    // change 4 of type change. The type decides whether a modifier's price counts once for the
    // line or once per unit.
    QVERIFY(w->recipeChange(3, QStringLiteral("addition")));
    QVERIFY(w->recipeChange(4, QStringLiteral("change")));
    QVERIFY(w->recipeChangeTo(11, 3));
    QVERIFY(w->recipeChangeTo(12, 4));
    // Comes after the inserts, so that what the models load includes the rows written above.
    QVERIFY(w->reloadModels());
}

// The line is 3 units of menu 5, 3000 before modifiers. An addition of 150 counts once: 3150 in
// total, 1050 per unit. A change of 150 counts per unit: 450 for the modifier, 3450 in total, 1150
// per unit.
void TstCreateReceiptItemFlow::newLineWithModifier_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<qint64>("modPrice");
    QTest::addColumn<qint64>("modTotal");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("total");
    QTest::newRow("sum 150") << 11 << qint64(150) << qint64(150) << qint64(1050) << qint64(3150);
    // 3000 + 100 = 3100, and 3100 / 3 is 1033 after dropping the fraction. The total must stay
    // 3100 and not be rebuilt from the unit price, since 3 * 1033 is only 3099.
    QTest::newRow("sum 100, fraction kept in the total") << 11 << qint64(100) << qint64(100) << qint64(1033)
                                                         << qint64(3100);
    QTest::newRow("change option priced per unit") << 12 << qint64(150) << qint64(450) << qint64(1150)
                                                   << qint64(3450);
}

void TstCreateReceiptItemFlow::newLineWithModifier()
{
    QFETCH(int, option);
    QFETCH(qint64, modPrice);
    QFETCH(qint64, modTotal);
    QFETCH(qint64, price);
    QFETCH(qint64, total);

    CreateReceiptItemFlow flow(
        w->env.get(), w->services,
        {{"id", 5},
         {"qty", 3},
         {"mod_items", modifiers({{{"qty", 1}, {"price", modPrice}, {"recipeChangeToId", option}}})}});
    const QList<QJSValue> result = World::run(flow);
    // One value, the boolean false, is the success result; a refusal would hold two strings.
    QCOMPARE(result.size(), 1);
    QVERIFY(result.first().isBool());
    QCOMPARE(result.first().toBool(), false);

    const QList<Receipt> receipts = w->rows<Receipt>();
    QCOMPARE(receipts.size(), 1);
    const Receipt receipt = receipts.first();
    QCOMPARE(receipt.type, Receipt::TYPE_FULL);
    QCOMPARE(receipt.order_uuid, kOrder);
    QCOMPARE(receipt.shift_uuid, kShift);
    // The legal entity and the taxation are not among the arguments. Together with the order and
    // the shift they tie the receipt to the line being sold.
    QCOMPARE(receipt.legal_entity_uuid, QStringLiteral("le-1"));
    QCOMPARE(receipt.taxation, QStringLiteral("osn"));
    QCOMPARE(receipt.created_by, kUser);
    QCOMPARE(receipt.deleted_at, 0);

    const QList<ReceiptItem> items = w->rows<ReceiptItem>();
    QCOMPARE(items.size(), 1);
    const ReceiptItem item = items.first();
    QCOMPARE(item.receipt_uuid, receipt.uuid);
    QCOMPARE(item.menu_id, 5);
    QCOMPARE(item.quantity, 3.0);
    // menu_price keeps the price before modifiers, while price and total below include them.
    QCOMPARE(item.menu_price, 1000);
    QCOMPARE(item.price, price);
    QCOMPARE(item.total, total);
    QCOMPARE(item.status, ReceiptItemStatus::PENDING_STATUS);
    QCOMPARE(item.rr_status, ReceiptItemRrStatus::PENDING_STATUS);
    // No marking code was passed, so this status stays empty. A line that has a code gets
    // "pending" here, as the marking and keg tests show.
    QCOMPARE(item.lmchz_status, QString());
    QCOMPARE(item.created_by, kUser);
    QCOMPARE(item.nomenclature_uuid, QString());

    const QList<ReceiptItemRecipeChange> changes = w->rows<ReceiptItemRecipeChange>();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().receipt_item_uuid, item.uuid);
    QCOMPARE(changes.first().recipe_change_to_id, option);
    // base_price is the price as passed and total is what the line is charged for it. They differ
    // for the change option, where 150 becomes 450.
    QCOMPARE(changes.first().base_price, modPrice);
    QCOMPARE(changes.first().total, modTotal);

    // Queued: the new receipt with every field, the item, its modifier; the
    // unchanged order is not.
    const QList<Sync> outbox = World::outbox();
    QStringList names;
    for (const Sync &s : outbox)
        names << s.name;
    // The order of the queue matters: a receipt comes before the line that refers to it, and the
    // line before its modifier.
    QCOMPARE(names, (QStringList{"receipt", "receipt_item", "receipt_item_recipe_change"}));
    QCOMPARE(outbox.at(0).entity_uuid, receipt.uuid);
    QVERIFY(outbox.at(0).body.contains(QStringLiteral("is_paid")));
    QVERIFY(outbox.at(0).body.contains(QStringLiteral("discount_base_percent")));
    QCOMPARE(outbox.at(1).entity_uuid, item.uuid);
    QCOMPARE(outbox.at(1).body.value(QStringLiteral("total")).toInteger(), total);
    QCOMPARE(outbox.at(1).body.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    QCOMPARE(outbox.at(1).updated_by, kUser);
    QCOMPARE(outbox.at(2).body.value(QStringLiteral("total")).toInteger(), modTotal);
}

// Each row breaks one condition and leaves the other arguments valid, so the message shows which
// check stopped the flow. The paid order needs a change to the stored data and not to the
// arguments, hence the paidOrder flag.
void TstCreateReceiptItemFlow::refusalsRollBackAndLogOnce_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("paidOrder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");

    QTest::newRow("order paid") << QJsonObject{{"id", 5}, {"qty", 1}} << true
                                << QStringLiteral("Невозможно изменить заказ!") << QStringLiteral("Заказ оплачен");
    QTest::newRow("zero quantity") << QJsonObject{{"id", 5}, {"qty", 0}} << false
                                   << QStringLiteral("Неверное количество")
                                   << QStringLiteral("Количество должно быть больше нуля");
    QTest::newRow("negative quantity") << QJsonObject{{"id", 5}, {"qty", -2}} << false
                                       << QStringLiteral("Неверное количество")
                                       << QStringLiteral("Количество должно быть больше нуля");
    // A missing quantity is treated like 0 and gets the same message and description.
    QTest::newRow("missing quantity") << QJsonObject{{"id", 5}} << false << QStringLiteral("Неверное количество")
                                      << QStringLiteral("Количество должно быть больше нуля");
    QTest::newRow("unknown menu (stop-listed id unknown)")
        << QJsonObject{{"id", 404}, {"qty", 1}} << false << QStringLiteral("Позиция меню не найдена") << QString();
    QTest::newRow("stop list") << QJsonObject{{"id", 6}, {"qty", 1}} << false
                               << QStringLiteral("Позиция меню в стоп-листе") << QString();
    QTest::newRow("keg product without keg")
        << QJsonObject{{"id", 7}, {"qty", 1}} << false << QStringLiteral("Не указана кега") << QString();
    QTest::newRow("keg not found") << QJsonObject{{"id", 7}, {"qty", 1}, {"keg_uuid", "nope"}} << false
                                   << QStringLiteral("Кег привязанная к крану не найдена") << QString();
    // keg-1 holds 5 with 4.5 used, so 0.5 is left and 0.6 is too much. Drawing exactly 0.5 is
    // allowed, as the keg test shows.
    QTest::newRow("more than the keg holds")
        << QJsonObject{{"id", 7}, {"qty", 0.6}, {"keg_uuid", "keg-1"}} << false
        << QStringLiteral("Объем больше, чем осталось в кеге") << QString();
    QTest::newRow("keg expired") << QJsonObject{{"id", 7}, {"qty", 0.1}, {"keg_uuid", "keg-old"}} << false
                                 << QStringLiteral("Истек срок годности") << QString();
    // The expiry date is still an hour ahead here, but the rot date has passed. The earlier of the
    // two dates decides.
    QTest::newRow("keg rotted") << QJsonObject{{"id", 7}, {"qty", 0.1}, {"keg_uuid", "keg-rot"}} << false
                                << QStringLiteral("Истек срок годности") << QString();
    // A date of 0 is the earlier one, long past.
    QTest::newRow("keg without dates") << QJsonObject{{"id", 7}, {"qty", 0.1}, {"keg_uuid", "keg-nodate"}} << false
                                       << QStringLiteral("Истек срок годности") << QString();
    // The rot date is an hour ahead and the expiry date is 0, and the 0 wins as the earlier one.
    // Both dates therefore have to be set and in the future for a keg to be sold.
    QTest::newRow("keg with only a rot date")
        << QJsonObject{{"id", 7}, {"qty", 0.1}, {"keg_uuid", "keg-rotonly"}} << false
        << QStringLiteral("Истек срок годности") << QString();
    // A quantity whose total does not fit the money type.
    QTest::newRow("total beyond 64 bits") << QJsonObject{{"id", 5}, {"qty", 1e16}} << false
                                          << QStringLiteral("Неверное количество") << QString();
}

void TstCreateReceiptItemFlow::refusalsRollBackAndLogOnce()
{
    QFETCH(QJsonObject, args);
    QFETCH(bool, paidOrder);
    QFETCH(QString, message);
    QFETCH(QString, description);

    // Seeded for every row, whether it uses these items or not, so that the rows differ in their
    // arguments and the paid flag alone.
    QVERIFY(w->menu(6, 500, {{"is_stopped", true}}));
    QVERIFY(w->nomenclature(70, QStringLiteral("product"), QStringLiteral("keg_alcohol")));
    QVERIFY(w->menu(7, 200, {{"nomenclature_id", 70}}));
    QVERIFY(w->write(w->keg(QStringLiteral("keg-1"), 5, 4.5)));
    QVERIFY(w->write(w->keg(QStringLiteral("keg-old"), 5, 0, now - 10, 0)));
    QVERIFY(w->write(w->keg(QStringLiteral("keg-rot"), 5, 0, now + 3600, now - 10)));
    QVERIFY(w->write(w->keg(QStringLiteral("keg-nodate"), 5, 0, 0, 0)));
    QVERIFY(w->write(w->keg(QStringLiteral("keg-rotonly"), 5, 0, 0, now + 3600)));
    if (paidOrder) {
        Order order = w->env->order.value();
        order.is_paid = true;
        order.updated_at += 1;
        QVERIFY(w->write(order));
        // The order exists twice, as a row in the database and as the current value in the
        // environment. Both are changed, so the flow sees a paid order whichever copy it reads.
        w->env->order.set(order);
    }

    dbtest::LogCapture capture;
    CreateReceiptItemFlow flow(w->env.get(), w->services, args);
    const QList<QJSValue> result = World::run(flow);
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.at(0).toString(), message);
    QCOMPARE(result.at(1).toString(), description);

    QCOMPARE(w->rows<Receipt>().size(), 0);
    QCOMPARE(w->rows<ReceiptItem>().size(), 0);
    QCOMPARE(w->rows<KegAction>().size(), 0);
    // Must still be 4.5, also in the row that asked for more than the keg holds.
    QCOMPARE(w->row<Keg>(QStringLiteral("keg-1")).used_quantity, 4.5);
    // The rows seeded above do not appear in the queue, so an empty queue means that the refused
    // flow left nothing there.
    QCOMPARE(World::outbox().size(), 0);

    const QList<dbtest::LogRecord> records = dbtest::LogCapture::records();
    QCOMPARE(records.size(), 1);
    // Message and description are logged in quoted form, so an empty description appears as a pair
    // of quotes and not as nothing.
    QCOMPARE(records.first().text, QStringLiteral("[FLOW][CREATERECEIPTITEM] status=error msg=") + quoted(message)
                                       + QStringLiteral(" desc=") + quoted(description));
    QCOMPARE(records.first().level, 2);
    // The name of a lambda's call operator: the record is logged from inside a lambda in the
    // flow's source file, not from a named method.
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
    QVERIFY(records.first().file.startsWith(QStringLiteral("createreceiptitemflow")));
}

// expiredAt and rottedAt are offsets in seconds, not times. The last two rows put the two dates in
// either order, and since both lie in the future the sale goes through.
void TstCreateReceiptItemFlow::kegDrawIsRecorded_data()
{
    QTest::addColumn<double>("used");
    QTest::addColumn<double>("qty");
    QTest::addColumn<qint64>("expiredAt");
    QTest::addColumn<qint64>("rottedAt");
    QTest::newRow("part of the keg") << 1.0 << 0.5 << qint64(3600) << qint64(3600);
    // 4.5 + 0.5 = 5 empties the keg completely, so the limit itself is still allowed.
    QTest::newRow("exactly what is left") << 4.5 << 0.5 << qint64(3600) << qint64(3600);
    QTest::newRow("dates in the future") << 0.0 << 1.0 << qint64(3600) << qint64(7200);
    QTest::newRow("rot date before the expiry date") << 0.0 << 1.0 << qint64(7200) << qint64(3600);
}

void TstCreateReceiptItemFlow::kegDrawIsRecorded()
{
    QFETCH(double, used);
    QFETCH(double, qty);
    QFETCH(qint64, expiredAt);
    QFETCH(qint64, rottedAt);
    QVERIFY(w->nomenclature(70, QStringLiteral("product"), QStringLiteral("keg_non_alcohol")));
    QVERIFY(w->menu(7, 200, {{"nomenclature_id", 70}}));
    // The offsets become times only here, because the table is built before init() has set now for
    // the row. An offset of 0 would be stored as 0 and not as the current time.
    QVERIFY(w->write(w->keg(QStringLiteral("keg-1"), 5, used, expiredAt ? now + expiredAt : 0,
                            rottedAt ? now + rottedAt : 0)));

    // The code passed as an argument must not reach the line: for a keg product the line is
    // expected to carry KEGCODE instead.
    CreateReceiptItemFlow flow(w->env.get(), w->services,
                               {{"id", 7}, {"qty", qty}, {"keg_uuid", "keg-1"}, {"markcode", "IGNORED"}});
    const QList<QJSValue> result = World::run(flow);
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().toBool(), false);

    // The keg stores the running sum and not the last draw: 1.0 used plus 0.5 sold gives 1.5.
    QCOMPARE(w->row<Keg>(QStringLiteral("keg-1")).used_quantity, used + qty);
    const QList<ReceiptItem> items = w->rows<ReceiptItem>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().nomenclature_uuid, QStringLiteral("nom-70"));
    QCOMPARE(items.first().markcode, QStringLiteral("KEGCODE"));
    QCOMPARE(items.first().rr_status, QStringLiteral("success"));
    QCOMPARE(items.first().rr_description, QStringLiteral("ok"));
    QCOMPARE(items.first().lmchz_status, QStringLiteral("pending"));
    QCOMPARE(items.first().oism_status, QStringLiteral("pending"));
    QCOMPARE(items.first().tspiot_status, QStringLiteral("pending"));

    const QList<KegAction> actions = w->rows<KegAction>();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first().type, KegAction::TYPE_SELL);
    QCOMPARE(actions.first().keg_uuid, QStringLiteral("keg-1"));
    QCOMPARE(actions.first().quantity, qty);
    // The action points at the new line, so the line's uuid must be known before the action is
    // written.
    QCOMPARE(actions.first().receipt_item_uuid, items.first().uuid);
    QCOMPARE(actions.first().created_by, kUser);

    QCOMPARE(World::outbox(QStringLiteral("keg")).size(), 1);
    // The queued change also carries the new sum, not the amount drawn.
    QCOMPARE(World::outbox(QStringLiteral("keg")).first().body.value(QStringLiteral("used_quantity")).toDouble(),
             used + qty);
    QCOMPARE(World::outbox(QStringLiteral("keg_action")).size(), 1);
}

// receiptsAfter includes r-other, which is written for every row. A live receipt gives 2, a live
// and a deleted one 3, and the return row 4: r-other, two returns and the new receipt.
void TstCreateReceiptItemFlow::receiptIsFoundRevivedOrCreated_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("expected"); // uuid of the line's receipt, "new" for a new one
    QTest::addColumn<int>("receiptsAfter");
    QTest::newRow("live full receipt") << "live" << "r-live" << 2;
    QTest::newRow("deleted full receipt is revived") << "deleted" << "r-deleted" << 2;
    QTest::newRow("live one preferred to a deleted one") << "both" << "r-live" << 3;
    QTest::newRow("a return receipt is never used") << "return" << "new" << 4;
    QTest::newRow("receipt without legal entity and taxation") << "plain" << "r-plain" << 2;
}

void TstCreateReceiptItemFlow::receiptIsFoundRevivedOrCreated()
{
    QFETCH(QString, present);
    QFETCH(QString, expected);
    QFETCH(int, receiptsAfter);

    // Menu 8 has neither a legal entity nor a taxation, both stored as null. It is used in the
    // "plain" row, to be matched with a receipt in which both are empty.
    QVERIFY(w->menu(8, 300, {{"legal_entity_uuid", QVariant()}, {"taxation", QVariant()}}));
    // A receipt of another legal entity never matches.
    Receipt other = w->receipt(QStringLiteral("r-other"));
    other.legal_entity_uuid = QStringLiteral("le-2");
    QVERIFY(w->write(other));
    if (present == "live" || present == "both")
        QVERIFY(w->write(w->receipt(QStringLiteral("r-live"))));
    if (present == "deleted" || present == "both")
        QVERIFY(w->write(w->receipt(QStringLiteral("r-deleted"), Receipt::TYPE_FULL, now - 50)));
    // One live and one deleted return receipt, so that neither the search for a live receipt nor
    // the revival of a deleted one may pick up a return.
    if (present == "return") {
        QVERIFY(w->write(w->receipt(QStringLiteral("r-return"), Receipt::TYPE_RETURN)));
        QVERIFY(w->write(w->receipt(QStringLiteral("r-return-deleted"), Receipt::TYPE_RETURN, now - 50)));
    }
    if (present == "plain") {
        Receipt plain = w->receipt(QStringLiteral("r-plain"));
        // Cleared to empty strings here, while the menu item holds nulls. The flow has to treat
        // the two as equal, or it would create a second receipt.
        plain.legal_entity_uuid.clear();
        plain.taxation.clear();
        QVERIFY(w->write(plain));
    }

    CreateReceiptItemFlow flow(w->env.get(), w->services, {{"id", present == "plain" ? 8 : 5}, {"qty", 1}});
    QCOMPARE(World::run(flow).size(), 1);

    const QList<ReceiptItem> items = w->rows<ReceiptItem>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(w->rows<Receipt>().size(), receiptsAfter);
    const Receipt used = w->row<Receipt>(items.first().receipt_uuid);
    QCOMPARE(used.type, Receipt::TYPE_FULL);
    QCOMPARE(used.deleted_at, 0);
    // The uuids seeded in this test begin with "r-", so one without that prefix belongs to a
    // receipt made by the flow.
    if (expected == "new")
        QVERIFY(!used.uuid.startsWith(QStringLiteral("r-")));
    else
        QCOMPARE(used.uuid, expected);
    // The return receipts stay as they were.
    if (present == "return") {
        QCOMPARE(w->row<Receipt>(QStringLiteral("r-return-deleted")).deleted_at, now - 50);
        QCOMPARE(w->row<Receipt>(QStringLiteral("r-return")).updated_at, 100);
    }
    // A receipt is queued when it was created or revived. One that is merely reused has not
    // changed and must not be queued.
    const QList<Sync> queued = World::outbox(QStringLiteral("receipt"));
    if (expected == "new" || present == "deleted") {
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().entity_uuid, used.uuid);
    } else {
        QCOMPARE(queued.size(), 0);
    }
    if (present == "deleted") {
        QVERIFY(queued.first().body.contains(QStringLiteral("deleted_at")));
        // A revived receipt reads back with deleted_at 0, but the queued change carries JSON null
        // for it. The key has to be there, or the revival would not be passed on.
        QVERIFY(queued.first().body.value(QStringLiteral("deleted_at")).isNull());
    }
}

void TstCreateReceiptItemFlow::pricesFromFreePriceAndRecipe_data()
{
    QTest::addColumn<QVariantMap>("menuExtra");
    QTest::addColumn<QString>("nomenclatureType");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<qint64>("menuPrice");
    QTest::addColumn<qint64>("recipePrice");
    QTest::addColumn<int>("recipeId");
    QTest::addColumn<qint64>("total");

    // 777 * 2 = 1554: the free price replaces the menu price of 900 completely. In the next row a
    // free price of 0 counts as not given, so 900 applies again.
    QTest::newRow("free price") << QVariantMap{{"is_free_price", true}} << "product"
                                << QJsonObject{{"free_price", 777}, {"qty", 2}} << qint64(777) << qint64(0) << 0
                                << qint64(1554);
    QTest::newRow("free price 0 sells at the menu price")
        << QVariantMap{{"is_free_price", true}} << "product" << QJsonObject{{"free_price", 0}, {"qty", 1}}
        << qint64(900) << qint64(0) << 0 << qint64(900);
    QTest::newRow("not a free-price item ignores free_price")
        << QVariantMap{} << "product" << QJsonObject{{"free_price", 5}, {"qty", 1}} << qint64(900) << qint64(0) << 0
        << qint64(900);
    // Recipe 40 costs 300 for a quantity_in of 2, which makes 150 per unit. The unit price is 900
    // + 150 = 1050, and 1.5 units come to 1575.
    QTest::newRow("recipe price per unit of quantity_in")
        << QVariantMap{} << "recipe" << QJsonObject{{"recipe_id", 40}, {"qty", 1.5}} << qint64(900) << qint64(150)
        << 40 << qint64(1575);
    // The same recipe id is passed, but the nomenclature is a product, so neither the price nor
    // the id of the recipe may end up on the line.
    QTest::newRow("recipe ignored for a product")
        << QVariantMap{} << "product" << QJsonObject{{"recipe_id", 40}, {"qty", 1}} << qint64(900) << qint64(0) << 0
        << qint64(900);
}

void TstCreateReceiptItemFlow::pricesFromFreePriceAndRecipe()
{
    QFETCH(QVariantMap, menuExtra);
    QFETCH(QString, nomenclatureType);
    QFETCH(QJsonObject, args);
    QFETCH(qint64, menuPrice);
    QFETCH(qint64, recipePrice);
    QFETCH(int, recipeId);
    QFETCH(qint64, total);

    QVERIFY(w->nomenclature(90, nomenclatureType, QStringLiteral("simple")));
    // The fetched values are local copies, so adding to them here does not change the table for
    // other rows.
    menuExtra.insert(QStringLiteral("nomenclature_id"), 90);
    QVERIFY(w->menu(9, 900, menuExtra));
    QVERIFY(w->recipe(40, 300, 2));
    args.insert(QStringLiteral("id"), 9);
    // The caller may choose the uuid of the line. The test uses that to read the line back by a
    // known key.
    args.insert(QStringLiteral("receipt_item_uuid"), QStringLiteral("given-uuid"));

    CreateReceiptItemFlow flow(w->env.get(), w->services, args);
    QCOMPARE(World::run(flow).size(), 1);
    const ReceiptItem item = w->row<ReceiptItem>(QStringLiteral("given-uuid"));
    QCOMPARE(item.uuid, QStringLiteral("given-uuid"));
    QCOMPARE(item.menu_price, menuPrice);
    QCOMPARE(item.recipe_price, recipePrice);
    QCOMPARE(item.recipe_id, recipeId);
    QCOMPARE(item.price, menuPrice + recipePrice);
    QCOMPARE(item.total, total);
    QCOMPARE(item.nomenclature_uuid, QStringLiteral("nom-90"));
}

// Sells one unit with a marking code and a modifier that removes an ingredient. The modifier names
// the removed recipe row and nomenclature by id, and the stored change has to name them by uuid.
void TstCreateReceiptItemFlow::markingAndRemovalModifier()
{
    QVERIFY(w->nomenclature(95, QStringLiteral("product"), QStringLiteral("simple")));
    QVERIFY(w->recipe(41, 10, 0));
    CreateReceiptItemFlow flow(
        w->env.get(), w->services,
        {{"id", 5},
         {"qty", 1},
         {"is_mod", true},
         {"markcode", "0104600000000000215abc"},
         {"mod_items",
          modifiers({{{"isRemoved", true},
                      {"price", 40},
                      {"stepQuantity", 0.5},
                      {"remove_nomenclature_recipe_id", 41},
                      {"remove_nomenclature_id", 95}}})}});
    QCOMPARE(World::run(flow).size(), 1);
    const QList<ReceiptItem> items = w->rows<ReceiptItem>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().markcode, QStringLiteral("0104600000000000215abc"));
    QCOMPARE(items.first().lmchz_status, QStringLiteral("pending"));
    // Follows the is_mod argument.
    QCOMPARE(items.first().is_recipe_change, true);
    // A removal costs nothing.
    QCOMPARE(items.first().price, 1000);
    QCOMPARE(items.first().total, 1000);
    const QList<ReceiptItemRecipeChange> changes = w->rows<ReceiptItemRecipeChange>();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().is_removed, true);
    // Ids 95 and 41 from the arguments have been resolved to the uuids of the rows seeded above.
    QCOMPARE(changes.first().removed_nomenclature_uuid, QStringLiteral("nom-95"));
    QCOMPARE(changes.first().removed_nomenclature_recipe_uuid, QStringLiteral("recipe-41"));
    QCOMPARE(changes.first().total, 0);
    // The modifier passes no qty, so the quantity is 0, while the stepQuantity of 0.5 is still
    // kept. Its price of 40 does not reach the total either.
    QCOMPARE(changes.first().quantity, 0.0);
    QCOMPARE(changes.first().step_quantity, 0.5);
}

void TstCreateReceiptItemFlow::failedWriteRollsBackEverything()
{
    // The outbox table is gone: queueing fails after the receipt and the
    // item have been written, and everything is rolled back.
    QSqlQuery(w->db()).exec(QStringLiteral("ALTER TABLE sync RENAME TO sync_away"));
    dbtest::LogCapture capture;
    CreateReceiptItemFlow flow(w->env.get(), w->services, {{"id", 5}, {"qty", 1}});
    const QList<QJSValue> result = World::run(flow);
    // The name is restored before the checks, because a failing check leaves the function at once
    // and the next test would start without its queue table.
    QSqlQuery(w->db()).exec(QStringLiteral("ALTER TABLE sync_away RENAME TO sync"));
    QCOMPARE(result.size(), 2);
    // The message is only required to be non-empty, since its wording is not fixed here as it is
    // for the refusals.
    QVERIFY(!result.first().toString().isEmpty());
    QCOMPARE(w->rows<Receipt>().size(), 0);
    QCOMPARE(w->rows<ReceiptItem>().size(), 0);
    // Counts the flow's own error lines and ignores other log output, so further messages about
    // the failed write do not disturb the check.
    QVERIFY(dbtest::LogCapture::texts().filter(QStringLiteral("[FLOW][CREATERECEIPTITEM] status=error")).size()
            == 1);
}

// The guiless variant starts a QCoreApplication, which is enough here because nothing in these
// tests needs a window system.
QTEST_GUILESS_MAIN(TstCreateReceiptItemFlow)
#include "tst_createreceiptitemflow.moc"

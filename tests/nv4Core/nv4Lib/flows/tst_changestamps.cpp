#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QTest>

#include <memory>

#include "itemflowtestsupport.h"

#include "entities/client.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"

using namespace itemflowtest;

namespace {

// The synchronised tables the commands below change.
const QStringList kTables{"order", "receipt", "receipt_item", "receipt_item_recipe_change", "receipt_item_status_at",
                          "keg", "keg_action", "shift", "client", "menu"};

// Every stored row lies this far ahead of the terminal's clock: made by a
// terminal whose clock is ahead, within the ten minutes a row is taken.
constexpr qint64 kAhead = 300;

QJsonArray uuids(const QStringList &list)
{
    QJsonArray array;
    for (const QString &u : list)
        array.append(u);
    return array;
}

QJsonObject modItems(const QJsonArray &elements)
{
    return {{"modItems", elements}};
}

} // namespace

// A terminal whose clock is behind the rows it holds: every command that
// changes a stored synchronised row stamps the change after that row
// (stored updated_at + 1), so that it supersedes the row on every other
// terminal and on the server; a row the command makes anew is stamped by
// the terminal's clock. The clock is the environment's own (AppEnv::clock),
// set to a fixed moment.
class TstChangeStamps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void everyChangeIsStampedAfterTheRowItChanges_data();
    void everyChangeIsStampedAfterTheRowItChanges();

private:
    // updated_at of every row of the tables above, by table and uuid.
    QHash<QString, QHash<QString, qint64>> storedTimes() const;

    std::unique_ptr<World> w;
    qint64 m_now = 0;
};

void TstChangeStamps::initTestCase()
{
    setApplicationNames("tst_changestamps");
    w = std::make_unique<World>();
}

void TstChangeStamps::cleanupTestCase()
{
    w.reset();
}

// An open general shift and a user's personal shift, the selected order with
// one receipt: A and B (menu 5, waiting), B with a modifier, C (menu 6, being
// cooked, with its status-time record); an order without dishes; a keg on a
// tap, a client; every row dated kAhead seconds after the terminal's clock.
void TstChangeStamps::init()
{
    m_now = QDateTime::currentSecsSinceEpoch();
    const qint64 now = m_now;
    w->env->setClock([now] { return QDateTime::fromSecsSinceEpoch(now); });
    w->reset(now);
    QVERIFY(w->menu(5, 1000));
    QVERIFY(w->menu(6, 900));
    QVERIFY(w->recipeChange(3, QStringLiteral("addition")));
    QVERIFY(w->recipeChangeTo(11, 3));
    QVERIFY(w->write(w->receipt(QStringLiteral("r1"))));
    QVERIFY(w->write(w->item(QStringLiteral("A"), QStringLiteral("r1"), 5, 1000)));
    ReceiptItem b = w->item(QStringLiteral("B"), QStringLiteral("r1"), 5, 1000);
    b.is_recipe_change = true;
    QVERIFY(w->write(b));
    ReceiptItem c = w->item(QStringLiteral("C"), QStringLiteral("r1"), 6, 900);
    c.status = ReceiptItemStatus::PREPARING_STATUS;
    c.in_work = true;
    QVERIFY(w->write(c));
    QVERIFY(w->insert(QStringLiteral("receipt_item_status_at"),
                      {{"uuid", "S-C"}, {"receipt_item_uuid", "C"}, {"preparing_at", now - 60}, {"created_by", kUser},
                       {"created_at", now - 60}, {"updated_at", now - 60}}));
    QVERIFY(w->insert(QStringLiteral("receipt_item_recipe_change"),
                      {{"uuid", "M-B"}, {"receipt_item_uuid", "B"}, {"recipe_change_to_id", 11}, {"base_price", 100},
                       {"price", 100}, {"quantity", 1}, {"total", 100}, {"step_quantity", 1}, {"created_at", 100},
                       {"updated_at", 100}}));
    Keg keg = w->keg(QStringLiteral("K1"), 10, 1);
    keg.tap_id = QStringLiteral("tap-1");
    QVERIFY(w->write(keg));
    QVERIFY(w->insert(QStringLiteral("shift"), {{"uuid", "P1"}, {"type", Shift::PERSONAL_TYPE}, {"user_id", kUser},
                                                {"parent_uuid", kShift}, {"number", 1}, {"created_at", 100},
                                                {"updated_at", 100}}));
    Order empty;
    empty.uuid = QStringLiteral("order-empty");
    empty.shift_uuid = kShift;
    empty.number = QStringLiteral("2");
    QVERIFY(w->write(empty));
    Client client;
    client.uuid = QStringLiteral("CL1");
    client.firstname = QStringLiteral("Иван");
    client.phone_number = QStringLiteral("79990000000");
    QVERIFY(w->write(client));
    QVERIFY(w->reloadModels());
    for (const QString &table : kTables) {
        QSqlQuery q(w->db());
        QVERIFY2(q.exec(QStringLiteral("UPDATE `%1` SET updated_at = %2").arg(table).arg(now + kAhead)),
                 qPrintable(table));
    }
    w->selectStoredOrder();
    w->env->personalShift.set(w->row<Shift>(QStringLiteral("P1")));
}

QHash<QString, QHash<QString, qint64>> TstChangeStamps::storedTimes() const
{
    QHash<QString, QHash<QString, qint64>> times;
    for (const QString &table : kTables) {
        QSqlQuery q(w->db());
        q.exec(QStringLiteral("SELECT uuid, updated_at FROM `%1`").arg(table));
        while (q.next())
            times[table].insert(q.value(0).toString(), q.value(1).toLongLong());
    }
    return times;
}

void TstChangeStamps::everyChangeIsStampedAfterTheRowItChanges_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    // A table one of whose stored rows the command must change (empty: it
    // only makes rows).
    QTest::addColumn<QString>("changes");

    const QJsonObject option{{"recipeChangeToId", 11}, {"qty", 1}, {"price", 100}, {"stepQuantity", 1}};
    QTest::newRow("dish: waiting to cooking") << "receipt_item_status"
                                              << QJsonObject{{"uuid", "A"}, {"receipt_uuid", "r1"}, {"menu_id", 5}}
                                              << "receipt_item";
    QTest::newRow("dish: cooking to ready") << "receipt_item_status"
                                            << QJsonObject{{"uuid", "C"}, {"receipt_uuid", "r1"}, {"menu_id", 6}}
                                            << "receipt_item_status_at";
    QTest::newRow("comment") << "change_receipt_item_comment"
                             << QJsonObject{{"comment", "без лука"}, {"uuids_array", uuids({"A"})}} << "receipt_item";
    QTest::newRow("quantity down") << "down_receipt_item_qty"
                                   << QJsonObject{{"qty", 1}, {"uuids_array", uuids({"A", "B"})}} << "receipt_item";
    QTest::newRow("quantity up") << "up_receipt_item_qty" << QJsonObject{{"qty", 3}, {"uuids_array", uuids({"A"})}}
                                 << QString();
    QTest::newRow("quantity of a line") << "change_receipt_item_bulk_qty"
                                        << QJsonObject{{"uuid", "A"}, {"qty", 2}, {"reason_uuid", "why"}}
                                        << "receipt_item";
    QTest::newRow("free price") << "change_free_price_item"
                                << QJsonObject{{"uuid", "A"}, {"value", 700}, {"uuids_array", uuids({"A"})}}
                                << "receipt_item";
    QTest::newRow("recipe: a new option") << "change_receipt_item_recipe"
                                          << QJsonObject{{"receipt_item_uuid", "A"},
                                                         {"mod_items", modItems(QJsonArray{option})}}
                                          << "receipt_item";
    QTest::newRow("recipe: an option taken off")
        << "change_receipt_item_recipe"
        << QJsonObject{{"receipt_item_uuid", "B"}, {"mod_items", modItems(QJsonArray())}}
        << "receipt_item_recipe_change";
    QTest::newRow("discount on the receipt") << "change_free_discount_receipt"
                                             << QJsonObject{{"type", "percent"}, {"value", 10}} << "receipt";
    QTest::newRow("discount on a dish")
        << "change_free_discount_receipt_item"
        << QJsonObject{{"type", "percent"}, {"value", 10}, {"uuids_array", uuids({"A"})}} << "receipt_item";
    QTest::newRow("order status") << "order_status" << QJsonObject{{"uuid", kOrder}, {"statusName", "closed"}}
                                  << "order";
    QTest::newRow("order parameters") << "change_parameters_order_flow"
                                      << QJsonObject{{"order_uuid", kOrder}, {"comment", "у окна"}} << "order";
    QTest::newRow("delivery status") << "change_delivery_order_status_flow"
                                     << QJsonObject{{"order_uuid", kOrder}, {"cancel_order", true}} << "order";
    QTest::newRow("order cleared") << "clear_order" << QJsonObject{{"uuid", kOrder}, {"reason_uuid", "why"}}
                                   << "receipt_item";
    QTest::newRow("order removed") << "remove_order" << QJsonObject{{"uuid", "order-empty"}} << "order";
    QTest::newRow("keg spilt") << "spill_keg_flow" << QJsonObject{{"keg_uuid", "K1"}, {"quantity", 1}} << "keg";
    QTest::newRow("keg taken off its tap") << "detach_keg_flow" << QJsonObject{{"keg_uuid", "K1"}} << "keg";
    QTest::newRow("stop list") << "change_stop_list_menu_flow" << QJsonObject{{"menu_ids", QJsonArray{5}}}
                               << "menu";
    QTest::newRow("personal shift closed") << "close_personal_shift" << QJsonObject{{"uuid", "P1"}} << "shift";
    QTest::newRow("client") << "create_client"
                            << QJsonObject{{"uuid", "CL1"}, {"fullname", "Петров Иван"}, {"phone", "79990000000"}}
                            << "client";
}

void TstChangeStamps::everyChangeIsStampedAfterTheRowItChanges()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(QString, changes);

    const QHash<QString, QHash<QString, qint64>> before = storedTimes();
    std::unique_ptr<IFlow> flow(FlowFactory::create(command, w->env.get(), w->services, args));
    QVERIFY(flow);
    const QList<QJSValue> result = World::run(*flow);
    const QString failure = result.isEmpty() || !result.first().isString() ? QString() : result.first().toString();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QHash<QString, QHash<QString, qint64>> after = storedTimes();
    const QList<Sync> queued = World::outbox();
    QVERIFY(!queued.isEmpty());
    int changedStored = 0;
    for (const Sync &row : queued) {
        const qint64 stamp = row.body.value(QStringLiteral("updated_at")).toInteger();
        const auto stored = before.value(row.name).constFind(row.entity_uuid);
        const QString what = row.name + ' ' + row.entity_uuid;
        if (stored != before.value(row.name).constEnd()) {
            // Every stored row lies ahead of the clock: the change comes
            // one second after it.
            QVERIFY2(stamp == stored.value() + 1, qPrintable(what));
            if (row.name == changes)
                ++changedStored;
        } else {
            QVERIFY2(stamp == m_now, qPrintable(what));
        }
        // The stored row is the one queued.
        QVERIFY2(after.value(row.name).value(row.entity_uuid) == stamp, qPrintable(what));
    }
    if (!changes.isEmpty())
        QVERIFY(changedStored > 0);
}

QTEST_GUILESS_MAIN(TstChangeStamps)
#include "tst_changestamps.moc"

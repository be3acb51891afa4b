/*
 * Runs the favourite, stop-list and delivery-status commands through one shared session and checks
 * their effect in several places: the stored row, the outbox, the tablesChanged announcements and,
 * for menu items, the in-memory list. init() empties the tables, logs in user 7 and seeds two menu
 * items in opposite states, so that a toggle can be seen in both directions. Failures are forced
 * by renaming the outbox table or by naming a menu item that does not exist. The flows publish
 * list changes from their own thread, so checks on the list retry while the event loop turns.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "flowtestsupport.h"

#include "entities/menu.h"
#include "entities/order.h"
#include "entities/user.h"
#include "flows/changedeliveryorderstatusflow.h"
#include "flows/changefavoritemenuflow.h"
#include "flows/changestoplistmenuflow.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"

using flowtest::announced;
using flowtest::changedKeys;
using flowtest::Session;
using flowtest::values;

namespace {

// Lets an expected key list be written in any order: is_favorite, favorite_at, favorite_by becomes
// favorite_at, favorite_by, is_favorite. QStringList comparison depends on the order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TstMenuDeliveryFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void favouriteTwiceComesBack();
    void stopListOnAndOff();
    void unknownMenuIdIsTheDatabasesRefusal_data();
    void unknownMenuIdIsTheDatabasesRefusal();
    void failedOutboxWriteReloadsTheMenuList_data();
    void failedOutboxWriteReloadsTheMenuList();
    void deliveryChain();
    void deliveryCancel_data();
    void deliveryCancel();
    void deliveryOfAnUnknownOrder();
    void deliveryFailedOutboxWriteRollsBack();

private:
    // Writes the order straight to its table and queues nothing, so outbox counts in the tests
    // cover the commands alone.
    void storeOrder(const QString &uuid, const QString &status);
    bool loadMenuList();

    std::unique_ptr<Session> s;
    // Seconds, taken at the start of init(). It is the lower bound for stamps written by a
    // command; the seeded stamps (1, 50, 100) lie far below it, so a row left untouched cannot
    // pass a check against it.
    qint64 now = 0;
};

void TstMenuDeliveryFlows::initTestCase()
{
    s = flowtest::sharedSession("tst_menudeliveryflows");
}

void TstMenuDeliveryFlows::cleanupTestCase()
{
    // Work still on the global pool may use the session, so it has to end before the session is
    // destroyed.
    QThreadPool::globalInstance()->waitForDone();
    s.reset();
}

// Menu items 5 and 6 (6 a favourite of user 3, on the stop list with a
// comment); user 7 logged in.
void TstMenuDeliveryFlows::init()
{
    // Announcements left by the previous test are delivered before any spy.
    QCoreApplication::processEvents();
    now = QDateTime::currentSecsSinceEpoch();
    s->clearTables();
    s->logIn(7);
    for (int id : {5, 6}) {
        // Item 6 starts with both flags on and owned by user 3, item 5 with both off. The first
        // toggle of 6 therefore clears values, while that of 5 fills them with user 7.
        const bool six = id == 6;
        QVERIFY(s->insert(QStringLiteral("menu"), {{"id", id},
                                                   {"uuid", QStringLiteral("menu-%1").arg(id)},
                                                   {"name", QStringLiteral("Блюдо %1").arg(id)},
                                                   {"price", 100},
                                                   {"is_bulk", false},
                                                   {"is_active", true},
                                                   {"is_free_price", false},
                                                   {"sort_position", id},
                                                   {"is_favorite", six},
                                                   {"favorite_by", six ? 3 : 0},
                                                   {"favorite_at", six ? 50 : 0},
                                                   {"is_stopped", six},
                                                   {"stopped_by", six ? 3 : 0},
                                                   {"stopped_at", six ? 50 : 0},
                                                   {"stopped_comment", six ? "нет" : ""},
                                                   {"created_at", 1},
                                                   {"updated_at", 1}}));
    }
    // The list is a copy in memory. Without this reload it would still show the items as the
    // previous test left them.
    QVERIFY(loadMenuList());
}

bool TstMenuDeliveryFlows::loadMenuList()
{
    // The update runs asynchronously; waiting for its end means the callers start with a filled
    // list.
    return testsupport::waitForFinished(s->env.menuModel.update(QString()));
}

void TstMenuDeliveryFlows::storeOrder(const QString &uuid, const QString &status)
{
    Order o;
    o.set_uuid(uuid);
    o.set_number(QStringLiteral("12"));
    o.set_status(status);
    // The old stamp of 100 lets a test tell a stamped order (at least now) from one that was
    // rolled back (still 100).
    o.set_is_delivery(true);
    o.set_created_at(100);
    o.set_updated_at(100);
    QVERIFY(s->store(o));
}

// The command carries no on or off value: the flow flips what is stored, so the same call made
// twice must restore the item.
void TstMenuDeliveryFlows::favouriteTwiceComesBack()
{
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("change_favorite_menu_flow"), {{"menu_id", 5}})), QVariantList());
    QCOMPARE(announced(tables), TableSet{"menu"});
    Menu m = s->rows<Menu>(QStringLiteral("WHERE id = 5")).first();
    QVERIFY(m.is_favorite);
    QCOMPARE(m.favorite_by, 7);
    QVERIFY(m.favorite_at >= now);
    // The change stamp and the favourite stamp are one and the same time, not two readings of the
    // clock.
    QCOMPARE(m.updated_at, m.favorite_at);
    // The stored row is already right at this point; the list follows when the event loop turns.
    QTRY_VERIFY(s->env.menuModel.byId(5).is_favorite);

    QCOMPARE(values(s->runCommand(QStringLiteral("change_favorite_menu_flow"), {{"menu_id", 5}})), QVariantList());
    m = s->rows<Menu>(QStringLiteral("WHERE id = 5")).first();
    QVERIFY(!m.is_favorite);
    // Switching off resets user and time to zero, so no trace of user 7 remains in the row.
    QCOMPARE(m.favorite_by, 0);
    QCOMPARE(m.favorite_at, 0);
    QTRY_VERIFY(!s->env.menuModel.byId(5).is_favorite);

    const QList<flowtest::OutboxRow> outbox = s->outbox();
    QCOMPARE(outbox.size(), 2);
    for (const flowtest::OutboxRow &row : outbox) {
        QCOMPARE(row.name, QStringLiteral("menu"));
        QCOMPARE(row.entityUuid, QStringLiteral("menu-5"));
        // updated_at changes in the row as well but is not counted among the changed keys. Both
        // calls list the same three, since each of them changes all three values.
        QCOMPARE(changedKeys(row), sorted({"is_favorite", "favorite_at", "favorite_by"}));
    }
}

void TstMenuDeliveryFlows::stopListOnAndOff()
{
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    // One call flips each id by its own state: 5 goes on the list with the comment, while 6 comes
    // off and ignores it.
    QCOMPARE(values(s->runCommand(QStringLiteral("change_stop_list_menu_flow"),
                        {{"menu_ids", QJsonArray{5, 6}}, {"comment", "кончилось"}})),
             QVariantList());
    QCOMPARE(announced(tables), TableSet{"menu"});
    // Each id is announced separately, so there are two signals, although the merged set above
    // holds just one table.
    QCOMPARE(tables.size(), 2);
    const Menu five = s->rows<Menu>(QStringLiteral("WHERE id = 5")).first();
    const Menu six = s->rows<Menu>(QStringLiteral("WHERE id = 6")).first();
    QVERIFY(five.is_stopped);
    QCOMPARE(five.stopped_comment, QStringLiteral("кончилось"));
    QCOMPARE(five.stopped_by, 7);
    QVERIFY(five.stopped_at >= now);
    // 6 was on the list: taken off, its comment cleared; one time for both.
    QVERIFY(!six.is_stopped);
    QCOMPARE(six.stopped_comment, QString());
    QCOMPARE(six.stopped_by, 0);
    QCOMPARE(six.stopped_at, 0);
    QCOMPARE(six.updated_at, five.stopped_at);
    QCOMPARE(five.updated_at, five.stopped_at);
    QTRY_VERIFY(s->env.menuModel.byId(5).is_stopped);
    QTRY_VERIFY(!s->env.menuModel.byId(6).is_stopped);
    const QList<flowtest::OutboxRow> outbox = s->outbox();
    QCOMPARE(outbox.size(), 2);
    // The comment is among the keys because the second row's item had its text changed too, not
    // just its flag, user and time.
    QCOMPARE(changedKeys(outbox.at(1)), sorted({"is_stopped", "stopped_at", "stopped_by", "stopped_comment"}));

    // Off again: the comment given does not stay.
    QCOMPARE(values(s->runCommand(QStringLiteral("change_stop_list_menu_flow"), {{"menu_ids", QJsonArray{5}}, {"comment", "x"}})),
             QVariantList());
    QCOMPARE(s->rows<Menu>(QStringLiteral("WHERE id = 5")).first().stopped_comment, QString());
    // No ids: nothing at all.
    announced(tables);
    // Drops what the calls so far have announced, so that the emptiness check below speaks for the
    // call without ids alone.
    tables.clear();
    QCOMPARE(values(s->runCommand(QStringLiteral("change_stop_list_menu_flow"), {{"comment", "x"}})), QVariantList());
    QVERIFY(announced(tables).isEmpty());
    // Two rows from the first call and one from taking 5 off again; the call without ids added
    // none.
    QCOMPARE(s->outbox().size(), 3);
}

void TstMenuDeliveryFlows::unknownMenuIdIsTheDatabasesRefusal_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("fiveStopped");
    // A single unknown id, so nothing is changed before the refusal and item 5 keeps its seeded
    // state.
    QTest::newRow("favourite") << "change_favorite_menu_flow" << QJsonObject{{"menu_id", 99}} << false;
    // 5 before the unknown id stays changed; 6 after it is not reached.
    QTest::newRow("stop list") << "change_stop_list_menu_flow" << QJsonObject{{"menu_ids", QJsonArray{5, 99, 6}}}
                               << true;
}

// An unknown id is not looked up and turned down beforehand: the write itself fails on a NOT NULL
// column. Each id of a stop-list call is stored on its own, so the failure undoes its own item but
// not those before it.
void TstMenuDeliveryFlows::unknownMenuIdIsTheDatabasesRefusal()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(bool, fiveStopped);
    const int listed = s->env.menuModel.rowCount();
    const FlowResult result = s->runCommand(command, args);
    QCOMPARE(result.size(), 2);
    QVERIFY(result.isError());
    QVERIFY(result.errorDescription().contains(QStringLiteral("NOT NULL")));
    QCOMPARE(s->count(QStringLiteral("menu")), 2);
    QCOMPARE(s->env.menuModel.rowCount(), listed);
    // For an id it does not hold, the list hands back an empty item, so an empty uuid means that
    // 99 was never added.
    QVERIFY(s->env.menuModel.byId(99).uuid.isEmpty());
    // The list reloaded by the flow is published on the flow's thread; this
    // thread's copy follows when its event loop turns.
    QTRY_COMPARE(s->env.menuModel.byId(5).is_stopped, fiveStopped);
    QCOMPARE(s->rows<Menu>(QStringLiteral("WHERE id = 5")).first().is_stopped, fiveStopped);
    // Item 6 was seeded as stopped and reaching it would have switched it off, so a flag that is
    // still on proves that the loop ended at 99.
    QVERIFY(s->rows<Menu>(QStringLiteral("WHERE id = 6")).first().is_stopped);
    // The change to 5 keeps its outbox row, so row and outbox stay in step even when the call as a
    // whole reports an error.
    QCOMPARE(s->outbox().size(), fiveStopped ? 1 : 0);
}

void TstMenuDeliveryFlows::failedOutboxWriteReloadsTheMenuList_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    // Item 6 suits both commands because both of its flags are on: a toggle that was not undone
    // would show as off.
    QTest::newRow("favourite") << "change_favorite_menu_flow" << QJsonObject{{"menu_id", 6}};
    QTest::newRow("stop list") << "change_stop_list_menu_flow" << QJsonObject{{"menu_ids", QJsonArray{6}}};
}

void TstMenuDeliveryFlows::failedOutboxWriteReloadsTheMenuList()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    // With the table renamed, the menu change itself can still be written but its outbox row
    // cannot, and the two must fail together.
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync RENAME TO sync_away")));
    const FlowResult result = s->runCommand(command, args);
    // Renamed back before any check on the result. A failing QVERIFY leaves the test at once, and
    // the tests after it would then run without an outbox table.
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync_away RENAME TO sync")));
    QVERIFY(result.isError());
    const Menu six = s->rows<Menu>(QStringLiteral("WHERE id = 6")).first();
    QVERIFY(six.is_favorite && six.is_stopped);
    // The seeded stamp shows that the whole row was undone, not just its flag.
    QCOMPARE(six.updated_at, 1);
    // The list shows the stored state again.
    QTRY_VERIFY(s->env.menuModel.byId(6).is_favorite && s->env.menuModel.byId(6).is_stopped);
    QCOMPARE(s->env.menuModel.byId(6).updated_at, 1);
    // A change that was rolled back is not announced, otherwise listeners would reload for
    // nothing.
    QVERIFY(announced(tables).isEmpty());
}

void TstMenuDeliveryFlows::deliveryChain()
{
    // The quote in the uuid must get through each lookup and update of the flow; if it broke the
    // SQL, the first step would already fail.
    storeOrder(QStringLiteral("o'1"), QStringLiteral("created"));
    // Status expected after each call, starting from "created". Five calls advance the order; the
    // sixth finds it at the end of the chain and leaves it at "given".
    const QStringList chain = {"production", "preparation", "produced", "to_client", "given", "given"};
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    for (const QString &expected : chain) {
        QCOMPARE(values(s->runCommand(QStringLiteral("change_delivery_order_status_flow"), {{"order_uuid", "o'1"}})),
                 QVariantList());
        const Order o = s->row<Order>(QStringLiteral("o'1"));
        QCOMPARE(o.status, expected);
        QVERIFY(o.updated_at >= now);
    }
    QCOMPARE(announced(tables), TableSet{"order"});
    const QList<flowtest::OutboxRow> outbox = s->outbox();
    QCOMPARE(outbox.size(), 6);
    // Index 4 is the fifth call, the step from "to_client" to "given".
    QCOMPARE(changedKeys(outbox.at(4)), QStringList{"status"});
    // The sixth call only stamps the order.
    QCOMPARE(changedKeys(outbox.at(5)), QStringList());
    // Six steps on one order must update the same row and not add further ones.
    QCOMPARE(s->count(QStringLiteral("order")), 1);
}

void TstMenuDeliveryFlows::deliveryCancel_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("selected");
    // Cancelling leads to "closed" from any of these states: the start of the chain, its later
    // steps, already closed, or a status that is not part of it.
    QTest::newRow("created") << "created" << false;
    QTest::newRow("to_client") << "to_client" << false;
    QTest::newRow("given") << "given" << false;
    QTest::newRow("closed again") << "closed" << false;
    QTest::newRow("outside the chain, the selected order") << "" << true;
}

void TstMenuDeliveryFlows::deliveryCancel()
{
    QFETCH(QString, status);
    QFETCH(bool, selected);
    storeOrder(QStringLiteral("o1"), status);
    s->env.order.set(Order());
    s->env.order.set(s->row<Order>(QStringLiteral("o1")));
    QJsonObject args{{"cancel_order", true}};
    // Without an order_uuid the flow falls back on the order selected in the session, and the last
    // data row covers this path.
    if (!selected)
        args.insert(QStringLiteral("order_uuid"), QStringLiteral("o1"));
    QCOMPARE(values(s->runCommand(QStringLiteral("change_delivery_order_status_flow"), args)), QVariantList());
    QCOMPARE(s->row<Order>(QStringLiteral("o1")).status, QStringLiteral("closed"));
    // The status counts as changed even when the order was closed already, unlike the repeated
    // "given" in deliveryChain, which lists no keys. It is read before the second command below
    // adds a row of its own.
    QCOMPARE(changedKeys(s->outbox().first()), QStringList{"status"});
    // The session's copy is left as it was.
    QCOMPARE(s->env.order.value().status, status);

    // A "cancel_order" that is not the JSON true does not cancel; outside
    // the chain the status stays.
    storeOrder(QStringLiteral("o2"), QStringLiteral("odd"));
    // The number 1 is not taken as true, so the call is treated as a normal step forward. "odd"
    // has no successor in the chain and therefore stays.
    QCOMPARE(values(s->runCommand(QStringLiteral("change_delivery_order_status_flow"),
                        {{"order_uuid", "o2"}, {"cancel_order", 1}})),
             QVariantList());
    QCOMPARE(s->row<Order>(QStringLiteral("o2")).status, QStringLiteral("odd"));
}

void TstMenuDeliveryFlows::deliveryOfAnUnknownOrder()
{
    // Empties the selection, which an earlier test may have filled. Otherwise the call without a
    // uuid would find that order instead of none.
    s->env.order.set(Order());
    for (const QJsonObject &args : {QJsonObject{{"order_uuid", "nope"}}, QJsonObject{}}) {
        // The flow itself reports a missing order, with a message and an empty description,
        // whereas an unknown menu id comes back as a database error.
        QCOMPARE(values(s->runCommand(QStringLiteral("change_delivery_order_status_flow"), args)),
                 (QVariantList{QStringLiteral("Неудалось найти заказ"), QString()}));
    }
    // Neither call may create an order or queue anything.
    QCOMPARE(s->count(QStringLiteral("order")), 0);
    QCOMPARE(s->count(QStringLiteral("sync")), 0);
}

void TstMenuDeliveryFlows::deliveryFailedOutboxWriteRollsBack()
{
    storeOrder(QStringLiteral("o1"), QStringLiteral("created"));
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync RENAME TO sync_away")));
    const FlowResult result = s->runCommand(QStringLiteral("change_delivery_order_status_flow"), {{"order_uuid", "o1"}});
    // Put back before the checks, so that a failed check cannot leave the later tests without the
    // table.
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync_away RENAME TO sync")));
    QVERIFY(result.isError());
    const Order o = s->row<Order>(QStringLiteral("o1"));
    QCOMPARE(o.status, QStringLiteral("created"));
    // Status and stamp are written before the outbox row fails, so both must return to their
    // stored values.
    QCOMPARE(o.updated_at, 100);
}

QTEST_MAIN(TstMenuDeliveryFlows)
#include "tst_menudeliveryflows.moc"

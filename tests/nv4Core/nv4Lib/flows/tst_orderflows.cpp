/*
 * Runs the order flows directly, without dispatch, and checks what each one returns, stores,
 * queues and selects. A test opens its own Session, seeds rows with the helpers, runs a flow
 * through flowtest::run and then compares the returned values, the database rows, the outbox rows
 * in the sync table and the order held in env.order. Apart from the reset flow, success is an
 * empty value list, while a refusal or failure starts with a title. The helpers use small fixed
 * times such as 1100, so a row stamped by a flow with the current time is easy to tell from an
 * untouched one.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "flowtestsupport.h"

#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/shift.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/order/changeparametersorderflow.h"
#include "flows/order/clearorderflow.h"
#include "flows/order/createorderflow.h"
#include "flows/order/removeorderflow.h"
#include "flows/order/resetselectedorderflow.h"
#include "flows/order/selectorderflow.h"

using flowtest::Session;
using flowtest::values;

namespace {

// Shared by generalShift(), order() and receipt(), so the rows they build belong to the same shift
// without passing the uuid around.
const QString kShift = QStringLiteral("shift-1");

// Builds the expected log text with QDebug itself, so quotation marks and escapes come out as
// QDebug writes them: the text abc becomes "abc" with the quotes included. nospace() keeps a
// separating blank from being added.
QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

// Lets key lists be compared without regard to order. The list is taken by value, so the caller's
// copy keeps its order, and duplicates stay in, so an extra key still makes the comparison fail.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Collects the tables announced by the environment until the events posted
// so far have been delivered.
QSet<QString> announced(QSignalSpy &spy)
{
    // The first call delivers what is already queued; the 20 ms wait then leaves room for signals
    // that are only raised while those events are handled.
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QSet<QString> tables;
    for (const QList<QVariant> &args : spy)
        tables |= args.at(0).value<TableSet>();
    // The sets are united, so the result tells which tables were announced but not how often. The
    // spy is not cleared, so a second call on it would include the earlier tables too.
    return tables;
}

// Stores the general shift and also makes it the current one in the environment. closedAt 0 stands
// for an open shift; a time such as 2000 makes it a closed one, which createOrderRefused uses.
Shift generalShift(Session &s, qint64 closedAt = 0)
{
    Shift shift;
    shift.set_uuid(kShift);
    shift.set_type(Shift::GENERAL_TYPE);
    shift.set_number(1);
    shift.set_created_at(1000);
    shift.set_updated_at(1000);
    shift.set_closed_at(closedAt);
    s.store(shift);
    s.env.generalShift.set(shift);
    return shift;
}

// Only builds the order in memory. A test that needs the row must pass it to store(); tests that
// merely want some order selected put it straight into env.order, so the order table stays empty.
Order order(const QString &uuid, const QString &number = QStringLiteral("7"))
{
    Order o;
    o.set_uuid(uuid);
    o.set_number(number);
    o.set_shift_uuid(kShift);
    o.set_status(QStringLiteral("new"));
    o.set_number_guests(2);
    o.set_created_at(1100);
    o.set_updated_at(1100);
    return o;
}

Receipt receipt(const QString &uuid, const QString &orderUuid, const QString &type = Receipt::TYPE_FULL)
{
    Receipt r;
    r.set_uuid(uuid);
    r.set_order_uuid(orderUuid);
    r.set_shift_uuid(kShift);
    r.set_type(type);
    // Not zero on purpose of the checks: clearing must bring 30 down to 0, and a client discount
    // must replace it. With discounts of 50 and 150 the receipt has to show 200, not 230.
    r.set_discount_amount(30);
    r.set_created_at(1200);
    r.set_updated_at(1200);
    return r;
}

// The item starts without a discount: menu price, price and total are the same for a quantity of
// 1. A test that applies a discount can therefore work out the expected total as price minus
// discount.
ReceiptItem item(const QString &uuid, const QString &receiptUuid, qint64 price, bool inWork)
{
    ReceiptItem i;
    i.set_uuid(uuid);
    i.set_receipt_uuid(receiptUuid);
    i.set_menu_id(3);
    i.set_menu_price(price);
    i.set_price(price);
    i.set_total(price);
    i.set_quantity(1);
    i.set_in_work(inWork);
    i.set_status(QStringLiteral("pending"));
    i.set_created_at(1300);
    i.set_updated_at(1300);
    return i;
}

// Key names of a queued body in sorted form, to be compared with a sorted() list. Comparing the
// complete list catches an extra field as well as a missing one.
QStringList bodyKeys(const flowtest::OutboxRow &row)
{
    return sorted(row.body.keys());
}

} // namespace

// A slot whose name ends in _data fills the table for the test of the same name, which Qt then
// runs once per row. QFETCH names in the test must match the column names and types given there.
class TstOrderFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void createOrderRefused_data();
    void createOrderRefused();
    void createOrderStoresQueuesAndSelects();
    void createOrderArguments_data();
    void createOrderArguments();
    void createOrderWithoutActiveStatus();
    void createOrderRollsBackWhenTheOutboxFails();

    void selectOrder();
    void selectOrderUnknown_data();
    void selectOrderUnknown();
    void selectOrderDatabaseError();
    void resetSelectedOrder();

    void changeParametersUnknownOrder_data();
    void changeParametersUnknownOrder();
    void changeParametersFields_data();
    void changeParametersFields();
    void changeParametersSelectedOrder();
    void changeParametersClientDiscount_data();
    void changeParametersClientDiscount();
    void changeParametersOtherClientOnlySetsClient_data();
    void changeParametersOtherClientOnlySetsClient();
    void changeParametersDiscountNeedsAnEditableOrder();
    void changeParametersUnpinAfterDiscount();

    void clearOrderGivesBackEveryKegAction();
    void clearOrderRefused_data();
    void clearOrderRefused();

    void removeOrderWithItemsRefused();
    void removeOrderUnknownRefused();
    void removeOrderWithBooking();
    void removeOrderWithoutBooking();
};

void TstOrderFlows::initTestCase()
{
    // Qt builds its application-specific standard paths from these two names, so they are set once
    // here, before the first Session is created.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_orderflows"));
}

// ---------------------------------------------------------------- create

void TstOrderFlows::createOrderRefused_data()
{
    // closedAt is used only when withShift is true; in the first row its 0 has no effect because
    // no shift is made at all.
    QTest::addColumn<qint64>("closedAt");
    QTest::addColumn<bool>("withShift");
    QTest::addColumn<QString>("description");
    QTest::newRow("no general shift") << qint64(0) << false << QStringLiteral("Общая смена еще не открыта");
    QTest::newRow("closed shift") << qint64(2000) << true << QStringLiteral("Смена закрыта");
}

void TstOrderFlows::createOrderRefused()
{
    QFETCH(qint64, closedAt);
    QFETCH(bool, withShift);
    QFETCH(QString, description);

    Session s;
    dbtest::LogCapture log;
    if (withShift)
        generalShift(s, closedAt);
    Order selected = order(QStringLiteral("selected"));
    // Selected but not stored. The checks below can then expect an empty order table and still see
    // whether the refusal left the selection alone.
    s.env.order.set(selected);

    CreateOrderFlow flow(&s.env, s.services, QJsonObject());
    // A refusal returns two values, the title and a description that names the cause.
    QCOMPARE(values(flowtest::run(flow)),
             (QVariantList{QStringLiteral("Невозможно создать!"), description}));
    QCOMPARE(s.count(QStringLiteral("order")), 0);
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
    QCOMPARE(s.env.order.value().uuid, QStringLiteral("selected"));

    const QList<dbtest::LogRecord> records =
        dbtest::LogCapture::matching(QStringLiteral("[FLOW][CREATEORDER]"));
    // Exactly one record: a refusal must be logged, and not a second time by a caller further up.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text, QStringLiteral("[FLOW][CREATEORDER] status=error msg=")
                                       + quoted(QStringLiteral("Невозможно создать!"))
                                       + QStringLiteral(" desc=") + quoted(description));
    // An expected refusal is logged at level 2, while selectOrderDatabaseError expects level 3 for
    // a failed query.
    QCOMPARE(records.first().level, 2);
    // The record is written inside a lambda, hence this function name. Moving the log call out of
    // the lambda, or into another source file, changes these two values.
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
    QCOMPARE(records.first().file, QStringLiteral("createorderflow.cpp"));
}

// Creates two orders in a row, so that both the fields of a new order and the counting of numbers
// can be checked against the same shift.
void TstOrderFlows::createOrderStoresQueuesAndSelects()
{
    Session s;
    generalShift(s);
    // The first status is inactive and two are active. The expected status "new" therefore shows
    // that the inactive row is passed over and that the earlier of the two active rows wins over
    // "cooking".
    QVERIFY(s.exec(QStringLiteral("INSERT INTO order_status (id, name, title, is_active) VALUES "
                                  "(1, 'archived', 'A', 0), (2, 'new', 'N', 1), (3, 'cooking', 'C', 1)")));
    User user;
    // The user exists only in the environment, which is where created_by gets its 7.
    // createOrderArguments sets no user and expects 0.
    user.id = 7;
    s.env.user.set(user);
    QSignalSpy tables(&s.env, &AppEnv::tablesChanged);
    QSignalSpy selection(&s.env.order, &PrivateEnvVariable::changed);

    // before and after bracket the run in whole seconds. The bounds are inclusive because the flow
    // usually finishes within the same second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    CreateOrderFlow first(&s.env, s.services, QJsonObject{{QStringLiteral("tableUuid"), QStringLiteral("T-1")}});
    QCOMPARE(values(flowtest::run(first)), QVariantList());
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QList<Order> stored = s.rows<Order>();
    QCOMPARE(stored.size(), 1);
    const Order o = stored.first();
    // A uuid without braces has 32 hex digits and 4 dashes, 36 characters; with braces it would be
    // 38.
    QCOMPARE(o.uuid.size(), 36);
    QVERIFY(!o.uuid.contains(QLatin1Char('{')));
    QCOMPARE(o.number, QStringLiteral("1"));
    QCOMPARE(o.shift_uuid, kShift);
    QCOMPARE(o.status, QStringLiteral("new"));
    QCOMPARE(o.table_uuid, QStringLiteral("T-1"));
    QCOMPARE(o.number_guests, 1);
    QCOMPARE(o.source, QStringLiteral("local"));
    QCOMPARE(o.source_type, QStringLiteral("self"));
    QVERIFY(o.created_at >= before && o.created_at <= after);
    // Both times must come from one reading of the clock, or they could differ when the second
    // changes between two readings.
    QCOMPARE(o.updated_at, o.created_at);
    QCOMPARE(o.created_by, 7);
    QCOMPARE(o.client_uuid, QString());
    QCOMPARE(o.comment, QString());
    QCOMPARE(o.deleted_at, 0);
    QCOMPARE(o.closed_at, 0);
    QVERIFY(!o.is_paid && !o.is_closed && !o.is_shipped && !o.is_delivery && !o.is_printed_predcheck);

    const QList<flowtest::OutboxRow> rows = s.outbox();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().name, QStringLiteral("order"));
    QCOMPARE(rows.first().entityUuid, o.uuid);
    // The body holds the fields that were set on the new order, not the whole row. comment,
    // client_uuid and deleted_at are absent although the stored row has default values for them.
    QCOMPARE(bodyKeys(rows.first()),
             sorted({"uuid", "number", "shift_uuid", "status", "table_uuid", "number_guests", "source",
                     "source_type", "created_at", "updated_at", "created_by"}));
    QCOMPARE(rows.first().body.value(QStringLiteral("number")).toString(), QStringLiteral("1"));
    QCOMPARE(s.env.order.value().uuid, o.uuid);
    QVERIFY(announced(tables).contains(QStringLiteral("order")));

    // Run without arguments to show that the table is optional. The number goes on from 1 to 2,
    // and the selection moves from the first order to this one.
    CreateOrderFlow second(&s.env, s.services, QJsonObject());
    QCOMPARE(values(flowtest::run(second)), QVariantList());
    const QString secondUuid = s.env.order.value().uuid;
    QVERIFY(secondUuid != o.uuid);
    QCOMPARE(s.row<Order>(secondUuid).number, QStringLiteral("2"));
    QCOMPARE(s.count(QStringLiteral("sync")), 2);
    // One change of selection per created order. QTRY_COMPARE keeps the event loop running until
    // both notifications have arrived.
    QTRY_COMPARE(selection.count(), 2);
}

// Each row gives raw JSON and the values to be stored. An argument that is missing, null or of the
// wrong type falls back to its default: no table, source "local" and source type "self".
void TstOrderFlows::createOrderArguments_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sourceType");
    QTest::newRow("none") << QByteArray("{}") << QString() << QStringLiteral("local") << QStringLiteral("self");
    // The table is read from tableUuid only, so the snake-case key leaves the order without a
    // table. Note that source_type, in the next row, is the snake-case one.
    QTest::newRow("snake-case table key") << QByteArray(R"({"table_uuid":"T"})") << QString()
                                          << QStringLiteral("local") << QStringLiteral("self");
    QTest::newRow("all given") << QByteArray(R"({"tableUuid":"T","source":"waiter","source_type":"delivery"})")
                               << QStringLiteral("T") << QStringLiteral("waiter") << QStringLiteral("delivery");
    // None of the three values is a string, so each of them counts as not given instead of being
    // converted to text such as "5".
    QTest::newRow("null and number") << QByteArray(R"({"tableUuid":null,"source":5,"source_type":true})")
                                     << QString() << QStringLiteral("local") << QStringLiteral("self");
    QTest::newRow("guests ignored") << QByteArray(R"({"number_guests":9})") << QString()
                                    << QStringLiteral("local") << QStringLiteral("self");
}

void TstOrderFlows::createOrderArguments()
{
    QFETCH(QByteArray, args);
    QFETCH(QString, table);
    QFETCH(QString, source);
    QFETCH(QString, sourceType);

    Session s;
    generalShift(s);
    CreateOrderFlow flow(&s.env, s.services, QJsonDocument::fromJson(args).object());
    QCOMPARE(values(flowtest::run(flow)), QVariantList());
    const Order o = s.row<Order>(s.env.order.value().uuid);
    QCOMPARE(o.table_uuid, table);
    QCOMPARE(o.source, source);
    QCOMPARE(o.source_type, sourceType);
    // The same in all rows, including the one that asks for 9 guests: a new order starts with one
    // guest.
    QCOMPARE(o.number_guests, 1);
    QCOMPARE(o.created_by, 0);
}

// With no active status to choose from, the order is still created and its status stays empty. The
// inactive row is there to show that it isn't taken as a substitute.
void TstOrderFlows::createOrderWithoutActiveStatus()
{
    Session s;
    generalShift(s);
    QVERIFY(s.exec(QStringLiteral("INSERT INTO order_status (id, name, is_active) VALUES (1, 'old', 0)")));
    CreateOrderFlow flow(&s.env, s.services, QJsonObject());
    QCOMPARE(values(flowtest::run(flow)), QVariantList());
    QCOMPARE(s.row<Order>(s.env.order.value().uuid).status, QString());
}

void TstOrderFlows::createOrderRollsBackWhenTheOutboxFails()
{
    Session s;
    generalShift(s);
    s.env.order.set(order(QStringLiteral("selected")));
    // Removing the outbox table makes the queueing step fail while the order table is still
    // usable. That the order count is 0 afterwards shows that both writes stand or fall together.
    QVERIFY(s.exec(QStringLiteral("DROP TABLE sync")));
    CreateOrderFlow flow(&s.env, s.services, QJsonObject());
    const QVariantList result = values(flowtest::run(flow));
    // The second value is the detail of the database error. Its wording isn't fixed here, so only
    // its presence is checked.
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.at(0).toString(), QStringLiteral("Синтаксическая ошибка SQL"));
    QCOMPARE(s.count(QStringLiteral("order")), 0);
    // The selection must not move to an order that was rolled back.
    QCOMPARE(s.env.order.value().uuid, QStringLiteral("selected"));
}

// ---------------------------------------------------------------- select

void TstOrderFlows::selectOrder()
{
    Session s;
    Order live = order(QStringLiteral("o-live"));
    Order deleted = order(QStringLiteral("o-deleted"), QStringLiteral("8"));
    deleted.set_deleted_at(1500);
    QVERIFY(s.store(live));
    QVERIFY(s.store(deleted));
    // Counts selection changes over the four runs below. Three of them change what env.order
    // holds, and the repeated selection of the same row does not, which gives the 3 at the end.
    QSignalSpy changed(&s.env.order, &PrivateEnvVariable::changed);

    SelectOrderFlow first(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), live.uuid}});
    QCOMPARE(values(flowtest::run(first)), QVariantList());
    QCOMPARE(s.env.order.value().uuid, live.uuid);
    QCOMPARE(s.env.order.value().number, QStringLiteral("7"));

    // The same order, unchanged: no announcement.
    SelectOrderFlow again(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), live.uuid}});
    QCOMPARE(values(flowtest::run(again)), QVariantList());

    // Changed elsewhere since: the fresh row replaces the held one.
    live.set_comment(QStringLiteral("by the other terminal"));
    // Storing a row under an existing uuid replaces it, as if another terminal had written it.
    // env.order still holds the older copy at this point.
    live.set_updated_at(1600);
    QVERIFY(s.store(live));
    SelectOrderFlow fresh(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), live.uuid}});
    QCOMPARE(values(flowtest::run(fresh)), QVariantList());
    QCOMPARE(s.env.order.value().comment, QStringLiteral("by the other terminal"));

    // A soft-deleted order can be selected like any other; the lookup does not filter on
    // deleted_at.
    SelectOrderFlow softDeleted(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), deleted.uuid}});
    QCOMPARE(values(flowtest::run(softDeleted)), QVariantList());
    QCOMPARE(s.env.order.value().uuid, deleted.uuid);
    QTRY_COMPARE(changed.count(), 3);
}

void TstOrderFlows::selectOrderUnknown_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::newRow("unknown uuid") << QByteArray(R"({"uuid":"nope"})");
    QTest::newRow("empty uuid") << QByteArray(R"({"uuid":""})");
    QTest::newRow("missing uuid") << QByteArray("{}");
    // If this text were pasted into the SQL, the condition would hold for any row and o-1 would be
    // found. The expected "not found" shows that it is compared as one plain value.
    QTest::newRow("quote in uuid") << QByteArray(R"({"uuid":"x' OR '1'='1"})");
}

void TstOrderFlows::selectOrderUnknown()
{
    QFETCH(QByteArray, args);
    Session s;
    dbtest::LogCapture log;
    // A real order is stored so that "not found" cannot simply come from an empty table.
    QVERIFY(s.store(order(QStringLiteral("o-1"))));
    s.env.order.set(order(QStringLiteral("held")));
    SelectOrderFlow flow(&s.env, s.services, QJsonDocument::fromJson(args).object());
    // One value only, without a description. ChangeParametersOrderFlow answers the same case with
    // two values, the second one empty.
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{QStringLiteral("Заказ не найден")}));
    QCOMPARE(s.env.order.value().uuid, QStringLiteral("held"));
    // An unknown order is an ordinary answer and leaves no flow record in the log, unlike the
    // database error in the next test.
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[FLOW]")).isEmpty());
}

void TstOrderFlows::selectOrderDatabaseError()
{
    Session s;
    dbtest::LogCapture log;
    // The backticks are needed because ORDER is an SQL keyword. With the table gone the lookup
    // itself fails, which has to be told apart from finding no row.
    QVERIFY(s.exec(QStringLiteral("DROP TABLE `order`")));
    s.env.order.set(order(QStringLiteral("held")));
    SelectOrderFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), QStringLiteral("o-1")}});
    const QVariantList result = values(flowtest::run(flow));
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.at(0).toString(), QStringLiteral("Синтаксическая ошибка SQL"));
    QCOMPARE(s.env.order.value().uuid, QStringLiteral("held"));
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][SELECTORDER]"));
    QCOMPARE(records.size(), 1);
    // Only the start of the line is compared, because the description that follows comes from the
    // database and its wording may differ.
    QVERIFY(records.first().text.startsWith(QStringLiteral("[FLOW][SELECTORDER] status=error msg=\"Синтаксическая ошибка SQL\" desc=\"")));
    QCOMPARE(records.first().level, 3);
}

void TstOrderFlows::resetSelectedOrder()
{
    Session s;
    s.env.order.set(order(QStringLiteral("held")));
    QSignalSpy changed(&s.env.order, &PrivateEnvVariable::changed);
    // The flow is given a uuid other than the held one and still resets the selection, so the
    // argument plays no part.
    ResetSelectedOrderFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), QStringLiteral("x")}});
    // The answer to a reset is a list with the single value false, not the empty list of the other
    // flows.
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{false}));
    QCOMPARE(s.env.order.value().uuid, QString());
    QCOMPARE(changed.count(), 1);

    // Resetting when nothing is selected is allowed and gives the same answer.
    ResetSelectedOrderFlow again(&s.env, s.services, QJsonObject());
    QCOMPARE(values(flowtest::run(again)), (QVariantList{false}));
    QCOMPARE(s.env.order.value().uuid, QString());
}

// ---------------------------------------------------------------- parameters

void TstOrderFlows::changeParametersUnknownOrder_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::newRow("unknown uuid") << QByteArray(R"({"order_uuid":"nope","comment":"x"})");
    // Without order_uuid the flow turns to the selected order. None is selected here, so this ends
    // like an unknown uuid.
    QTest::newRow("nothing selected") << QByteArray(R"({"order_status":"cooking"})");
}

void TstOrderFlows::changeParametersUnknownOrder()
{
    QFETCH(QByteArray, args);
    Session s;
    generalShift(s);
    QVERIFY(s.store(order(QStringLiteral("o-1"))));
    ChangeParametersOrderFlow flow(&s.env, s.services, QJsonDocument::fromJson(args).object());
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{QStringLiteral("Заказ не найден"), QString()}));
    QCOMPARE(s.count(QStringLiteral("order")), 1);
    // Still the time from order(), so the stored order was not touched, not even its timestamp.
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).updated_at, 1100);
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
    QCOMPARE(s.env.order.value().uuid, QString());
}

// Each row lists the expected fields after the change. changedKeys holds only the extra outbox
// keys; uuid, created_at and updated_at are added by the test because they are queued in any case.
void TstOrderFlows::changeParametersFields_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("createdBy");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("changedKeys");

    const QString st = QStringLiteral("new");
    const QString tb = QStringLiteral("T-0");
    const QString cm = QStringLiteral("old comment");
    const QString cl = QStringLiteral("c-0");
    // Nothing but the order is named: no field changes, yet updated_at is renewed and one outbox
    // row is queued with the three basic keys.
    QTest::newRow("only the order") << QByteArray(R"({"order_uuid":"o-1"})") << st << tb << 3 << cm << cl
                                    << QStringList();
    QTest::newRow("status table user")
        << QByteArray(R"({"order_uuid":"o-1","order_status":"cooking","table_uuid":"T-9","user_id":12})")
        << QStringLiteral("cooking") << QStringLiteral("T-9") << 12 << cm << cl
        << QStringList{"status", "table_uuid", "created_by"};
    // An empty string or a user id of 0 means "leave as it is". This is why emptying a comment
    // needs the separate clear_comment flag.
    QTest::newRow("empty texts change nothing")
        << QByteArray(R"({"order_uuid":"o-1","order_status":"","table_uuid":"","user_id":0,"comment":""})")
        << st << tb << 3 << cm << cl << QStringList();
    QTest::newRow("comment") << QByteArray(R"({"order_uuid":"o-1","comment":"new"})") << st << tb << 3
                             << QStringLiteral("new") << cl << QStringList{"comment"};
    // The flag is what makes the empty comment count as a change. Without it, as in the row above
    // named "empty texts change nothing", the old comment stays.
    QTest::newRow("clear comment") << QByteArray(R"({"order_uuid":"o-1","comment":"","clear_comment":true})")
                                   << st << tb << 3 << QString() << cl << QStringList{"comment"};
    // A text given together with the flag wins: the comment becomes "kept", not empty.
    QTest::newRow("clear with text") << QByteArray(R"({"order_uuid":"o-1","comment":"kept","clear_comment":true})")
                                     << st << tb << 3 << QStringLiteral("kept") << cl << QStringList{"comment"};
    QTest::newRow("unpin client") << QByteArray(R"({"order_uuid":"o-1","un_pin_client":true})") << st << tb << 3
                                  << cm << QString() << QStringList{"client_uuid"};
    // The values are not converted: the number 5 is no status, the string "12" is no user id and
    // "yes" is not true. Each is treated as not given, so nothing changes.
    QTest::newRow("wrong types are defaults")
        << QByteArray(R"({"order_uuid":"o-1","order_status":5,"user_id":"12","un_pin_client":"yes"})") << st << tb
        << 3 << cm << cl << QStringList();
}

void TstOrderFlows::changeParametersFields()
{
    QFETCH(QByteArray, args);
    QFETCH(QString, status);
    QFETCH(QString, table);
    QFETCH(int, createdBy);
    QFETCH(QString, comment);
    QFETCH(QString, client);
    QFETCH(QStringList, changedKeys);

    Session s;
    generalShift(s);
    // The order starts with a value in each field that the rows can change, so an overwritten or
    // emptied field shows up against T-0, 3, "old comment" and c-0.
    Order o = order(QStringLiteral("o-1"));
    o.set_table_uuid(QStringLiteral("T-0"));
    o.set_created_by(3);
    o.set_comment(QStringLiteral("old comment"));
    o.set_client_uuid(QStringLiteral("c-0"));
    QVERIFY(s.store(o));
    // This receipt is only here to be left alone: without a client in the arguments, the flow must
    // not touch receipts, so its updated_at stays 1200.
    QVERIFY(s.store(receipt(QStringLiteral("r-1"), o.uuid)));
    QSignalSpy tables(&s.env, &AppEnv::tablesChanged);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ChangeParametersOrderFlow flow(&s.env, s.services, QJsonDocument::fromJson(args).object());
    QCOMPARE(values(flowtest::run(flow)), QVariantList());

    const Order stored = s.row<Order>(o.uuid);
    QCOMPARE(stored.status, status);
    QCOMPARE(stored.table_uuid, table);
    QCOMPARE(stored.created_by, createdBy);
    QCOMPARE(stored.comment, comment);
    QCOMPARE(stored.client_uuid, client);
    QVERIFY(stored.updated_at >= before);
    QCOMPARE(stored.number, QStringLiteral("7"));

    const QList<flowtest::OutboxRow> rows = s.outbox();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().name, QStringLiteral("order"));
    QCOMPARE(bodyKeys(rows.first()), sorted(changedKeys + QStringList{"uuid", "created_at", "updated_at"}));
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-1")).updated_at, 1200);
    // No order was selected before the run; changing an order by its uuid also makes it the
    // selected one.
    QCOMPARE(s.env.order.value().uuid, o.uuid);
    QCOMPARE(announced(tables), (QSet<QString>{QStringLiteral("order")}));
}

void TstOrderFlows::changeParametersSelectedOrder()
{
    Session s;
    generalShift(s);
    QVERIFY(s.store(order(QStringLiteral("o-1"))));
    QVERIFY(s.store(order(QStringLiteral("o-2"), QStringLiteral("8"))));
    // The stored row is selected, and the command below names no order. o-2 must therefore change,
    // while o-1 shows that other orders are left out.
    s.env.order.set(s.row<Order>(QStringLiteral("o-2")));
    ChangeParametersOrderFlow flow(&s.env, s.services,
                                   QJsonObject{{QStringLiteral("order_status"), QStringLiteral("cooking")}});
    QCOMPARE(values(flowtest::run(flow)), QVariantList());
    QCOMPARE(s.row<Order>(QStringLiteral("o-2")).status, QStringLiteral("cooking"));
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).status, QStringLiteral("new"));
    // The copy in the environment must be refreshed too, otherwise the selection would go on
    // showing the old status.
    QCOMPARE(s.env.order.value().status, QStringLiteral("cooking"));
}

namespace {
// The order o-1 with a full receipt of two items of 1000 and 3000 kopecks,
// a deleted item and a return receipt, a client "c-1" and its discount.
void seedClientOrder(Session &s, const QString &discountType, bool steps, qint64 totalSpent)
{
    generalShift(s);
    QVERIFY(s.store(order(QStringLiteral("o-1"))));
    QVERIFY(s.store(receipt(QStringLiteral("r-1"), QStringLiteral("o-1"))));
    QVERIFY(s.store(receipt(QStringLiteral("r-ret"), QStringLiteral("o-1"), Receipt::TYPE_RETURN)));
    QVERIFY(s.store(QList<ReceiptItem>{item(QStringLiteral("i-1"), QStringLiteral("r-1"), 1000, false),
                                       item(QStringLiteral("i-2"), QStringLiteral("r-1"), 3000, true)}));
    ReceiptItem gone = item(QStringLiteral("i-gone"), QStringLiteral("r-1"), 500, false);
    // Deleted before the discount is applied, so it must get no share of it and its 500 must not
    // enter the sums.
    gone.set_deleted_at(1250);
    QVERIFY(s.store(gone));

    // Percentages are kept in hundredths of a percent, so 500 is 5 %. This is the base rate used
    // when steps are off or none has been reached.
    QVERIFY(s.exec(QStringLiteral("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, "
                                  "calc_type, is_active, is_steps) VALUES (5, ?, 'Club', 500, 0, 'receipt', "
                                  "'in', 'percent', 1, ?)"),
                   {discountType, steps ? 1 : 0}));
    // Steps 1 and 2 belong to discount 5. The third row belongs to discount 6 and starts at 0, so
    // a lookup that forgot the discount id would find 100 where the test expects 500.
    QVERIFY(s.exec(QStringLiteral("INSERT INTO discount_step (id, discount_id, step, percent, up_amount) VALUES "
                                  "(1, 5, 1, 700, 10000), (2, 5, 2, 900, 20000), (3, 6, 1, 100, 0)")));
    // The client links the parts: discount_id points to the discount above, and total_spent is the
    // amount compared with up_amount of the steps.
    Client client;
    client.set_uuid(QStringLiteral("c-1"));
    client.set_firstname(QStringLiteral("Ann"));
    client.set_discount_id(5);
    client.set_total_spent(totalSpent);
    client.set_created_at(900);
    client.set_updated_at(900);
    QVERIFY(s.store(client));
}
} // namespace

// A step counts only when the amount spent is greater than its up_amount. With steps at 10000 and
// 20000, spending 15000 gives 700, exactly 20000 still gives 700, 20001 gives 900, and exactly
// 10000 reaches no step and keeps the base 500. The first row has steps switched off, so its 50000
// makes no difference.
void TstOrderFlows::changeParametersClientDiscount_data()
{
    QTest::addColumn<bool>("steps");
    QTest::addColumn<qint64>("totalSpent");
    QTest::addColumn<int>("percent");
    QTest::newRow("plain 5 %") << false << qint64(50000) << 500;
    QTest::newRow("step below the amount") << true << qint64(15000) << 700;
    QTest::newRow("amount equal to a step") << true << qint64(20000) << 700;
    QTest::newRow("highest step") << true << qint64(20001) << 900;
    QTest::newRow("no step reached") << true << qint64(10000) << 500;
}

void TstOrderFlows::changeParametersClientDiscount()
{
    QFETCH(bool, steps);
    QFETCH(qint64, totalSpent);
    QFETCH(int, percent);

    Session s;
    seedClientOrder(s, QStringLiteral("client_simple"), steps, totalSpent);
    QSignalSpy tables(&s.env, &AppEnv::tablesChanged);

    ChangeParametersOrderFlow flow(&s.env, s.services,
                                   QJsonObject{{QStringLiteral("order_uuid"), QStringLiteral("o-1")},
                                               {QStringLiteral("client_uuid"), QStringLiteral("c-1")}});
    QCOMPARE(values(flowtest::run(flow)), QVariantList());

    const Receipt full = s.row<Receipt>(QStringLiteral("r-1"));
    QCOMPARE(full.discount_base_percent, percent);
    // The return receipt of the same order gets no discount; only the full receipt is changed.
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-ret")).discount_base_percent, 0);

    const ReceiptItem first = s.row<ReceiptItem>(QStringLiteral("i-1"));
    const ReceiptItem second = s.row<ReceiptItem>(QStringLiteral("i-2"));
    // For 500 this is 1000 * 500 / 10000 = 50 and 3000 * 500 / 10000 = 150. The totals become 950
    // and 2850, and the receipt's discount_amount 200.
    QCOMPARE(first.discount_receipt, qint64(1000) * percent / 10000);
    QCOMPARE(second.discount_receipt, qint64(3000) * percent / 10000);
    QCOMPARE(first.total, 1000 - first.discount_receipt);
    QCOMPARE(second.total, 3000 - second.discount_receipt);
    QCOMPARE(full.discount_amount, first.discount_receipt + second.discount_receipt);
    QCOMPARE(s.row<ReceiptItem>(QStringLiteral("i-gone")).discount_receipt, 0);

    const Order o = s.row<Order>(QStringLiteral("o-1"));
    QCOMPARE(o.client_uuid, QStringLiteral("c-1"));
    // The rate is stored on the order as well as on the receipt, so the two have to agree.
    QCOMPARE(o.discount_base_percent, percent);

    QCOMPARE(s.outbox(QStringLiteral("receipt_item")).size(), 2);
    QCOMPARE(s.outbox(QStringLiteral("receipt")).size(), 1);
    QCOMPARE(s.outbox(QStringLiteral("order")).size(), 1);
    // Two items, one receipt and one order make 4. The deleted item and the return receipt must
    // not be queued.
    QCOMPARE(s.count(QStringLiteral("sync")), 4);
    const QJsonObject itemBody = s.outbox(QStringLiteral("receipt_item")).first().body;
    QVERIFY(itemBody.contains(QStringLiteral("discount_receipt")));
    QVERIFY(itemBody.contains(QStringLiteral("total")));
    QCOMPARE(s.outbox(QStringLiteral("receipt")).first().body.value(QStringLiteral("discount_base_percent")).toInt(),
             percent);
    QCOMPARE(s.outbox(QStringLiteral("order")).first().body.value(QStringLiteral("client_uuid")).toString(),
             QStringLiteral("c-1"));

    // receipt_item_recipe_change is announced too, although no outbox row was queued for it: the
    // four rows counted above are already accounted for by the other tables.
    QCOMPARE(announced(tables),
             (QSet<QString>{QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                            QStringLiteral("receipt_item_recipe_change"), QStringLiteral("order")}));
    QCOMPARE(s.env.order.value().uuid, QStringLiteral("o-1"));
}

// In these rows the client is set on the order but no discount is applied. The type must be
// exactly "client_simple", so another letter case does not count, and a client that isn't stored
// is pinned all the same.
void TstOrderFlows::changeParametersOtherClientOnlySetsClient_data()
{
    QTest::addColumn<QString>("discountType");
    QTest::addColumn<QString>("client");
    QTest::newRow("bonus programme") << QStringLiteral("client_bonus") << QStringLiteral("c-1");
    QTest::newRow("letter case differs") << QStringLiteral("Client_Simple") << QStringLiteral("c-1");
    QTest::newRow("client not stored") << QStringLiteral("client_simple") << QStringLiteral("c-none");
}

void TstOrderFlows::changeParametersOtherClientOnlySetsClient()
{
    QFETCH(QString, discountType);
    QFETCH(QString, client);

    Session s;
    seedClientOrder(s, discountType, false, 0);
    QSignalSpy tables(&s.env, &AppEnv::tablesChanged);
    ChangeParametersOrderFlow flow(&s.env, s.services,
                                   QJsonObject{{QStringLiteral("order_uuid"), QStringLiteral("o-1")},
                                               {QStringLiteral("client_uuid"), client}});
    QCOMPARE(values(flowtest::run(flow)), QVariantList());
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).client_uuid, client);
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-1")).discount_base_percent, 0);
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-1")).updated_at, 1200);
    QCOMPARE(s.row<ReceiptItem>(QStringLiteral("i-1")).discount_receipt, 0);
    // Only the order is queued. A second row would mean that a receipt or an item had been written
    // without need.
    QCOMPARE(s.count(QStringLiteral("sync")), 1);
    QCOMPARE(bodyKeys(s.outbox().first()), sorted({"client_uuid", "uuid", "created_at", "updated_at"}));
    QCOMPARE(announced(tables), (QSet<QString>{QStringLiteral("order")}));
}

void TstOrderFlows::changeParametersDiscountNeedsAnEditableOrder()
{
    Session s;
    seedClientOrder(s, QStringLiteral("client_simple"), false, 0);
    // Taken from the database and stored again, so that is_paid is the only thing that differs
    // from the seeded order.
    Order paid = s.row<Order>(QStringLiteral("o-1"));
    paid.set_is_paid(true);
    QVERIFY(s.store(paid));

    // Another order is selected: the rule judges the order being changed.
    s.env.order.set(order(QStringLiteral("o-other")));
    ChangeParametersOrderFlow discount(&s.env, s.services,
                                       QJsonObject{{QStringLiteral("order_uuid"), QStringLiteral("o-1")},
                                                   {QStringLiteral("client_uuid"), QStringLiteral("c-1")}});
    QCOMPARE(values(flowtest::run(discount)),
             (QVariantList{QStringLiteral("Невозможно изменить заказ"), QStringLiteral("Заказ оплачен")}));
    // The refusal covers the whole command: the client isn't set on the order either, not just the
    // discount left out.
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).client_uuid, QString());
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-1")).discount_base_percent, 0);
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
    // A refused change must not select the order it was meant for, unlike a successful one.
    QCOMPARE(s.env.order.value().uuid, QStringLiteral("o-other"));

    // Without the client the paid order's other parameters still change.
    ChangeParametersOrderFlow comment(&s.env, s.services,
                                      QJsonObject{{QStringLiteral("order_uuid"), QStringLiteral("o-1")},
                                                  {QStringLiteral("comment"), QStringLiteral("late")}});
    QCOMPARE(values(flowtest::run(comment)), QVariantList());
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).comment, QStringLiteral("late"));
}

// Sends a client and un_pin_client in one command. The discount is applied first and the client
// removed afterwards, so the receipt keeps its 500 while the order ends up without a client.
// Swapping the two steps would leave c-1 on the order.
void TstOrderFlows::changeParametersUnpinAfterDiscount()
{
    Session s;
    seedClientOrder(s, QStringLiteral("client_simple"), false, 0);
    ChangeParametersOrderFlow flow(&s.env, s.services,
                                   QJsonObject{{QStringLiteral("order_uuid"), QStringLiteral("o-1")},
                                               {QStringLiteral("client_uuid"), QStringLiteral("c-1")},
                                               {QStringLiteral("un_pin_client"), true}});
    QCOMPARE(values(flowtest::run(flow)), QVariantList());
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).client_uuid, QString());
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-1")).discount_base_percent, 500);
}

// ---------------------------------------------------------------- clear

namespace {
// o-1: a full receipt with two live items (one in work) and a deleted one,
// a return receipt with one item; keg k-1 (used 10) reached by a sale of 0.5
// on i-1 and 1.5 on i-2, keg k-2 (used 4) by 1 on the return item.
void seedKegOrder(Session &s)
{
    generalShift(s);
    QVERIFY(s.store(order(QStringLiteral("o-1"))));
    QVERIFY(s.store(receipt(QStringLiteral("r-1"), QStringLiteral("o-1"))));
    QVERIFY(s.store(receipt(QStringLiteral("r-ret"), QStringLiteral("o-1"), Receipt::TYPE_RETURN)));
    // Deleted earlier at 1250. Its keg action a-gone is still live, which lets the clear test show
    // that actions of deleted items are not given back.
    ReceiptItem gone = item(QStringLiteral("i-gone"), QStringLiteral("r-1"), 500, false);
    gone.set_deleted_at(1250);
    QVERIFY(s.store(QList<ReceiptItem>{item(QStringLiteral("i-1"), QStringLiteral("r-1"), 1000, false),
                                       item(QStringLiteral("i-2"), QStringLiteral("r-1"), 3000, true), gone,
                                       item(QStringLiteral("i-ret"), QStringLiteral("r-ret"), 700, false)}));
    QList<Keg> kegs;
    // The usage starts at 10 and 4, so after clearing 10 - 0.5 - 1.5 = 8 and 4 - 1 = 3 are left.
    // Both kegs keep the old time 800 until a flow writes them.
    for (const auto &[uuid, used] : {std::pair{"k-1", 10.0}, std::pair{"k-2", 4.0}}) {
        Keg keg;
        keg.set_uuid(QString::fromLatin1(uuid));
        keg.set_quantity(30);
        keg.set_used_quantity(used);
        keg.set_created_at(800);
        keg.set_updated_at(800);
        kegs << keg;
    }
    QVERIFY(s.store(kegs));
    QList<KegAction> actions;
    // Each row is action, keg, receipt item and quantity. a-gone takes 2.0 from k-1 for the
    // deleted item; were it given back as well, k-1 would end at 6 instead of 8.
    const QList<std::tuple<const char *, const char *, const char *, double>> rows = {
        {"a-1", "k-1", "i-1", 0.5}, {"a-2", "k-1", "i-2", 1.5}, {"a-3", "k-2", "i-ret", 1.0},
        {"a-gone", "k-1", "i-gone", 2.0}};
    for (const auto &[uuid, keg, itemUuid, quantity] : rows) {
        KegAction a;
        a.set_uuid(QString::fromLatin1(uuid));
        a.set_keg_uuid(QString::fromLatin1(keg));
        a.set_receipt_item_uuid(QString::fromLatin1(itemUuid));
        a.set_type(KegAction::TYPE_SELL);
        a.set_quantity(quantity);
        a.set_created_at(1300);
        a.set_updated_at(1300);
        actions << a;
    }
    QVERIFY(s.store(actions));
}
} // namespace

// Clears an order and follows the effect through kegs, keg actions, items and the receipt, then
// checks that the outbox and the announced tables tell the same story.
void TstOrderFlows::clearOrderGivesBackEveryKegAction()
{
    Session s;
    seedKegOrder(s);
    QSignalSpy tables(&s.env, &AppEnv::tablesChanged);
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    ClearOrderFlow flow(&s.env, s.services,
                        QJsonObject{{QStringLiteral("uuid"), QStringLiteral("o-1")},
                                    {QStringLiteral("reason_uuid"), QStringLiteral("reason-1")}});
    QCOMPARE(values(flowtest::run(flow)), QVariantList());

    const Keg k1 = s.row<Keg>(QStringLiteral("k-1"));
    QCOMPARE(k1.used_quantity, 8.0);
    QVERIFY(k1.updated_at >= before);
    // This keg was used by the item on the return receipt. Its action is given back as well, even
    // though the item and that receipt stay as they are.
    QCOMPARE(s.row<Keg>(QStringLiteral("k-2")).used_quantity, 3.0);
    for (const char *uuid : {"a-1", "a-2", "a-3"}) {
        const KegAction a = s.row<KegAction>(QString::fromLatin1(uuid));
        QVERIFY2(a.deleted_at >= before, uuid);
        // The deletion is stamped with the same time as the update, so a terminal comparing
        // updated_at sees the change.
        QCOMPARE(a.updated_at, a.deleted_at);
    }
    // The action of the item deleted earlier stays live, which agrees with k-1 stopping at 8.
    QCOMPARE(s.row<KegAction>(QStringLiteral("a-gone")).deleted_at, 0);

    for (const char *uuid : {"i-1", "i-2"}) {
        const ReceiptItem i = s.row<ReceiptItem>(QString::fromLatin1(uuid));
        QVERIFY2(i.deleted_at >= before, uuid);
        QCOMPARE(i.warehouse_writeoff_reason_uuid, QStringLiteral("reason-1"));
        // i-2 was in work before; a removed item must not stay in that state.
        QVERIFY(!i.in_work);
        // The removal is a change of the stored dish: stamped with it.
        QCOMPARE(i.updated_at, i.deleted_at);
    }
    QCOMPARE(s.row<ReceiptItem>(QStringLiteral("i-ret")).deleted_at, 0);
    // Still the first deletion time: an item that is already deleted isn't deleted a second time.
    QCOMPARE(s.row<ReceiptItem>(QStringLiteral("i-gone")).deleted_at, 1250);

    const Receipt full = s.row<Receipt>(QStringLiteral("r-1"));
    QVERIFY(full.deleted_at >= before);
    QCOMPARE(full.updated_at, full.deleted_at);
    // Falls from the 30 set in receipt() to 0, since the cleared receipt has no live items left to
    // carry a discount.
    QCOMPARE(full.discount_amount, 0);
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-ret")).deleted_at, 0);
    // Clearing empties the order but keeps it; deleting the order itself is the task of
    // RemoveOrderFlow.
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).deleted_at, 0);

    // One outbox row per changed entity.
    QCOMPARE(s.outbox(QStringLiteral("keg")).size(), 2);
    QCOMPARE(s.outbox(QStringLiteral("keg_action")).size(), 3);
    QCOMPARE(s.outbox(QStringLiteral("receipt_item")).size(), 2);
    QCOMPARE(s.outbox(QStringLiteral("receipt")).size(), 1);
    // 2 kegs, 3 keg actions, 2 items and 1 receipt. k-1 has two actions given back but is queued
    // once, with its final value.
    QCOMPARE(s.count(QStringLiteral("sync")), 8);
    const flowtest::OutboxRow kegRow = s.outbox(QStringLiteral("keg")).first();
    // The first keg row must be k-1, so the order in which the kegs are queued matters to this
    // check.
    QCOMPARE(kegRow.entityUuid, QStringLiteral("k-1"));
    QCOMPARE(kegRow.body.value(QStringLiteral("used_quantity")).toDouble(), 8.0);
    const QList<flowtest::OutboxRow> itemRows = s.outbox(QStringLiteral("receipt_item"));
    // The item out of work carries in_work; the other one does not.
    for (const flowtest::OutboxRow &row : itemRows) {
        // Bodies list what changed: in_work went from true to false on i-2, but was already false
        // on i-1. The comparison of two booleans therefore demands the key on one and forbids it
        // on the other.
        QCOMPARE(row.body.contains(QStringLiteral("in_work")), row.entityUuid == QLatin1String("i-2"));
        QVERIFY(row.body.contains(QStringLiteral("deleted_at")));
        QVERIFY(row.body.contains(QStringLiteral("warehouse_writeoff_reason_uuid")));
    }

    QCOMPARE(announced(tables), (QSet<QString>{QStringLiteral("keg"), QStringLiteral("keg_action"),
                                               QStringLiteral("receipt_item"), QStringLiteral("receipt")}));
}

// selectOrder decides whether o-1 or an unrelated order is selected, to show that the selection
// has no say here. An empty, missing or unknown uuid is an invalid order; the flow does not fall
// back to the selected one as ChangeParametersOrderFlow does.
void TstOrderFlows::clearOrderRefused_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<bool>("selectOrder");
    QTest::addColumn<QString>("description");
    QTest::newRow("empty uuid, order selected") << QByteArray(R"({"uuid":""})") << false << true
                                                << QStringLiteral("Невалидный заказ");
    QTest::newRow("missing uuid") << QByteArray("{}") << false << false << QStringLiteral("Невалидный заказ");
    QTest::newRow("unknown uuid") << QByteArray(R"({"uuid":"nope"})") << false << true
                                  << QStringLiteral("Невалидный заказ");
    // The order that is paid is not the selected one, so the refusal has to come from the order
    // named by the uuid.
    QTest::newRow("paid order, other selected") << QByteArray(R"({"uuid":"o-1"})") << true << false
                                                << QStringLiteral("Заказ оплачен");
}

void TstOrderFlows::clearOrderRefused()
{
    QFETCH(QByteArray, args);
    QFETCH(bool, paid);
    QFETCH(bool, selectOrder);
    QFETCH(QString, description);

    Session s;
    dbtest::LogCapture log;
    seedKegOrder(s);
    Order o = s.row<Order>(QStringLiteral("o-1"));
    // Paid is set on the stored row, because the flow is given only the uuid and a different order
    // is selected in that case.
    if (paid) {
        o.set_is_paid(true);
        QVERIFY(s.store(o));
    }
    if (selectOrder)
        s.env.order.set(o);
    else
        s.env.order.set(order(QStringLiteral("o-other")));

    ClearOrderFlow flow(&s.env, s.services, QJsonDocument::fromJson(args).object());
    QCOMPARE(values(flowtest::run(flow)),
             (QVariantList{QStringLiteral("Невозможно очистить заказ"), description}));
    // A refusal must leave no partial work: nothing queued, the keg still at 10, and the item and
    // receipt not deleted.
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
    QCOMPARE(s.row<Keg>(QStringLiteral("k-1")).used_quantity, 10.0);
    QCOMPARE(s.row<ReceiptItem>(QStringLiteral("i-1")).deleted_at, 0);
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-1")).deleted_at, 0);
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][CLEARORDER]"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 2);
}

// ---------------------------------------------------------------- remove

void TstOrderFlows::removeOrderWithItemsRefused()
{
    Session s;
    seedKegOrder(s);
    // Selected first so that the end of the test can show that a refused removal keeps the
    // selection.
    s.env.order.set(s.row<Order>(QStringLiteral("o-1")));
    RemoveOrderFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), QStringLiteral("o-1")}});
    // The live items of the seeded order block the removal. They have to be cleared first, or the
    // kegs would keep the usage of an order that is gone.
    QCOMPARE(values(flowtest::run(flow)),
             (QVariantList{QStringLiteral("Невозможно удалить заказ!"),
                           QStringLiteral("Сначала удалите позиции из заказа")}));
    QCOMPARE(s.row<Order>(QStringLiteral("o-1")).deleted_at, 0);
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
    QCOMPARE(s.env.order.value().uuid, QStringLiteral("o-1"));
}

// An unknown uuid is refused with the same title as an order that still has items, and only the
// description tells the two cases apart.
void TstOrderFlows::removeOrderUnknownRefused()
{
    Session s;
    generalShift(s);
    RemoveOrderFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), QStringLiteral("nope")}});
    QCOMPARE(values(flowtest::run(flow)),
             (QVariantList{QStringLiteral("Невозможно удалить заказ!"), QStringLiteral("Невалидный заказ")}));
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
}

void TstOrderFlows::removeOrderWithBooking()
{
    Session s;
    generalShift(s);
    QVERIFY(s.store(order(QStringLiteral("o-1"))));
    // An empty full receipt does not keep the order.
    QVERIFY(s.store(receipt(QStringLiteral("r-1"), QStringLiteral("o-1"))));
    TableBooking booking;
    booking.set_uuid(QStringLiteral("b-1"));
    booking.set_order_uuid(QStringLiteral("o-1"));
    booking.set_name(QStringLiteral("Guest"));
    // Bookings and their table links keep times as text with milliseconds and an offset, while
    // orders and receipts use whole seconds as numbers. Removing the order has to write both
    // forms.
    booking.set_created_at(QStringLiteral("2024-05-01T10:00:00.000+00:00"));
    booking.set_updated_at(QStringLiteral("2024-05-01T10:00:00.000+00:00"));
    QVERIFY(s.store(booking));
    QList<TableBookingToTable> links;
    for (const char *uuid : {"l-1", "l-2", "l-old"}) {
        TableBookingToTable link;
        link.set_uuid(QString::fromLatin1(uuid));
        link.set_table_booking_uuid(QStringLiteral("b-1"));
        link.set_table_uuid(QStringLiteral("t-") + QString::fromLatin1(uuid));
        link.set_created_at(QStringLiteral("2024-05-01T10:00:00.000+00:00"));
        link.set_updated_at(QStringLiteral("2024-05-01T10:00:00.000+00:00"));
        // l-old was unlinked before, one hour after it was made. The removal must pass it over and
        // leave this time in place.
        if (QByteArray(uuid) == "l-old")
            link.set_deleted_at(QStringLiteral("2024-05-01T11:00:00.000+00:00"));
        links << link;
    }
    QVERIFY(s.store(links));
    // A different order is selected, yet the end of the test expects an empty selection: a
    // successful removal resets it whichever order was held.
    s.env.order.set(order(QStringLiteral("o-other")));
    QSignalSpy tables(&s.env, &AppEnv::tablesChanged);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    RemoveOrderFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), QStringLiteral("o-1")}});
    QCOMPARE(values(flowtest::run(flow)), QVariantList());

    const Order o = s.row<Order>(QStringLiteral("o-1"));
    QVERIFY(o.deleted_at >= before);
    QCOMPARE(o.updated_at, o.deleted_at);
    // The empty receipt is not deleted along with the order, and no outbox row is queued for it.
    QCOMPARE(s.row<Receipt>(QStringLiteral("r-1")).deleted_at, 0);

    // Fixes the exact text form: milliseconds with three digits and the offset written as +00:00,
    // not as Z.
    static const QRegularExpression utcText(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\+00:00$"));
    const TableBooking b = s.row<TableBooking>(QStringLiteral("b-1"));
    QVERIFY2(utcText.match(b.deleted_at).hasMatch(), qPrintable(b.deleted_at));
    QCOMPARE(b.updated_at, b.deleted_at);
    // The first 23 characters are the date and time up to the milliseconds, as in
    // 2024-05-01T10:00:00.000; the offset after them is cut off because the format has no place
    // for it.
    const QDateTime when = QDateTime::fromString(b.deleted_at.left(23), QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    // Without the offset the parsed value counts as local time. The second comparison reads the
    // same date and time as UTC, and one of the two has to lie within 5 seconds of the start of
    // the run.
    QVERIFY(qAbs(when.toSecsSinceEpoch() - before) <= 5
            || qAbs(QDateTime(when.date(), when.time(), Qt::UTC).toSecsSinceEpoch() - before) <= 5);
    for (const char *uuid : {"l-1", "l-2"}) {
        const TableBookingToTable link = s.row<TableBookingToTable>(QString::fromLatin1(uuid));
        // The links carry the very same text as the booking, so one time is taken for the whole
        // removal and not a new one per row.
        QCOMPARE(link.deleted_at, b.deleted_at);
        QCOMPARE(link.updated_at, b.deleted_at);
    }
    QCOMPARE(s.row<TableBookingToTable>(QStringLiteral("l-old")).deleted_at,
             QStringLiteral("2024-05-01T11:00:00.000+00:00"));

    QCOMPARE(s.outbox(QStringLiteral("order")).size(), 1);
    QCOMPARE(s.outbox(QStringLiteral("table_booking")).size(), 1);
    QCOMPARE(s.outbox(QStringLiteral("table_booking_to_table")).size(), 2);
    // One order, one booking and two links make 4; the link removed earlier isn't queued again.
    QCOMPARE(s.count(QStringLiteral("sync")), 4);
    // Only deleted_at has changed, so it is the single key besides the three basic ones.
    QCOMPARE(bodyKeys(s.outbox(QStringLiteral("order")).first()),
             sorted({"deleted_at", "uuid", "created_at", "updated_at"}));
    QCOMPARE(s.env.order.value().uuid, QString());
    // Only the order table is announced, even though booking and link rows were changed and queued
    // as well.
    QCOMPARE(announced(tables), (QSet<QString>{QStringLiteral("order")}));
}

// With no booking attached, the removal succeeds all the same and queues the order alone, one row
// instead of the four of the previous test.
void TstOrderFlows::removeOrderWithoutBooking()
{
    Session s;
    generalShift(s);
    QVERIFY(s.store(order(QStringLiteral("o-1"))));
    RemoveOrderFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("uuid"), QStringLiteral("o-1")}});
    QCOMPARE(values(flowtest::run(flow)), QVariantList());
    QVERIFY(s.row<Order>(QStringLiteral("o-1")).deleted_at > 0);
    QCOMPARE(s.count(QStringLiteral("sync")), 1);
}

// The flows need an event loop but no windows, so a QCoreApplication is enough to deliver queued
// signals and run the waits.
QTEST_GUILESS_MAIN(TstOrderFlows)
#include "tst_orderflows.moc"

/*
 * Drives BusinessAccessService against a temporary database and a session held in AppEnv, checking
 * what it answers for given actions, arguments and settings. Both sides are filled by seed() with
 * matching data, so a rule that reads the session and one that reads the tables see the same shift
 * and selected order. An answer is a pair of a refusal text and a flag, where an empty text goes
 * with true. The tests reach the service by number, by name, through a script callback and from a
 * pool thread. The expected texts depend on the seeded rows, so a change there can break several
 * tests at once.
 */
#include <QDateTime>
#include <QJSEngine>
#include <QJsonArray>
#include <QTest>
#include <QThreadPool>

#include "appcore/appenv.h"
#include "logtestsupport.h"
#include "modelsupport.h"
#include "schemafixture.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "testsupport.h"

using Action = BusinessAccessService::Action;
using testsupport::TempDatabase;

namespace {
// Shared by the shift row and the session shift, so transaction times can be written as offsets
// from it: kOpened + 86400 is still accepted, kOpened + 86401 is refused.
const qint64 kOpened = 1700000000;

// Must equal the uuid that seed() spells out literally in its SQL; otherwise the session order has
// no row and no receipts in the database.
QString selectedOrder()
{
    return QStringLiteral("o-selected");
}

// A schedule whose ranges, on every weekday, lie two to three hours after now.
QJsonObject scheduleMissingNow()
{
    // Read once so that both ends of the range are measured from the same moment. addSecs wraps at
    // midnight: at 23:30 the range is 01:30 to 02:30, which still leaves out the current time.
    const QTime now = QTime::currentTime();
    const QJsonArray range{now.addSecs(2 * 3600).toString("hh:mm"), now.addSecs(3 * 3600).toString("hh:mm")};
    QJsonObject schedule;
    // The same range goes under each weekday, so the result does not depend on the day the test
    // runs.
    for (const char *day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"})
        schedule.insert(QLatin1String(day), QJsonArray{range});
    return schedule;
}
} // namespace

// The business-rule service over the session and a real database: the action
// table, the argument conversions and the reads through the logic service.
class TstBusinessAccessService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void actions_data();
    void actions();
    void unknownActions();
    void accessTo();
    void scriptCallback_data();
    void scriptCallback();
    void rulesRunOnFlowThreads();

private:
    void exec(const QString &sql);
    // The general shift (opened at kOpened), orders "12" (selected, with a
    // printed receipt), "15" (paid receipt, one blocked marked item) and
    // "7" (unpaid, no receipt), and two clients.
    void seed();

    // Declared in order of dependence: the logic service takes a pointer to the environment, and
    // the access service takes pointers to both. Default destruction runs backwards through this
    // list, which matches cleanup().
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<LogicService> m_logic;
    std::unique_ptr<BusinessAccessService> m_service;
};

// Qt Test calls this before each data row as well as before each plain test, so a session change
// made by one row cannot reach the next.
void TstBusinessAccessService::init()
{
    m_db = std::make_unique<TempDatabase>();
    // Only these tables exist in the test database. A rule that starts reading another one needs
    // it added here.
    QVERIFY(schemafixture::createTables(m_db->db(), {"order", "receipt", "receipt_item", "shift", "client"}));
    m_env = std::make_unique<AppEnv>();
    m_logic = std::make_unique<LogicService>(m_env.get());
    m_service = std::make_unique<BusinessAccessService>(m_env.get(), m_logic.get());
    // Comes last because it writes to both the database and the session environment.
    seed();
}

void TstBusinessAccessService::cleanup()
{
    // Jobs left on the global pool may still use the services, so they finish first. The event
    // pass then delivers what they posted to this thread while the objects below still exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Users go before what they use: the access service holds pointers into the next two objects.
    m_service.reset();
    m_logic.reset();
    m_env.reset();
    m_db.reset();
}

void TstBusinessAccessService::exec(const QString &sql)
{
    // A failing QVERIFY2 returns from this helper only. The test is marked failed with the SQL as
    // its message, but seed() carries on with its next statement.
    QVERIFY2(m_db->exec(sql), qPrintable(sql));
}

void TstBusinessAccessService::seed()
{
    // One arg() call replaces both %1 markers, so created_at and updated_at get the same value.
    exec(QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at) VALUES "
                        "('s1', 'general', 1, %1, %1)").arg(kOpened));
    // The table name is quoted because ORDER is an SQL keyword. Order 12 is the one with a printed
    // predcheck, which the predcheck rows rely on.
    exec("INSERT INTO `order` (uuid, shift_uuid, number, is_paid, is_printed_predcheck, created_at, updated_at) VALUES "
         "('o-selected', 's1', '12', 0, 1, 1, 1), ('o-15', 's1', '15', 0, 0, 1, 1), ('o-7', 's1', '7', 0, 0, 1, 1)");
    // r-12 is printed, unpaid and waiting for correction, with no discount, so it feeds the
    // confirmation, correction and missing discount refusals. Order 15 has one paid and one unpaid
    // receipt: it counts as partly paid, yet still appears among the orders that block closing the
    // shift.
    exec("INSERT INTO receipt (uuid, shift_uuid, order_uuid, type, is_printed, is_paid, waiting_correction, "
         "discount_base_sum, discount_base_percent) VALUES "
         "('r-12', 's1', 'o-selected', 'full', 1, 0, 1, 0, 0), "
         "('r-15a', 's1', 'o-15', 'full', 0, 1, 0, 100, 0), "
         "('r-15b', 's1', 'o-15', 'full', 0, 0, 0, 100, 0)");
    // i-12 supplies the blocked mark code and a quantity of 2, i-15 the item discount of 50, and
    // i-15w the item in work, which has no mark code.
    exec("INSERT INTO receipt_item (uuid, receipt_uuid, quantity, in_work, discount_amount, markcode, "
         "rr_status, lmchz_status, oism_status) VALUES "
         "('i-12', 'r-12', 2, 0, 0, 'MC1', 'blocked', 'success', 'success'), "
         "('i-15', 'r-15b', 1, 0, 50, 'MC2', 'success', 'cancel', 'success'), "
         "('i-15w', 'r-15b', 1, 1, 0, NULL, NULL, NULL, NULL)");
    exec("INSERT INTO client (uuid, is_active, is_male, firstname, lastname, phone_number, email) VALUES "
         "('c1', 1, 1, 'Ivan', 'Petrov', '+7911', 'ivan@mail.ru')");

    // The session copy is built by hand and has to agree with the rows above, since nothing here
    // loads it from the database.
    Shift general;
    general.uuid = QStringLiteral("s1");
    general.type = Shift::GENERAL_TYPE;
    general.created_at = kOpened;
    general.updated_at = kOpened;
    m_env->generalShift.set(general);
    Order order;
    order.uuid = selectedOrder();
    order.number = QStringLiteral("12");
    order.is_printed_predcheck = true;
    order.updated_at = 1;
    m_env->order.set(order);
}

void TstBusinessAccessService::actions_data()
{
    // The action travels as a plain int so that a row can hold 16, a number beyond the last tested
    // action.
    QTest::addColumn<int>("action");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<bool>("master");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");

    // Rows with this empty mode run with "basic", which actions() fills in.
    const QString none;
    QTest::newRow("open shift: already open") << 0 << QVariant() << true << none << "Общая смена уже открыта";
    QTest::newRow("open shift: secondary terminal") << 0 << QVariant() << false << none
                                                    << "Открывать смену можно только на главном терминале";
    // Order 7 is unpaid too but has no receipt, so it is absent from the text: the check on
    // receipts answers first.
    QTest::newRow("close shift: unpaid receipts") << 1 << QVariant() << true << none
                                                  << "Не оплачены чеки в заказах: 12, 15";
    QTest::newRow("transaction as JSON object")
        << 2 << QVariant::fromValue(QJsonObject{{"processed_at", kOpened + 86401}, {"is_fiscal", false}}) << true
        << none << "Смена превысила 24 часа. Транзакция невозможна.";
    // Exactly 24 hours after opening is still allowed. The argument is a QVariantMap here and a
    // QJsonObject in the row above, so both forms have to be understood.
    QTest::newRow("transaction as map") << 2 << QVariant(QVariantMap{{"processed_at", kOpened + 86400}}) << true
                                        << none << "";
    // The expected text is the one for a time before opening, so a missing processed_at must not
    // be replaced by the current time, which would exceed the 24 hours instead.
    QTest::newRow("transaction without argument") << 2 << QVariant() << true << none
                                                  << "Нельзя провести транзакцию раньше открытия смены";
    QTest::newRow("open personal shift") << 3 << QVariant() << true << none << "";
    QTest::newRow("close personal shift") << 4 << QVariant() << true << none << "Личная смена еще не открыта";
    QTest::newRow("remove: not found") << 5 << QVariant("o-none") << true << none << "Невалидный заказ";
    // Order 15 is also partly paid, but its items are reported first.
    QTest::newRow("remove: has items") << 5 << QVariant("o-15") << true << none
                                       << "Сначала удалите позиции из заказа";
    QTest::newRow("remove: empty order") << 5 << QVariant("o-7") << true << none << "";
    // The argument is an empty uuid and the expected refusal comes from r-12, so the rule falls
    // back to the order selected in the session.
    QTest::newRow("edit: selected order") << 6 << QVariant(QString()) << true << none
                                          << "В заказе чек ожидает подтверждения";
    QTest::newRow("edit: order by uuid") << 6 << QVariant("o-15") << true << none << "Заказ частично оплачен";
    QTest::newRow("edit: unknown uuid") << 6 << QVariant("o-none") << true << none << "Невалидный заказ";
    QTest::newRow("predcheck: selected") << 7 << QVariant() << true << none << "Предчек распечатан";
    QTest::newRow("predcheck: by uuid") << 7 << QVariant("o-7") << true << none << "";
    QTest::newRow("after correction") << 8 << QVariant() << true << none << "В заказе чек ожидает коррекции";
    QTest::newRow("create order") << 9 << QVariant() << true << none << "";
    QTest::newRow("pay: basic mode") << 10 << QVariant() << true << "basic"
                                     << "Маркировка не прошла проверку: есть заблокированные товары";
    QTest::newRow("pay: mode none") << 10 << QVariant() << true << "none" << "";
    QTest::newRow("client: same phone")
        << 11 << QVariant::fromValue(QJsonObject{{"firstName", "Anna"}, {"phone", "+7911"}}) << true << none
        << "Данный номер телефона занят.\n";
    // The phone belongs to c1 itself, and the uuid in the argument keeps the client from
    // conflicting with its own record.
    QTest::newRow("client: editing itself")
        << 11 << QVariant::fromValue(QJsonObject{{"uuid", "c1"}, {"phone", "+7911"}}) << true << none << "";
    QTest::newRow("undo receipt discount") << 12 << QVariant() << true << none << "Скидка отсутствует";
    QTest::newRow("undo item discount: not found") << 13 << QVariant("i-none") << true << none
                                                   << "Невалидная позиция";
    QTest::newRow("undo item discount: none") << 13 << QVariant("i-12") << true << none << "Скидка отсутствует";
    QTest::newRow("undo item discount: ok") << 13 << QVariant("i-15") << true << none << "";
    // The quantity 2 of i-12 just covers the count of 2, so no reason is needed.
    QTest::newRow("remove without reason: enough")
        << 14 << QVariant(QVariantMap{{"item_uuids", QVariantList{"i-12"}}, {"count", 2}}) << true << none << "";
    QTest::newRow("remove without reason: in work")
        << 14 << QVariant::fromValue(QJsonObject{{"item_uuids", QJsonArray{"i-15w"}}, {"count", 1}}) << true << none
        << "Позиция в работе, нужно указать причину";
    QTest::newRow("ready discount: no schedule") << 15 << QVariant::fromValue(QJsonObject{}) << true << none << "";
    QTest::newRow("ready discount: outside schedule") << 15 << QVariant::fromValue(scheduleMissingNow()) << true
                                                      << none << "Срок действия скидки истек";
    // One past the highest number used above; it must be refused with a text rather than run a
    // rule.
    QTest::newRow("outside the table") << 16 << QVariant() << true << none << "Неизвестное действие";
}

void TstBusinessAccessService::actions()
{
    QFETCH(int, action);
    QFETCH(QVariant, argument);
    QFETCH(bool, master);
    QFETCH(QString, mode);
    QFETCH(QString, expected);

    // Both configurations are set before the call, because the rules take the terminal role and
    // the mark code mode from the session.
    TermianlConfig terminal;
    terminal.is_master = master;
    m_env->terminalConfig.set(terminal);
    PointConfig point;
    point.check_markcode_mode = mode.isEmpty() ? QStringLiteral("basic") : mode;
    m_env->pointConfig.set(point);

    const BusinessAccessService::Result r = m_service->can(Action(action), argument);
    QCOMPARE(r.first, expected);
    // Text and flag are checked separately, so a refusal without a text or a permission with one
    // fails.
    QCOMPARE(r.second, expected.isEmpty());
}

void TstBusinessAccessService::unknownActions()
{
    QVERIFY(!m_service->actionByName(QStringLiteral("nope")));
    // Client creation has no name in the table.
    QVERIFY(!m_service->actionByName(QStringLiteral("create_client")));
    // Pins the numbers behind three names, which the rows of actions_data() use as bare integers.
    // Reordering the enum breaks both places.
    QCOMPARE(int(*m_service->actionByName(QStringLiteral("need_deleted_reason_for_receipt_item"))), 14);
    QCOMPARE(int(*m_service->actionByName(QStringLiteral("apply_ready_discount"))), 15);
    QCOMPARE(int(*m_service->actionByName(QStringLiteral("printed_predcheck"))), 7);

    QJSEngine engine;
    engine.evaluate(QStringLiteral("var answers = []; function cb(a) { answers.push(a); }"));
    m_service->can(QStringLiteral("nope"), engine.globalObject().property(QStringLiteral("cb")));
    // Answered at once, without running a rule.
    const QJSValue answers = engine.globalObject().property(QStringLiteral("answers"));
    // No event loop runs between the call and this check, so a count of 1 shows that the callback
    // was invoked synchronously.
    QCOMPARE(answers.property(QStringLiteral("length")).toInt(), 1);
    QCOMPARE(answers.property(0).toString(), QStringLiteral("Неизвестное действие"));
    QVERIFY(!m_service->accessTo(QStringLiteral("nope")));
}

void TstBusinessAccessService::accessTo()
{
    TermianlConfig terminal;
    terminal.is_master = false;
    m_env->terminalConfig.set(terminal);
    QVERIFY(!m_service->accessTo(QStringLiteral("open_shift")));
    terminal.is_master = true;
    m_env->terminalConfig.set(terminal);
    // The terminal is now the main one, so the seeded open shift is what refuses.
    QVERIFY(!m_service->accessTo(QStringLiteral("open_shift")));
    // A default Shift stands for no open shift and removes the last obstacle.
    m_env->generalShift.set(Shift());
    QVERIFY(m_service->accessTo(QStringLiteral("open_shift")));
}

void TstBusinessAccessService::scriptCallback_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected"); // "false" when allowed
    QTest::newRow("allowed") << "create_order" << "false";
    QTest::newRow("refused") << "printed_predcheck" << "Предчек распечатан";
    QTest::newRow("refused after a database read") << "close_shift" << "Не оплачены чеки в заказах: 12, 15";
}

void TstBusinessAccessService::scriptCallback()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    QJSEngine engine;
    engine.evaluate(QStringLiteral("var answers = []; function cb(a) { answers.push(a); }"));
    m_service->can(action, engine.globalObject().property(QStringLiteral("cb")));
    // This value refers to the script's own array, so its length grows as cb() pushes answers and
    // can be polled without fetching the property again.
    const QJSValue answers = engine.globalObject().property(QStringLiteral("answers"));
    QVERIFY(logtest::waitUntil([&] { return answers.property(QStringLiteral("length")).toInt() == 1; }, 10000));
    const QJSValue answer = answers.property(0);
    if (expected == QLatin1String("false")) {
        // An allowed action gives the script a real boolean false, not an empty string. The type
        // is checked first because toBool() on an empty string is false as well.
        QVERIFY(answer.isBool());
        QVERIFY(!answer.toBool());
    } else {
        QCOMPARE(answer.toString(), expected);
    }
}

void TstBusinessAccessService::rulesRunOnFlowThreads()
{
    // Flows ask on their pool thread, where the logic service's reads run at
    // once on that thread's connection.
    const auto results = modelsupport::runOnPool([this] {
        // The answers are collected on the pool thread and compared afterwards on the test thread.
        // No configuration is set here, so the texts also rely on a fresh AppEnv acting as the
        // main terminal and checking mark codes.
        return QList<BusinessAccessService::Result>{
            m_service->can(BusinessAccessService::CloseShift),
            m_service->can(BusinessAccessService::RemoveOrder, QStringLiteral("o-15")),
            m_service->can(BusinessAccessService::PayOrder),
        };
    });
    // Checked before at(), which must not be given an index outside the list.
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).first, QStringLiteral("Не оплачены чеки в заказах: 12, 15"));
    QCOMPARE(results.at(1).first, QStringLiteral("Сначала удалите позиции из заказа"));
    QCOMPARE(results.at(2).first, QStringLiteral("Маркировка не прошла проверку: есть заблокированные товары"));
}

QTEST_GUILESS_MAIN(TstBusinessAccessService)
#include "tst_businessaccessservice.moc"

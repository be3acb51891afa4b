/*
 * Sends commands to a real AppCore over a test database and checks what each one leaves behind:
 * the stored rows, the queued outbox rows, the session's copies and the answer. initTestCase
 * inserts the menu, user, discount and client rows, signs in and opens a shift. All tests then
 * share that core and its database, so rows pile up and most checks compare with a count or row
 * read just before the command. orderWithDish and discountAndPackage bring a fresh order to a
 * known state. Failures in mid-flow are forced with a database trigger, which has to be dropped
 * again before the next insert can succeed.
 */
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "models/syncmodel.h"

using namespace dispatchtest;

namespace {

// Heading of a refused change to an order; the reason itself comes in the description. Both
// constants have to match the program's text letter by letter.
const QString kEdit = QStringLiteral("Невозможно изменить заказ");
const QString kPeerRefused = QStringLiteral("Команда недоступна для другого терминала");

// Uses the default database connection, so this helper and those built on it work only once that
// connection is open.
bool exec(const QString &sql)
{
    return dbtest::exec(QSqlDatabase::database(), sql);
}

// A trigger that makes every insert into a table fail.
bool failInsertsInto(const QString &table)
{
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open. Rows the
    // flow wrote earlier therefore disappear only if the flow itself rolls back, which is what the
    // tests want to see. The table name is also part of the trigger's name, so each table can have
    // one such trigger.
    return exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON `%1` BEGIN "
                               "SELECT RAISE(ABORT, 'refused by test'); END")
                    .arg(table));
}

bool dropFailure(const QString &table)
{
    // IF EXISTS lets init call this before every test, whether or not a trigger was left behind.
    return exec(QStringLiteral("DROP TRIGGER IF EXISTS fail_%1").arg(table));
}

// Reads the first value of a query as a number. A value that is not a number reads as 0, so a
// check against 0 relies on the SQL being right.
qint64 count(const QString &sql, const QVariantList &values = {})
{
    return query(sql, values).scalar().toLongLong();
}

// A lone high surrogate inside a text.
QString brokenText()
{
    // A high surrogate is valid only when a low one follows it, and here a plain letter does. Such
    // a text has no valid UTF-8 form, so it would not come back from storage or JSON as it went
    // in.
    return QString(QChar(0xD800)) + QStringLiteral("lone");
}

} // namespace

// What must hold whichever command runs, from this terminal or a peer: no
// command silently takes back another's change of an order, overwrites a
// dish it does not own, stores a total the money type cannot hold or text
// that differs from its outbox body; rows of a rolled-back flow are never
// announced to the senders. After every step the stored rows and the newest
// outbox bodies agree.
class TstFlowIntegrity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test runs the slots in the order they are declared here, and this one has to stay first.
    // It closes the shift that initTestCase opened and leaves a new one open for the tests after
    // it.
    void generalShiftWithEmptyUuid();
    void laterChangesKeepTheOrderStatus_data();
    void laterChangesKeepTheOrderStatus();
    void failedFlowLeavesTheSessionOrder();
    void emptyUuidsAreNew();
    void existingDishIsRefused_data();
    void existingDishIsRefused();
    void oversizedTotalsAreRefused_data();
    void oversizedTotalsAreRefused();
    void invalidTextIsRefused_data();
    void invalidTextIsRefused();
    void peersRunKitchenSteps();
    void rolledBackRowsAreNotAnnounced();

private:
    // A new order, selected, with one dish on it; answers the dish's uuid.
    QString orderWithDish();
    // The order gets the client "c-1" (a 10 % receipt discount) and is
    // packaged.
    void discountAndPackage();

    // Declared before the core, because members are destroyed in reverse order: the core must be
    // gone before its folder is.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    // Uuid of the order the test works on. It does not follow the session, so it still names the
    // first order after a test creates a second one.
    QString m_order;
    // Receipt that holds the dish of m_order. It is filled by orderWithDish only and stays empty
    // in tests that do not call it.
    QString m_receipt;
};

void TstFlowIntegrity::initTestCase()
{
    // QSettings and QStandardPaths build their locations from these two names, so they are set
    // before the core is created.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_flowintegrity"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    QCoreApplication::processEvents();

    QVERIFY(exec("INSERT INTO user_general (id, firstname, pin, created_at, updated_at, is_active) "
                 "VALUES (9, 'Повар', '4821', 1, 1, 1)"));
    QVERIFY(exec("INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) "
                 "VALUES (50, 'n-50', 'Суп', 'simple', 1, 1)"));
    // The price is in kopecks: 25000 is 250.00. The row points to nomenclature 50 inserted above,
    // and the tests order it by its id, 5.
    QVERIFY(exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                 "nomenclature_id, legal_entity_uuid, taxation, created_at, updated_at) "
                 "VALUES (5, 'm-5', 'Суп', 25000, 0, 1, 0, 0, 50, 'le-1', 'osn', 1, 1)"));
    QVERIFY(exec("INSERT INTO order_status (id, name, is_active) VALUES (1, 'created', 1)"));
    // The percent is kept in hundredths, so 1000 means 10 %. The client below refers to this
    // discount by its id, 3.
    QVERIFY(exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
                 "is_active, is_steps) VALUES (3, 'client_simple', 'Гость', 1000, 0, 'non_entity', 'in', "
                 "'percent', 1, 0)"));
    QVERIFY(exec("INSERT INTO client (uuid, is_active, is_male, discount_id, total_spent) "
                 "VALUES ('c-1', 1, 1, 3, 0)"));
    AppEnv &env = *m_core->env();
    // The user was inserted by plain SQL, which the model does not notice. It is reloaded, and its
    // one row awaited, before the pin is used to sign in.
    QVERIFY(testsupport::waitForFinished(env.userModel.update(), 10000));
    QTRY_COMPARE(env.userModel.rowCount(), 1);
    QVERIFY(dispatch(*m_core, "auth_pin_code", {{"code", "4821"}}).ok());
    QVERIFY(dispatch(*m_core, "open_shift", {}).ok());
}

void TstFlowIntegrity::cleanupTestCase()
{
    // Tasks still running in the global pool may use the core or its database, so they finish
    // before the core is destroyed, and the folder goes last.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

// Runs before every test and every data row. A test that stops at a failed check never reaches its
// own dropFailure, and the trigger it leaves would make the following tests fail as well.
void TstFlowIntegrity::init()
{
    dropFailure("receipt_item");
    m_order.clear();
    m_receipt.clear();
}

// Returns a value, so it cannot use QVERIFY, which returns nothing from the function. Failure of
// any step is reported as an empty string, and callers check for that first.
QString TstFlowIntegrity::orderWithDish()
{
    AppEnv &env = *m_core->env();
    if (!dispatch(*m_core, "create_order", {}).ok())
        return {};
    // create_order makes the new order the session's current one, so its uuid is read from there.
    m_order = env.order.value().uuid;
    if (!dispatch(*m_core, "create_receipt_item", {{"id", 5}, {"qty", 1}}).ok())
        return {};
    const SqlResult rows = query("SELECT ri.uuid, ri.receipt_uuid FROM receipt_item ri JOIN receipt r "
                                 "ON r.uuid = ri.receipt_uuid WHERE r.order_uuid = ?",
                                 {m_order});
    // The order is new and got one unit, so there must be exactly one row. Any other number counts
    // as failure.
    if (rows.size() != 1)
        return {};
    m_receipt = rows.at(0).value(1).toString();
    return rows.at(0).value(0).toString();
}

// Changes the order twice after its first dish, client first and status second. A later command
// that worked from an older copy of the order would lose one of these changes, and the tests look
// for that.
void TstFlowIntegrity::discountAndPackage()
{
    QVERIFY(dispatch(*m_core, "change_parameters_order_flow", {{"order_uuid", m_order}, {"client_uuid", "c-1"}}).ok());
    QCOMPARE(stored<Receipt>(m_receipt).value("discount_base_percent").toInteger(), 1000);
    QVERIFY(dispatch(*m_core, "order_status", {{"uuid", m_order}, {"statusName", "packaged"}}).ok());
    QCOMPARE(stored<Order>(m_order).value("status").toString(), QStringLiteral("packaged"));
    CHECK_CONSISTENT();
}

void TstFlowIntegrity::laterChangesKeepTheOrderStatus_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("unitsOfTheDish"); // the arguments name the first dish

    QTest::newRow("another dish") << "create_receipt_item" << false;
    QTest::newRow("one more unit of the dish") << "up_receipt_item_qty" << true;
}

void TstFlowIntegrity::laterChangesKeepTheOrderStatus()
{
    QFETCH(QString, command);
    QFETCH(bool, unitsOfTheDish);
    AppEnv &env = *m_core->env();

    const QString dish = orderWithDish();
    QVERIFY(!dish.isEmpty());
    discountAndPackage();
    const qsizetype queuedBefore = outbox().size();

    // In a later second, so that a stale copy would be written as newer.
    QTest::qWait(1100);
    // For up_receipt_item_qty the quantity is the number wanted, not the number to add: one unit
    // exists, 2 is sent and two rows are expected. create_receipt_item does add, so its quantity
    // is 1. Both commands end with two dishes.
    const QJsonObject args = unitsOfTheDish
                                 ? QJsonObject{{"uuids_array", QJsonArray{dish}}, {"qty", 2}}
                                 : QJsonObject{{"id", 5}, {"qty", 1}};
    const Outcome changed = dispatch(*m_core, command, args);
    QVERIFY(changed.finished);
    QCOMPARE(changed.message, QString());

    // Status and client were set by two separate commands, so both are checked: losing either
    // would mean that an old copy of the order was written back.
    const QJsonObject order = stored<Order>(m_order);
    QCOMPARE(order.value("status").toString(), QStringLiteral("packaged"));
    QCOMPARE(order.value("client_uuid").toString(), QStringLiteral("c-1"));
    QCOMPARE(count("SELECT COUNT(*) FROM receipt_item WHERE receipt_uuid = ? AND deleted_at IS NULL", {m_receipt}),
             2);
    // Every dish carries the receipt discount.
    QCOMPARE(count("SELECT COUNT(*) FROM receipt_item WHERE receipt_uuid = ? AND discount_receipt = 2500",
                   {m_receipt}),
             2);
    const QList<Sync> queued = outbox();
    // Looks only at rows queued by the command under test, which follow the first queuedBefore
    // entries. A body without a status cannot undo it and is passed over.
    for (qsizetype i = queuedBefore; i < queued.size(); ++i) {
        const Sync &row = queued.at(i);
        if (row.name == Order::staticTableName && row.body.contains("status"))
            QCOMPARE(row.body.value("status").toString(), QStringLiteral("packaged"));
    }
    CHECK_CONSISTENT();
    // The session's copy is the stored row.
    QTRY_COMPARE(env.order.value().toJson(), order);
}

void TstFlowIntegrity::failedFlowLeavesTheSessionOrder()
{
    AppEnv &env = *m_core->env();
    const QString dish = orderWithDish();
    QVERIFY(!dish.isEmpty());
    discountAndPackage();
    QTest::qWait(1100);

    // The order is written first, then the new unit, which fails: the
    // session's order stays as it was.
    const QJsonObject before = env.order.value().toJson();
    const QJsonObject storedBefore = stored<Order>(m_order);
    const qsizetype queuedBefore = outbox().size();
    QVERIFY(failInsertsInto("receipt_item"));
    // Both attempts send the same arguments, so the trigger is the only difference between the
    // refused and the stored one.
    const QJsonObject args{{"uuids_array", QJsonArray{dish}}, {"qty", 2}};
    const Outcome failed = dispatch(*m_core, "up_receipt_item_qty", args);
    QVERIFY(failed.finished);
    QVERIFY(!failed.message.isEmpty());
    QCOMPARE(env.order.value().toJson(), before);
    QCOMPARE(stored<Order>(m_order), storedBefore);
    QCOMPARE(outbox().size(), queuedBefore);

    // The same command again, now stored: the session's order is the
    // stored row.
    QVERIFY(dropFailure("receipt_item"));
    QVERIFY(dispatch(*m_core, "up_receipt_item_qty", args).ok());
    const QJsonObject order = stored<Order>(m_order);
    QCOMPARE(order.value("status").toString(), QStringLiteral("packaged"));
    QCOMPARE(env.order.value().toJson(), order);
    QCOMPARE(count("SELECT COUNT(*) FROM receipt_item WHERE receipt_uuid = ? AND deleted_at IS NULL", {m_receipt}),
             2);
    CHECK_CONSISTENT();
}

void TstFlowIntegrity::emptyUuidsAreNew()
{
    AppEnv &env = *m_core->env();
    // Kept to check below that a personal shift with an empty parent is attached to this general
    // shift.
    const QString general = env.generalShift.value().uuid;

    // Two dishes with an empty uuid are two new dishes.
    QVERIFY(dispatch(*m_core, "create_order", {}).ok());
    m_order = env.order.value().uuid;
    // Both rounds send the same empty uuid. Taken literally, the second dish would meet the first
    // one under the same key.
    for (int i = 0; i < 2; ++i) {
        const Outcome added = dispatch(*m_core, "create_receipt_item", {{"id", 5}, {"qty", 1}, {"receipt_item_uuid", ""}});
        QCOMPARE(added.message, QString());
    }
    const SqlResult dishes = query("SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
                                   "WHERE r.order_uuid = ? ORDER BY ri.rowid",
                                   {m_order});
    QCOMPARE(dishes.size(), 2);
    QVERIFY(!dishes.at(0).value(0).toString().isEmpty());
    QVERIFY(!dishes.at(1).value(0).toString().isEmpty());
    QVERIFY(dishes.at(0).value(0) != dishes.at(1).value(0));
    QCOMPARE(count("SELECT COUNT(*) FROM receipt_item WHERE uuid = ''"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM sync WHERE entity_uuid = ''"), 0);

    // A personal shift: an empty uuid is a new one, an empty parent the
    // general shift; closing with an empty uuid closes the session's own.
    QVERIFY(dispatch(*m_core, "open_personal_shift", {{"uuid", ""}, {"parent_uuid", ""}}).ok());
    const QString personal = env.personalShift.value().uuid;
    QVERIFY(!personal.isEmpty());
    QCOMPARE(stored<Shift>(personal).value("parent_uuid").toString(), general);
    QVERIFY(dispatch(*m_core, "close_personal_shift", {{"uuid", ""}}).ok());
    // A missing or null closed_at reads as 0, so a value above zero shows that this very shift was
    // closed.
    QVERIFY(stored<Shift>(personal).value("closed_at").toInteger() > 0);
    QCOMPARE(count("SELECT COUNT(*) FROM shift WHERE uuid = ''"), 0);
    CHECK_CONSISTENT();
}

void TstFlowIntegrity::existingDishIsRefused_data()
{
    QTest::addColumn<bool>("otherOrder");
    QTest::newRow("a dish of the same order") << false;
    QTest::newRow("a dish of another order") << true;
}

// The dish first gets a comment and a kitchen status, which a newly created dish would not have.
// If the command overwrote the row instead of refusing, the comparison with the earlier copy would
// show it.
void TstFlowIntegrity::existingDishIsRefused()
{
    QFETCH(bool, otherOrder);
    const QString dish = orderWithDish();
    QVERIFY(!dish.isEmpty());
    QVERIFY(dispatch(*m_core, "change_receipt_item_comment", {{"uuids_array", QJsonArray{dish}}, {"comment", "без лука"}})
                .ok());
    QVERIFY(dispatch(*m_core, "receipt_item_status", {{"uuid", dish}, {"receipt_uuid", m_receipt}, {"menu_id", 5}})
                .ok());
    // The new order becomes the session's current one while the dish stays on the first, so the
    // command runs for an order that does not own the dish.
    if (otherOrder)
        QVERIFY(dispatch(*m_core, "create_order", {}).ok());

    const QJsonObject before = stored<ReceiptItem>(dish);
    QCOMPARE(before.value("comment").toString(), QStringLiteral("без лука"));
    QCOMPARE(before.value("status").toString(), QStringLiteral("preparing"));
    const qsizetype queuedBefore = outbox().size();
    // The second order has no receipt until it gets a dish. The count shows that a refused command
    // does not leave an empty receipt behind.
    const qint64 receiptsBefore = count("SELECT COUNT(*) FROM receipt");

    const Outcome refused =
        dispatch(*m_core, "create_receipt_item", {{"id", 5}, {"qty", 2}, {"receipt_item_uuid", dish}});
    QVERIFY(refused.finished);
    QCOMPARE(refused.message, kEdit);
    QCOMPARE(refused.description, QStringLiteral("Позиция уже существует"));
    QCOMPARE(stored<ReceiptItem>(dish), before);
    QCOMPARE(outbox().size(), queuedBefore);
    QCOMPARE(count("SELECT COUNT(*) FROM receipt"), receiptsBefore);
    CHECK_CONSISTENT();
}

// The uuid of the dish is not known when the rows are built, since each row's order is created
// later in the test. A placeholder takes its place until then.
void TstFlowIntegrity::oversizedTotalsAreRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args"); // "DISH" stands for the order's dish

    // 4e14 × 250.00 is 1e19 kopecks, beyond 64 bits.
    QTest::newRow("new dish") << "create_receipt_item" << QJsonObject{{"id", 5}, {"qty", 4e14}};
    // The same total on an existing dish: 4e14 × 25000 = 1e19, while a signed 64-bit number ends
    // near 9.22e18. The quantity is below 2^53, so a JSON number carries it exactly and it reaches
    // the command unchanged.
    QTest::newRow("bulk quantity") << "change_receipt_item_bulk_qty"
                                   << QJsonObject{{"uuid", "DISH"}, {"reason_uuid", "r-1"}, {"qty", 4e14}};
}

void TstFlowIntegrity::oversizedTotalsAreRefused()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    const QString dish = orderWithDish();
    QVERIFY(!dish.isEmpty());
    if (args.value("uuid") == QJsonValue("DISH"))
        args.insert("uuid", dish);
    const QJsonObject dishBefore = stored<ReceiptItem>(dish);
    const qsizetype queuedBefore = outbox().size();
    const qint64 itemsBefore = count("SELECT COUNT(*) FROM receipt_item");

    const Outcome refused = dispatch(*m_core, command, args);
    QVERIFY(refused.finished);
    QCOMPARE(refused.message, QStringLiteral("Неверное количество"));
    QCOMPARE(refused.description, QString());
    QCOMPARE(count("SELECT COUNT(*) FROM receipt_item"), itemsBefore);
    // An overflow must not be stored as a zero total either. The dish used here has a price, so no
    // row in the table may have one.
    QCOMPARE(count("SELECT COUNT(*) FROM receipt_item WHERE total = 0"), 0);
    QCOMPARE(stored<ReceiptItem>(dish), dishBefore);
    QCOMPARE(outbox().size(), queuedBefore);
    CHECK_CONSISTENT();
}

// Two commands in three ways of calling make six rows, and the nested key makes a seventh. The
// refusal must not depend on the way the command came in.
void TstFlowIntegrity::invalidTextIsRefused_data()
{
    QTest::addColumn<QString>("form");    // "native", "peer", "script"
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");     // the argument holding the broken text

    for (const char *form : {"native", "peer", "script"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, order status").arg(form)))
            << form << "order_status" << "statusName";
        QTest::newRow(qPrintable(QStringLiteral("%1, dish comment").arg(form)))
            << form << "change_receipt_item_comment" << "comment";
    }
    // Here the broken text is the name of a key, inside an object in an array in another object.
    // Checking only the values, or only the top level, would miss it.
    QTest::newRow("native, key of a nested object") << "native" << "create_receipt_item" << "mod_items";
}

void TstFlowIntegrity::invalidTextIsRefused()
{
    QFETCH(QString, form);
    QFETCH(QString, command);
    QFETCH(QString, key);
    const QString dish = orderWithDish();
    QVERIFY(!dish.isEmpty());
    // One set of arguments serves every row: the order's uuid for the status, the array for the
    // comment, the menu id and quantity for a new dish. Only the text under the tested key is
    // broken.
    QJsonObject args{{"uuid", m_order}, {"uuids_array", QJsonArray{dish}}, {"id", 5}, {"qty", 1}};
    if (key == QLatin1String("mod_items"))
        args.insert(key, QJsonObject{{"modItems", QJsonArray{QJsonObject{{brokenText(), 1}}}}});
    else
        args.insert(key, brokenText());
    const QJsonObject orderBefore = stored<Order>(m_order);
    const QJsonObject dishBefore = stored<ReceiptItem>(dish);
    const qsizetype queuedBefore = outbox().size();

    QString message;
    if (form == QLatin1String("script")) {
        // The callback stores its arguments as an array in a global variable, which stays null
        // until the answer comes. The engine has to outlive that call, so the wait happens inside
        // this block.
        QJSEngine engine;
        engine.evaluate("var answer = null; function cb() { answer = Array.prototype.slice.call(arguments); }");
        m_core->dispatch(command, args, engine.globalObject().property("cb"));
        QTRY_VERIFY(!engine.globalObject().property("answer").isNull());
        message = engine.globalObject().property("answer").property(0).toString();
    } else {
        const Outcome refused =
            form == QLatin1String("peer") ? dispatchFromPeer(*m_core, command, args) : dispatch(*m_core, command, args);
        QVERIFY(refused.finished);
        message = refused.message;
    }
    QCOMPARE(message, QStringLiteral("Неверные данные"));
    // Gives a write that comes after the answer time to land, so that the comparisons below would
    // notice it.
    QTest::qWait(20);
    QCOMPARE(stored<Order>(m_order), orderBefore);
    QCOMPARE(stored<ReceiptItem>(dish), dishBefore);
    QCOMPARE(outbox().size(), queuedBefore);
}

void TstFlowIntegrity::peersRunKitchenSteps()
{
    const QString dish = orderWithDish();
    QVERIFY(!dish.isEmpty());
    // The same command and arguments as a local call, sent as if from another terminal. An empty
    // message means it was accepted, and the stored status shows that it really ran.
    const Outcome step =
        dispatchFromPeer(*m_core, "receipt_item_status", {{"uuid", dish}, {"receipt_uuid", m_receipt}, {"menu_id", 5}});
    QVERIFY(step.finished);
    QCOMPARE(step.message, QString());
    QCOMPARE(stored<ReceiptItem>(dish).value("status").toString(), QStringLiteral("preparing"));
    const Outcome packaged =
        dispatchFromPeer(*m_core, "order_status", {{"uuid", m_order}, {"statusName", "packaged"}});
    QCOMPARE(packaged.message, QString());
    QCOMPARE(stored<Order>(m_order).value("status").toString(), QStringLiteral("packaged"));
    CHECK_CONSISTENT();

    // Removing an order outright stays this terminal's own business.
    const Outcome removal = dispatchFromPeer(*m_core, "hard_remove_order", {{"order_uuid", m_order}});
    QVERIFY(removal.finished);
    QCOMPARE(removal.message, kPeerRefused);
    QVERIFY(!stored<Order>(m_order).isEmpty());
    QVERIFY(!stored<ReceiptItem>(dish).isEmpty());
}

void TstFlowIntegrity::rolledBackRowsAreNotAnnounced()
{
    AppEnv &env = *m_core->env();
    QVERIFY(dispatch(*m_core, "create_order", {}).ok());
    m_order = env.order.value().uuid;
    // The order's own announcement arrives first.
    QTest::qWait(50);
    // Created only after the wait, so it counts the signals of the dish commands and not those of
    // create_order.
    QSignalSpy inserted(&env.syncModel, &SyncModel::inserted);

    // The new receipt and its outbox row are written, the dish fails: the
    // flow rolls back and announces nothing.
    QVERIFY(failInsertsInto("receipt_item"));
    const Outcome failed = dispatch(*m_core, "create_receipt_item", {{"id", 5}, {"qty", 1}});
    QVERIFY(failed.finished);
    QVERIFY(!failed.message.isEmpty());
    QCOMPARE(count("SELECT COUNT(*) FROM receipt WHERE order_uuid = ?", {m_order}), 0);
    // An announcement may arrive after the answer, so the count is read only after a pause. Read
    // at once, zero would prove little.
    QTest::qWait(50);
    QCOMPARE(inserted.count(), 0);
    // The model holds the outbox rows not yet sent. A row kept from the rolled-back flow would
    // make it longer than the table.
    QTRY_COMPARE(env.syncModel.rowCount(), int(count("SELECT COUNT(*) FROM sync WHERE is_sync = 0")));

    // Stored, the rows are announced once the flow has committed.
    QVERIFY(dropFailure("receipt_item"));
    QVERIFY(dispatch(*m_core, "create_receipt_item", {{"id", 5}, {"qty", 1}}).ok());
    const QString receipt = query("SELECT uuid FROM receipt WHERE order_uuid = ?", {m_order}).scalar().toString();
    QTRY_VERIFY(inserted.count() >= 2);
    QStringList announced;
    // Each signal carries a list of outbox rows. They are flattened to entries of table name,
    // space and uuid, which are compared and split again below.
    for (const QList<QVariant> &signal : std::as_const(inserted)) {
        for (const Sync &row : signal.at(0).value<QList<Sync>>())
            announced << row.name + QLatin1Char(' ') + row.entity_uuid;
    }
    QVERIFY2(announced.contains("receipt " + receipt), qPrintable(announced.join(", ")));
    for (const QString &entry : std::as_const(announced)) {
        const QString uuid = entry.section(QLatin1Char(' '), 1);
        // Every announced uuid must exist in the outbox table, so nothing was announced that had
        // not been stored.
        QVERIFY2(count("SELECT COUNT(*) FROM sync WHERE entity_uuid = ?", {uuid}) > 0, qPrintable(entry));
    }
    CHECK_CONSISTENT();
}

void TstFlowIntegrity::generalShiftWithEmptyUuid()
{
    // Runs first, while no order keeps the shift open.
    AppEnv &env = *m_core->env();
    // Closes the shift opened by initTestCase, so that open_shift below has to create a new one.
    const Outcome closed = dispatch(*m_core, "close_shift", {});
    QCOMPARE(closed.message, QString());
    // An empty uuid counts as none: the new shift gets a uuid of its own.
    QVERIFY(dispatch(*m_core, "open_shift", {{"uuid", ""}}).ok());
    const QString general = env.generalShift.value().uuid;
    QVERIFY(!general.isEmpty());
    QCOMPARE(stored<Shift>(general).value("uuid").toString(), general);
    QCOMPARE(count("SELECT COUNT(*) FROM shift WHERE uuid = ''"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM sync WHERE entity_uuid = ''"), 0);
    CHECK_CONSISTENT();
}

// Creates the application object and its event loop, which the waits and signals here depend on.
QTEST_MAIN(TstFlowIntegrity)
#include "tst_flowintegrity.moc"

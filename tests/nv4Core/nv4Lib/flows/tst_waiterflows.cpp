/*
 * Runs the sign-in flow and the host pairing flow on a fresh FlowRig per test and checks what each
 * run leaves behind: the answer, the database rows, the session variables in the rig's env, the
 * log and the signals. A test seeds rows or session values, runs a flow with a JSON argument
 * object and then compares. One boolean is the normal answer, while two texts mean a refusal or an
 * error. The stored configuration (the config row) and the session configuration
 * (env.waiterConfig) are checked separately, because a run may change one and leave the other
 * alone.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "entities/hall.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/table.h"
#include "flows/authqrflow.h"
#include "flows/initflow.h"
#include "shared/networkutils.h"

#include "sessionflowsupport.h"

using namespace sessionflowtest;

namespace {

// Key of the config row that holds the waiter configuration. It has to equal the key the flows
// write: with a different one, the checks that expect no such row would pass without proving
// anything.
const QString kWaiterConfig = QStringLiteral("waiter-config");

// Converts the answer value by value, so a refusal can be compared as a list of its lines and a
// failed flag check can print what really came back. An empty answer gives an empty list.
QStringList resultTexts(const FlowResult &result)
{
    QStringList texts;
    for (const QJSValue &v : result)
        texts << v.toString();
    return texts;
}

// The size is tested first, so at(0) is not reached for an empty answer. isBool() keeps out values
// such as 0 or a text that toBool() would convert. A two-text error therefore gives false
// whichever value is asked for.
bool isFlag(const FlowResult &result, bool value)
{
    return result.size() == 1 && result.at(0).isBool() && result.at(0).toBool() == value;
}

// The demonstration rows per table.
const QList<QPair<QString, int>> &demoCounts()
{
    // Static, so the returned reference stays valid after the call. The list serves both outcomes:
    // after a load the tables hold these counts, 11 rows in total, and after a refusal they hold
    // 0, or 1 in the table that was seeded.
    static const QList<QPair<QString, int>> counts = {
        {QStringLiteral("user_general"), 1}, {QStringLiteral("hall"), 1},  {QStringLiteral("table"), 2},
        {QStringLiteral("menu_category"), 1}, {QStringLiteral("menu"), 3}, {QStringLiteral("payment_type"), 2},
        {QStringLiteral("shift"), 1},
    };
    return counts;
}

// An IPv4 address in no subnet of this machine's interfaces (documentation
// ranges); empty when every candidate is local here.
QString unreachableAddress()
{
    for (const QString &candidate : {QStringLiteral("192.0.2.77"), QStringLiteral("198.51.100.77"),
                                     QStringLiteral("203.0.113.77")}) {
        if (NetworkUtils::resolveReachableAddress({candidate}).isEmpty())
            return candidate;
    }
    // The empty string is the signal for pairUnreachable() to skip.
    return QString();
}

} // namespace

// Qt Test calls a _data slot before its partner and runs init() and cleanup() around every data
// row, so no row sees the rig or the captured log of the row before.
class TstWaiterFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void initUserByPin();
    void initUserByPinWithoutStoredConfig();
    void initUserWrongPin();
    void initUserRemembered_data();
    void initUserRemembered();
    void initUserConfigWriteFails();

    void pairWithLoopbackHost();
    void pairAgainKeepsStoredHost();
    void pairWithoutUser();
    void pairUnreachable_data();
    void pairUnreachable();
    void pairConfigWriteFails();

    void demoDataOnEmptyDatabase();
    void demoDataTwice();
    void demoPinIsASetting();
    void demoDataRefusedOverRealRows_data();
    void demoDataRefusedOverRealRows();

private:
    // Declared before the rig, so that implicit destruction, which goes in reverse order, also
    // ends the rig first.
    std::unique_ptr<dbtest::LogCapture> m_log;
    std::unique_ptr<FlowRig> m_rig;
};

void TstWaiterFlows::initTestCase()
{
    // Qt derives settings and data locations from these two names, so they are set once, before
    // the first rig is built.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_waiterflows"));
}

void TstWaiterFlows::init()
{
    // The capture starts before the rig, so it is already in place while the rig is being
    // constructed.
    m_log = std::make_unique<dbtest::LogCapture>();
    m_rig = std::make_unique<FlowRig>();
    // A device that was never paired: no remembered user or host.
    m_rig->env.waiterConfig.set(WaiterConfig(NetworkInterfaceList{}));
}

void TstWaiterFlows::cleanup()
{
    // Reverse order of init(): the capture is still active while the rig is torn down. Qt Test
    // also calls cleanup() after a failed check, so the next test starts clean in that case too.
    m_rig.reset();
    m_log.reset();
}

// Signing in with a PIN while the stored configuration names somebody else: only the user id in
// the row may change.
void TstWaiterFlows::initUserByPin()
{
    QVERIFY(addUser(5, QStringLiteral("1234")));
    QVERIFY(addUser(6, QStringLiteral("5678"), QStringLiteral("Борис")));
    // Port 3100 differs from the default 3000 seen in the next test, so a row rebuilt from
    // defaults instead of being updated would fail the checks below.
    QVERIFY(exec(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, 1)"),
                 {kWaiterConfig, QStringLiteral(R"({"host_ip":"127.0.0.1","port":3100,"user_id":6})")}));
    // The newest general shift (closed) and user 5's personal shift in it.
    QVERIFY(addShift(QStringLiteral("g-old"), Shift::GENERAL_TYPE, 1, 100, 200));
    // Created at 300 against 100 for g-old, so this one has to win even though it is closed.
    QVERIFY(addShift(QStringLiteral("g-new"), Shift::GENERAL_TYPE, 2, 300, 400));
    QVERIFY(addShift(QStringLiteral("p-5"), Shift::PERSONAL_TYPE, 3, 310, 0, QStringLiteral("g-new"), 5));
    // A decoy: same user, but inside the older general shift. It must not be picked, because the
    // personal shift has to belong to the general shift that was chosen.
    QVERIFY(addShift(QStringLiteral("p-5-old"), Shift::PERSONAL_TYPE, 2, 110, 0, QStringLiteral("g-old"), 5));

    // A false flag is the answer for a completed sign-in; initUserWrongPin() shows that an unknown
    // PIN answers true.
    const FlowResult result = m_rig->run<InitUserFlow>(QJsonObject{{"code", "1234"}});
    QVERIFY2(isFlag(result, false), qPrintable(resultTexts(result).join('|')));

    const QJsonObject stored = configObject(kWaiterConfig);
    QCOMPARE(stored.value("user_id").toInt(), 5);
    QCOMPARE(stored.value("host_ip").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(stored.value("port").toInt(), 3100);
    QCOMPARE(m_rig->env.user.value().id, 5);
    QCOMPARE(m_rig->env.generalShift.value().uuid, QStringLiteral("g-new"));
    QCOMPARE(m_rig->env.personalShift.value().uuid, QStringLiteral("p-5"));
    // The session's configuration waits for the next load.
    QCOMPARE(m_rig->env.waiterConfig.value().user_id, 0);
}

void TstWaiterFlows::initUserByPinWithoutStoredConfig()
{
    QVERIFY(addUser(5, QStringLiteral("1234")));
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 1, 100));
    // The held shift exists only in the session and its time, 50, is older than that of the stored
    // g-1, 100. Finding g-held afterwards shows that a shift already in the session takes
    // precedence over a lookup.
    Shift held;
    held.uuid = QStringLiteral("g-held");
    held.created_at = 50;
    m_rig->env.generalShift.set(held);

    const FlowResult result = m_rig->run<InitUserFlow>(QJsonObject{{"code", "1234"}});
    QVERIFY(isFlag(result, false));
    const QJsonObject stored = configObject(kWaiterConfig);
    // With no row to update, the new one carries an empty host list, an empty host, port 3000 and
    // the user who signed in. Comparing the whole object also rejects extra keys.
    QCOMPARE(stored, (QJsonObject{{"ip_hosts", QJsonArray()}, {"host_ip", ""}, {"port", 3000}, {"user_id", 5}}));
    // A held general shift stays; no personal shift of user 5 belongs to it.
    QCOMPARE(m_rig->env.generalShift.value().uuid, QStringLiteral("g-held"));
    QCOMPARE(m_rig->env.personalShift.value().uuid, QString());
}

// An unknown PIN must leave everything as it was: the signed-in user, the general shift and the
// config table.
void TstWaiterFlows::initUserWrongPin()
{
    QVERIFY(addUser(5, QStringLiteral("1234")));
    QVERIFY(addUser(7, QStringLiteral("7777")));
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 1, 100));
    // User 7 was only just inserted, so the model is reloaded and settled before byId() is asked
    // for it.
    QVERIFY(testsupport::waitForFinished(m_rig->env.userModel.update()));
    FlowRig::settle();
    // Somebody is signed in beforehand, so that the check for id 7 below can tell an untouched
    // session from one that was reset to the default user.
    m_rig->env.user.set(m_rig->env.userModel.byId(7));

    const FlowResult result = m_rig->run<InitUserFlow>(QJsonObject{{"code", "0000"}});
    QVERIFY(isFlag(result, true));
    QCOMPARE(count(QStringLiteral("config"), QStringLiteral("key = ?"), {kWaiterConfig}), 0);
    QCOMPARE(m_rig->env.user.value().id, 7);
    QCOMPARE(m_rig->env.generalShift.value().uuid, QString());
    // A wrong PIN is an ordinary answer and not a failure, so it writes no record under the flow's
    // tag.
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[FLOW][INIT]")).isEmpty());
}

// The personal shift follows the user who ends up signed in, not the remembered id: for the
// remembered id 42 the expected user is 0 and the shift is p-0.
void TstWaiterFlows::initUserRemembered_data()
{
    QTest::addColumn<int>("rememberedId");
    QTest::addColumn<int>("currentId");
    QTest::addColumn<QString>("personalShift");

    QTest::newRow("remembered user") << 5 << 5 << "p-5";
    // An unknown user id logs the default user in, with user id 0's shift.
    QTest::newRow("unknown user") << 42 << 0 << "p-0";
    QTest::newRow("no remembered user") << 0 << 0 << "p-0";
}

// Without a code argument the flow signs in from the user id in the session configuration.
void TstWaiterFlows::initUserRemembered()
{
    QFETCH(int, rememberedId);
    QFETCH(int, currentId);
    QFETCH(QString, personalShift);
    QVERIFY(addUser(5, QStringLiteral("1234")));
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 1, 100));
    QVERIFY(addShift(QStringLiteral("p-5"), Shift::PERSONAL_TYPE, 1, 110, 0, QStringLiteral("g-1"), 5));
    QVERIFY(addShift(QStringLiteral("p-0"), Shift::PERSONAL_TYPE, 1, 120, 0, QStringLiteral("g-1"), 0));
    // The remembered id is placed in the session variable only. The count of 0 at the end shows
    // that signing in this way stores no config row.
    WaiterConfig remembered(NetworkInterfaceList{});
    remembered.host_ip = QStringLiteral("127.0.0.1");
    remembered.user_id = rememberedId;
    m_rig->env.waiterConfig.set(remembered);
    QVERIFY(testsupport::waitForFinished(m_rig->env.userModel.update()));
    FlowRig::settle();
    // User 5 is made current first, so the rows that expect id 0 prove that the flow replaces the
    // user and does not merely find none set.
    m_rig->env.user.set(m_rig->env.userModel.byId(5));

    const FlowResult result = m_rig->run<InitUserFlow>();
    QVERIFY(isFlag(result, false));
    QCOMPARE(m_rig->env.user.value().id, currentId);
    QCOMPARE(m_rig->env.generalShift.value().uuid, QStringLiteral("g-1"));
    QCOMPARE(m_rig->env.personalShift.value().uuid, personalShift);
    QCOMPARE(count(QStringLiteral("config"), QStringLiteral("key = ?"), {kWaiterConfig}), 0);
}

void TstWaiterFlows::initUserConfigWriteFails()
{
    QVERIFY(addUser(5, QStringLiteral("1234")));
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 1, 100));
    // Dropping the table makes the write fail with a genuine SQL error, while the PIN and the
    // shift remain valid.
    QVERIFY(exec(QStringLiteral("DROP TABLE config")));

    const FlowResult result = m_rig->run<InitUserFlow>(QJsonObject{{"code", "1234"}});
    QCOMPARE(result.size(), 2);
    QVERIFY(result.isError());
    // The session must not be half signed in: although user and shift could both be found, neither
    // may be published when the configuration could not be stored.
    QCOMPARE(m_rig->env.user.value().id, 0);
    QCOMPARE(m_rig->env.generalShift.value().uuid, QString());
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][INIT] status=error msg="));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].level, 3);
    QVERIFY(records[0].text.contains(QStringLiteral(" desc=\"")));
    // The PIN never reaches the log.
    QVERIFY(!records[0].text.contains(QStringLiteral("1234")));
}

void TstWaiterFlows::pairWithLoopbackHost()
{
    // Both spies are connected before the run, since a spy records only what is emitted after its
    // construction.
    QSignalSpy logged(&m_rig->point, &IPointService::logged);
    QSignalSpy configChanged(&m_rig->env.waiterConfig, &PrivateEnvVariable::changed);

    const FlowResult result =
        m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "127.0.0.1"}, {"port", 3000}, {"user_id", 5}});
    QVERIFY2(isFlag(result, false), qPrintable(resultTexts(result).join('|')));

    // The row holds just these three keys. There is no ip_hosts entry, in contrast to the row that
    // the PIN sign-in creates from nothing.
    QCOMPARE(configObject(kWaiterConfig), (QJsonObject{{"host_ip", "127.0.0.1"}, {"port", 3000}, {"user_id", 5}}));
    const WaiterConfig config = m_rig->env.waiterConfig.value();
    QCOMPARE(config.host_ip, QStringLiteral("127.0.0.1"));
    QCOMPARE(config.port, 3000);
    QCOMPARE(config.user_id, 5);
    QVERIFY(config.ip_hosts.isEmpty());
    // A successful pairing sets this lock; the refused pairings below check that it stays off.
    QVERIFY(m_rig->env.uuid.locked.load());
    // Signals still pending are let through before counting, and the exact count of 1 would also
    // expose a duplicate.
    FlowRig::settle();
    QCOMPARE(logged.size(), 1);
    QCOMPARE(configChanged.size(), 1);
}

void TstWaiterFlows::pairAgainKeepsStoredHost()
{
    QSignalSpy logged(&m_rig->point, &IPointService::logged);
    QVERIFY(isFlag(m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "127.0.0.1"}, {"port", 3000}, {"user_id", 5}}),
                   false));
    // The session now remembers user 5: another pairing changes the session
    // but not the stored row.
    QVERIFY(isFlag(m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "localhost"}, {"port", 3200}, {"user_id", 6}}),
                   false));
    QCOMPARE(configObject(kWaiterConfig), (QJsonObject{{"host_ip", "127.0.0.1"}, {"port", 3000}, {"user_id", 5}}));
    QCOMPARE(m_rig->env.waiterConfig.value().host_ip, QStringLiteral("localhost"));
    QCOMPARE(m_rig->env.waiterConfig.value().port, 3200);
    QCOMPARE(m_rig->env.waiterConfig.value().user_id, 6);
    FlowRig::settle();
    // The second pairing is announced as well, although it left the row alone.
    QCOMPARE(logged.size(), 2);
}

// A user id of 0 counts as no user, so the stored object has no user_id key at all. The port,
// missing from the arguments, is filled in as 3000.
void TstWaiterFlows::pairWithoutUser()
{
    const FlowResult result = m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "localhost"}, {"user_id", 0}});
    QVERIFY(isFlag(result, false));
    QCOMPARE(configObject(kWaiterConfig), (QJsonObject{{"host_ip", "localhost"}, {"port", 3000}}));
    QCOMPARE(m_rig->env.waiterConfig.value().user_id, 0);
}

void TstWaiterFlows::pairUnreachable_data()
{
    QTest::addColumn<QJsonObject>("args");
    // May be empty here. The rows are still built with it, and pairUnreachable() skips before
    // running the flow on them.
    const QString address = unreachableAddress();
    QTest::newRow("address outside every subnet") << QJsonObject{{"host_ip", address}, {"user_id", 5}};
    QTest::newRow("no address") << QJsonObject{{"user_id", 5}};
    // Offers the address through the candidate list instead of host_ip, so both ways of naming a
    // host are refused alike.
    QTest::newRow("candidates outside every subnet")
        << QJsonObject{{"ip_hosts", QJsonArray{address}}, {"user_id", 5}};
    // Only the exact word selects the demonstration data.
    QTest::newRow("Demodata is an address") << QJsonObject{{"host_ip", "Demodata"}};
}

void TstWaiterFlows::pairUnreachable()
{
    QFETCH(QJsonObject, args);
    // The skip covers the whole data table, including the rows that do not use the address.
    if (unreachableAddress().isEmpty())
        QSKIP("every documentation address is local on this machine");
    QSignalSpy logged(&m_rig->point, &IPointService::logged);
    const WaiterConfig before = m_rig->env.waiterConfig.value();

    const FlowResult result = m_rig->run<AuthQRFlow>(args);
    QCOMPARE(resultTexts(result), (QStringList{QStringLiteral("Не удалось подключиться к серверу."),
                                               QStringLiteral("Проверте настройки сети!")}));
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][AUTHQR]"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].text, QStringLiteral("[FLOW][AUTHQR] status=error reason=no-available-servers"));
    QCOMPARE(records[0].level, 3);
    QCOMPARE(count(QStringLiteral("config"), QStringLiteral("key = ?"), {kWaiterConfig}), 0);
    // Comparing the JSON forms covers the fields that toJSON() exports in a single check.
    QCOMPARE(m_rig->env.waiterConfig.value().toJSON(), before.toJSON());
    QVERIFY(!m_rig->env.uuid.locked.load());
    // Matters most for the "Demodata" row: being refused as an address, it must not have loaded
    // the demonstration user on the way.
    QCOMPARE(count(QStringLiteral("user_general")), 0);
    FlowRig::settle();
    QCOMPARE(logged.size(), 0);
}

void TstWaiterFlows::pairConfigWriteFails()
{
    QSignalSpy logged(&m_rig->point, &IPointService::logged);
    QVERIFY(exec(QStringLiteral("DROP TABLE config")));
    // The host is reachable, so the run gets past the address check and fails only when it stores
    // the configuration.
    const FlowResult result = m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "127.0.0.1"}, {"user_id", 5}});
    QCOMPARE(result.size(), 2);
    // The first text is the same as for an unreachable host. The cases differ in the second text
    // and in the log, which has msg= here and reason= there.
    QCOMPARE(result.errorMessage(), QStringLiteral("Не удалось подключиться к серверу."));
    QVERIFY(!result.errorDescription().isEmpty());
    const QList<dbtest::LogRecord> records =
        dbtest::LogCapture::matching(QStringLiteral("[FLOW][AUTHQR] status=error msg="));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].level, 3);
    // The session must not take over user 5 when the row could not be written.
    QCOMPARE(m_rig->env.waiterConfig.value().user_id, 0);
    FlowRig::settle();
    QCOMPARE(logged.size(), 0);
}

void TstWaiterFlows::demoDataOnEmptyDatabase()
{
    QSignalSpy logged(&m_rig->point, &IPointService::logged);
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);

    // Blanks around the word are ignored, whereas its case counts: pairUnreachable_data() expects
    // "Demodata" to be treated as an address.
    const FlowResult result = m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "  demodata "}});
    QVERIFY2(isFlag(result, false), qPrintable(resultTexts(result).join('|')));

    for (const auto &table : demoCounts())
        QCOMPARE(count(table.first), table.second);
    // Taking the first row relies on the counts just checked, which require exactly one user.
    const QList<QSqlRecord> user = rows(QStringLiteral("SELECT * FROM user_general"));
    QCOMPARE(user[0].value("id").toInt(), 1);
    QCOMPARE(user[0].value("firstname").toString(), QStringLiteral("Demo"));
    QCOMPARE(user[0].value("pin").toString(), QStringLiteral("4826"));
    QCOMPARE(user[0].value("role_description").toString(), QStringLiteral("Официант"));
    QCOMPARE(rows(QStringLiteral("SELECT name FROM `table` WHERE id = 2"))[0].value(0).toString(),
             QStringLiteral("Стол 2"));
    QCOMPARE(rows(QStringLiteral("SELECT price FROM menu WHERE id = 3"))[0].value(0).toLongLong(), 15000);
    QCOMPARE(rows(QStringLiteral("SELECT sort_position FROM menu_category"))[0].value(0).toString(),
             QStringLiteral("1"));
    const Shift shift = storedShift(QStringLiteral("demo-shift-uuid-1"));
    QCOMPARE(shift.type, Shift::GENERAL_TYPE);
    QVERIFY(shift.isOpened());
    // Written directly: nothing queued.
    QCOMPARE(count(QStringLiteral("sync")), 0);

    const WaiterConfig config = m_rig->env.waiterConfig.value();
    QCOMPARE(config.host_ip, QStringLiteral("demodata"));
    QCOMPARE(config.port, 3000);
    QCOMPARE(config.user_id, 1);
    // Here the host list is filled with this machine's own addresses, while an ordinary pairing
    // leaves it empty.
    QCOMPARE(config.ip_hosts, NetworkUtils::getAllLocalAddresses());
    QVERIFY(m_rig->env.uuid.locked.load());
    // The demonstration configuration lives in the session only; no row is stored for it.
    QCOMPARE(count(QStringLiteral("config"), QStringLiteral("key = ?"), {kWaiterConfig}), 0);

    FlowRig::settle();
    QCOMPARE(tables.size(), 1);
    // One signal has to carry the whole set, so a signal per table would fail the size check.
    // Orders are named although no order rows are loaded, and users, menu and payment types are
    // not named although theirs are.
    QCOMPARE(tables[0].value(0).value<TableSet>(), (TableSet{Shift::staticTableName, Order::staticTableName,
                                                             Hall::staticTableName, Table::staticTableName}));
    QCOMPARE(logged.size(), 1);
}

void TstWaiterFlows::demoDataTwice()
{
    QSignalSpy logged(&m_rig->point, &IPointService::logged);
    QVERIFY(isFlag(m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "demodata"}}), false));
    FlowRig::settle();
    // Created after the first load, so it counts changes made by the second one only.
    QSignalSpy configChanged(&m_rig->env.waiterConfig, &PrivateEnvVariable::changed);

    QVERIFY(isFlag(m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "demodata"}}), false));
    for (const auto &table : demoCounts())
        QCOMPARE(count(table.first), table.second);
    FlowRig::settle();
    // Loading again adds no rows and reports no configuration change, yet the pairing itself is
    // announced a second time.
    QCOMPARE(configChanged.size(), 0);
    QCOMPARE(logged.size(), 2);
}

void TstWaiterFlows::demoPinIsASetting()
{
    // The PIN of the demonstration user comes from this row when it exists. A config row does not
    // count as real data, so the load is still accepted.
    QVERIFY(exec(QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES ('demo-pin', '9051', 1)")));
    QVERIFY(isFlag(m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "demodata"}}), false));
    QCOMPARE(rows(QStringLiteral("SELECT pin FROM user_general"))[0].value(0).toString(), QStringLiteral("9051"));
    // The demonstration user is recognised with its new PIN on a later run.
    QVERIFY(isFlag(m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "demodata"}}), false));
}

// The statement of a data row inserts one record, and the second column names the table it lands
// in.
void TstWaiterFlows::demoDataRefusedOverRealRows_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("table");

    QTest::newRow("another user") << "INSERT INTO user_general (id, firstname, lastname, pin, is_active, created_at, "
                                     "updated_at) VALUES (7, 'Анна', 'Петрова', '1111', 1, 5, 5)"
                                  << "user_general";
    // The demonstration user also has id 1, so an id alone must not be enough to take a stored
    // user for the demonstration one.
    QTest::newRow("a real user with id 1")
        << "INSERT INTO user_general (id, firstname, lastname, pin, is_active, created_at, updated_at) "
           "VALUES (1, 'Иван', 'Иванов', '0001', 1, 5, 5)"
        << "user_general";
    QTest::newRow("a real hall") << "INSERT INTO hall (id, uuid, name, created_at, updated_at) "
                                    "VALUES (1, 'hall-real', 'Зал', 5, 5)"
                                 << "hall";
    QTest::newRow("a real menu position") << "INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, "
                                             "is_active, is_free_price, sort_position, created_at, updated_at) "
                                             "VALUES (2, 'm-real', 1, 'Суп', 20000, 0, 1, 0, 1, 5, 5)"
                                          << "menu";
    QTest::newRow("a real shift") << "INSERT INTO shift (uuid, type, number, user_id, created_at, updated_at) "
                                     "VALUES ('s-real', 'general', 4, 3, 5, 5)"
                                  << "shift";
    QTest::newRow("a payment type") << "INSERT INTO payment_type (id, type, name, is_fiscal, is_active, icon, "
                                       "created_at, updated_at) VALUES (3, 'bonus', 'Бонусы', 0, 1, 'b', 5, 5)"
                                    << "payment_type";
}

void TstWaiterFlows::demoDataRefusedOverRealRows()
{
    QFETCH(QString, statement);
    QFETCH(QString, table);
    // The row goes in through plain SQL, before the flow looks at the database.
    QVERIFY(exec(statement));
    QSignalSpy logged(&m_rig->point, &IPointService::logged);
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);
    const WaiterConfig before = m_rig->env.waiterConfig.value();

    const FlowResult result = m_rig->run<AuthQRFlow>(QJsonObject{{"host_ip", "demodata"}});
    QCOMPARE(resultTexts(result), (QStringList{QStringLiteral("Невозможно загрузить демонстрационные данные"),
                                               QStringLiteral("База данных не пуста")}));
    // With the hall row, for example, hall must hold 1 and the other tables 0. A refusal therefore
    // may not leave a partly loaded set behind.
    for (const auto &demo : demoCounts())
        QCOMPARE(count(demo.first), demo.first == table ? 1 : 0);
    QCOMPARE(m_rig->env.waiterConfig.value().toJSON(), before.toJSON());
    QVERIFY(!m_rig->env.uuid.locked.load());
    FlowRig::settle();
    QCOMPARE(logged.size(), 0);
    QCOMPARE(tables.size(), 0);
}

// Creates a QCoreApplication, so the tests need no display. The moc output is included because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstWaiterFlows)
#include "tst_waiterflows.moc"

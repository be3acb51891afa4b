/*
 * Runs the flows that open and close general and personal shifts against a database built for each
 * test, then compares the places where a change must show. A test seeds shift rows, logs user 1 in
 * so that the models load those rows, sets the session's shifts in the environment and runs a flow
 * with JSON arguments. It then checks the flow's result, the stored rows, the queued sync rows,
 * the session's shifts, the shift list and, in some tests, the announced tables. Refusals and
 * failed writes must leave these as they were and log one error. Seeding has to come before login,
 * and signal spies are created after it.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"
#include "flows/authqrflow.h"
#include "flows/createclientflow.h"
#include "flows/initflow.h"
#include "flows/shift/closegeneralshiftflow.h"
#include "flows/shift/closepersonalshiftflow.h"
#include "flows/shift/opengeneralshiftflow.h"
#include "flows/shift/openpersonalshiftflow.h"

#include "sessionflowsupport.h"

using namespace sessionflowtest;

namespace {

// Malformed text gives an empty object, which a flow sees as a call without arguments, so the
// literals passed here must be valid JSON objects.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Turns a result into plain strings so that a refusal can be compared in one step as the pair of
// message and description, and so that a failed check can print what the flow returned.
QStringList resultTexts(const FlowResult &result)
{
    QStringList texts;
    for (const QJSValue &v : result)
        texts << v.toString();
    return texts;
}

// The success answer of three flows: opening a general shift, closing it, and opening a personal
// shift. The isBool test matters because an empty text also converts to false. Closing a personal
// shift answers with an empty result instead, so this check does not fit it.
bool isFalseOnly(const FlowResult &result)
{
    return result.size() == 1 && result.at(0).isBool() && !result.at(0).toBool();
}

// Reads the first argument of one recorded signal. If there is no argument, value(0) gives an
// invalid QVariant and the result is a default TableSet, not an out-of-range access.
TableSet tableSet(const QList<QVariant> &arguments)
{
    return arguments.value(0).value<TableSet>();
}

// Looks for one emission whose set equals the given tables exactly. Two separate emissions with
// one table each do not satisfy a check for both, and neither does a larger set.
bool announced(const QSignalSpy &spy, const TableSet &tables)
{
    for (const QList<QVariant> &call : spy) {
        if (tableSet(call) == tables)
            return true;
    }
    return false;
}

// The looser counterpart of announced: a table counts even when it is named together with others.
// This makes it the right check for proving that a table was not announced at all.
bool anyAnnouncementNames(const QSignalSpy &spy, const QString &table)
{
    for (const QList<QVariant> &call : spy) {
        if (tableSet(call).contains(table))
            return true;
    }
    return false;
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the slot
// without that suffix, and init and cleanup surround each row, not just each function. Rows
// therefore never share a database or a session.
class TstShiftFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void registeredCommands();

    void openShiftWritesShiftAmountsAndOutbox();
    void openShiftNumber_data();
    void openShiftNumber();
    void openShiftRefused_data();
    void openShiftRefused();
    void openShiftRollsBackWhole_data();
    void openShiftRollsBackWhole();

    void closeShiftClosesGeneralAndOpenPersonalShifts();
    void closeShiftRefused_data();
    void closeShiftRefused();
    void closeShiftRollsBackWhole();
    void cashSumsTakeSixtyFourBits();

    void openPersonalShiftNumber_data();
    void openPersonalShiftNumber();
    void openPersonalShiftRefused_data();
    void openPersonalShiftRefused();
    void openPersonalShiftKeepsLateDates();
    void openPersonalShiftRollsBackWhole();

    void closePersonalShiftOfSession();
    void closePersonalShiftOfAnotherUser();
    void closePersonalShiftRefused_data();
    void closePersonalShiftRefused();
    void closingInTheSecondOfOpeningReachesTheSession();

private:
    // Loads the user and shift lists and logs user 1 in by PIN.
    void login();
    void loadShifts();

    // Declared before the rig so that, if members are destroyed without cleanup, the rig still
    // goes first and the log capture outlives it.
    std::unique_ptr<dbtest::LogCapture> m_log;
    std::unique_ptr<FlowRig> m_rig;
};

// Qt derives its default settings and data locations from these names, so they are set once,
// before init builds the first rig.
void TstShiftFlows::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_shiftflows"));
}

// Builds the state that each test row starts from: two users, no shifts. User 2 exists so that
// tests can tell shifts of the logged-in user from shifts of somebody else.
void TstShiftFlows::init()
{
    // The capture is created before the rig and dropped after it, so messages logged while the rig
    // is built or torn down are captured as well.
    m_log = std::make_unique<dbtest::LogCapture>();
    m_rig = std::make_unique<FlowRig>();
    QVERIFY(addUser(1, QStringLiteral("1111")));
    QVERIFY(addUser(2, QStringLiteral("2222"), QStringLiteral("Борис")));
}

void TstShiftFlows::cleanup()
{
    m_rig.reset();
    m_log.reset();
}

// Shifts have to be added to the database before this call, since the shift list is read here and
// tests later look shifts up in it. It sets only the user; a test that needs an open general or
// personal shift in the session puts it there itself or runs the opening flow.
void TstShiftFlows::login()
{
    QVERIFY(testsupport::waitForFinished(m_rig->env.userModel.update()));
    FlowRig::settle();
    const User user = m_rig->env.userModel.byPinCode(QStringLiteral("1111"));
    // Stops here if the PIN lookup did not find the seeded user, so that the session is not given
    // some other user value.
    QCOMPARE(user.id, 1);
    m_rig->env.user.set(user);
    loadShifts();
}

void TstShiftFlows::loadShifts()
{
    QVERIFY(testsupport::waitForFinished(m_rig->env.shiftModel.update()));
    FlowRig::settle();
}

// Checks that each command name leads to the right class. The flow is created through the factory
// and tested with dynamic_cast, so a name registered for the wrong class fails, and so does a null
// flow, because the cast of null is null and converts to false.
void TstShiftFlows::registeredCommands()
{
    const QStringList names = FlowFactory::registeredNames();
    const QList<QPair<QString, std::function<bool(IFlow *)>>> commands = {
        {OpenGeneralShiftFlow::commandName(), [](IFlow *f) { return dynamic_cast<OpenGeneralShiftFlow *>(f); }},
        {CloseGeneralShiftFlow::commandName(), [](IFlow *f) { return dynamic_cast<CloseGeneralShiftFlow *>(f); }},
        {OpenPersonalShiftFlow::commandName(), [](IFlow *f) { return dynamic_cast<OpenPersonalShiftFlow *>(f); }},
        {ClosePersonalShiftFlow::commandName(), [](IFlow *f) { return dynamic_cast<ClosePersonalShiftFlow *>(f); }},
        {CreateClientFlow::commandName(), [](IFlow *f) { return dynamic_cast<CreateClientFlow *>(f); }},
        {InitUserFlow::commandName(), [](IFlow *f) { return dynamic_cast<InitUserFlow *>(f); }},
        {AuthQRFlow::commandName(), [](IFlow *f) { return dynamic_cast<AuthQRFlow *>(f); }},
    };
    for (const auto &command : commands) {
        QVERIFY2(names.contains(command.first), qPrintable(command.first));
        // The factory returns a raw pointer that the caller owns, so each flow is freed at the end
        // of its round. It is created with no arguments and is not run.
        std::unique_ptr<IFlow> flow(FlowFactory::create(command.first, &m_rig->env, m_rig->services, {}));
        QVERIFY2(command.second(flow.get()), qPrintable(command.first));
        const FlowCommand *entry = FlowCommands::find(command.first);
        QVERIFY(entry);
    }
    // The waiter-device session commands never run for another terminal;
    // the shift and client commands may.
    QVERIFY(!FlowCommands::peerMayRun(InitUserFlow::commandName()));
    QVERIFY(!FlowCommands::peerMayRun(AuthQRFlow::commandName()));
    QVERIFY(FlowCommands::peerMayRun(OpenGeneralShiftFlow::commandName()));
    QVERIFY(FlowCommands::peerMayRun(CreateClientFlow::commandName()));
}

// Follows one successful opening through each place it touches. The seeded general shift is closed
// and numbered 41, so it neither blocks the opening nor leaves the number in doubt: the new one
// gets 41 + 1 = 42.
void TstShiftFlows::openShiftWritesShiftAmountsAndOutbox()
{
    QVERIFY(addShift(QStringLiteral("g-41"), Shift::GENERAL_TYPE, 41, 1000, 2000));
    login();
    // A leftover personal shift in the session. Opening a general shift must clear it, because a
    // personal shift belongs to the general shift it was opened under.
    Shift oldPersonal;
    oldPersonal.uuid = QStringLiteral("p-old");
    oldPersonal.created_at = 5;
    m_rig->env.personalShift.set(oldPersonal);
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);

    // The amount rows are stamped by the clock, not by open_date, so their created_at can only be
    // checked against a range taken around the run.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const FlowResult result = m_rig->run<OpenGeneralShiftFlow>(object(R"({
        "uuid": "g-new", "open_date": 1700000000, "comment": "Утро",
        "cash_balance_json": [ {"amount": 150000, "legal_entity_id": 1},
                               {"amount": 12.5, "legal_entity_id": 3}, 42, "cash" ] })"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(isFalseOnly(result), qPrintable(resultTexts(result).join('|')));

    // Both created_at and updated_at of the new shift come from open_date, and the user comes from
    // the session because no user_id is given. The amount is 150000 alone: the entry of 12.5 is
    // not a whole number and adds nothing.
    const Shift shift = storedShift(QStringLiteral("g-new"));
    QCOMPARE(shift.type, Shift::GENERAL_TYPE);
    QCOMPARE(shift.number, 42);
    QCOMPARE(shift.user_id, 1);
    QCOMPARE(shift.created_by, 1);
    QCOMPARE(shift.created_at, 1700000000);
    QCOMPARE(shift.updated_at, 1700000000);
    QCOMPARE(shift.closed_at, 0);
    QCOMPARE(shift.created_amount, 150000);
    QCOMPARE(shift.created_comment, QStringLiteral("Утро"));
    QCOMPARE(shift.parent_uuid, QString());
    QVERIFY(!shift.is_fiscal);

    // Four entries give two rows. The number 42 and the text "cash" are not objects and are
    // skipped, while the entry with 12.5 keeps its row with an amount of 0. Ordering by rowid
    // gives insertion order, which the outbox check below relies on.
    const QList<QSqlRecord> amounts =
        rows(QStringLiteral("SELECT * FROM shift_amount ORDER BY rowid"));
    QCOMPARE(amounts.size(), 2);
    QCOMPARE(amounts[0].value("legal_entity_id").toInt(), 1);
    QCOMPARE(amounts[0].value("amount").toLongLong(), 150000);
    QCOMPARE(amounts[1].value("legal_entity_id").toInt(), 3);
    QCOMPARE(amounts[1].value("amount").toLongLong(), 0);
    for (const QSqlRecord &amount : amounts) {
        QCOMPARE(amount.value("type").toString(), ShiftAmount::TYPE_CREATED);
        QCOMPARE(amount.value("shift_uuid").toString(), QStringLiteral("g-new"));
        QVERIFY(amount.value("created_at").toLongLong() >= before);
        QVERIFY(amount.value("created_at").toLongLong() <= after);
    }

    // One outbox row for the shift, then one for each amount row in the order of insertion. The
    // shift has to come first, since the amounts refer to it by shift_uuid.
    const QList<Sync> queued = outbox();
    QCOMPARE(queued.size(), 3);
    QCOMPARE(queued[0].name, Shift::staticTableName);
    QCOMPARE(queued[0].entity_uuid, QStringLiteral("g-new"));
    const QJsonObject body = queued[0].body;
    // The body of an opening carries these keys even where the value is unset, such as parent_uuid
    // and closed_at, but it leaves out closed_amount, which belongs to closing.
    for (const char *key : {"parent_uuid", "type", "number", "user_id", "created_by", "is_fiscal", "created_at",
                            "updated_at", "closed_at", "created_amount", "created_comment", "uuid"})
        QVERIFY2(body.contains(QLatin1String(key)), key);
    QVERIFY(!body.contains(QStringLiteral("closed_amount")));
    QCOMPARE(body.value("number").toInt(), 42);
    QCOMPARE(body.value("created_amount").toInteger(), 150000);
    QCOMPARE(queued[0].updated_by, 1);
    // Entry i of the outbox pairs with amount row i - 1, because entry 0 is the shift itself.
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(queued[i].name, ShiftAmount::staticTableName);
        QCOMPARE(queued[i].entity_uuid, amounts[i - 1].value("uuid").toString());
        QCOMPARE(queued[i].body.value("shift_uuid").toString(), QStringLiteral("g-new"));
        QCOMPARE(queued[i].body.value("type").toString(), ShiftAmount::TYPE_CREATED);
    }

    // The session and the shift list must show the new shift as soon as the run returns, before
    // settle is called. The announcement is only looked for after settle.
    QCOMPARE(m_rig->env.generalShift.value().uuid, QStringLiteral("g-new"));
    QVERIFY(m_rig->env.generalShift.value().isOpened());
    QCOMPARE(m_rig->env.personalShift.value().uuid, QString());
    QCOMPARE(m_rig->env.shiftModel.byUuid(QStringLiteral("g-new")).number, 42);
    FlowRig::settle();
    QVERIFY(announced(tables, TableSet{Shift::staticTableName, ShiftAmount::staticTableName}));

    // The session's general shift is open now: a second opening is refused
    // and writes nothing.
    const FlowResult again = m_rig->run<OpenGeneralShiftFlow>(object(R"({"cash_balance_json": [{"amount": 1}]})"));
    QCOMPARE(resultTexts(again),
             (QStringList{QStringLiteral("Невозможно открыть смену!"), QStringLiteral("Общая смена уже открыта")}));
    // The counts are those from before the second attempt: g-41 and g-new, two amount rows, three
    // outbox rows.
    QCOMPARE(count(QStringLiteral("shift")), 2);
    QCOMPARE(count(QStringLiteral("shift_amount")), 2);
    QCOMPARE(count(QStringLiteral("sync")), 3);
}

// Covers where a general shift's number comes from: 1 when there is none before, the newest one
// plus one, or the number argument. The argument wins over the count, may repeat a number already
// in use and may be given as text.
void TstShiftFlows::openShiftNumber_data()
{
    QTest::addColumn<bool>("seedShifts");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<int>("number");

    QTest::newRow("first shift") << false << QJsonObject() << 1;
    // The newest general shift by created_at is numbered 41, an older one 50.
    QTest::newRow("newest plus one") << true << QJsonObject() << 42;
    QTest::newRow("number argument, taken twice") << true << object(R"({"number": 41})") << 41;
    QTest::newRow("number argument as text") << false << object(R"({"number": "7"})") << 7;
}

void TstShiftFlows::openShiftNumber()
{
    QFETCH(bool, seedShifts);
    QFETCH(QJsonObject, args);
    QFETCH(int, number);
    // The newest row is chosen by created_at, not by the highest number: g-41 was created at 200
    // and g-50 at 100, so the result is 42 and not 51. The personal shift p-9 is newer still and
    // numbered 90, but its type keeps it out of the count.
    if (seedShifts) {
        QVERIFY(addShift(QStringLiteral("g-50"), Shift::GENERAL_TYPE, 50, 100, 150));
        QVERIFY(addShift(QStringLiteral("g-41"), Shift::GENERAL_TYPE, 41, 200, 250));
        QVERIFY(addShift(QStringLiteral("p-9"), Shift::PERSONAL_TYPE, 90, 300, 0, QStringLiteral("g-41")));
    }
    login();
    const int shiftsBefore = count(QStringLiteral("shift"));

    const FlowResult result = m_rig->run<OpenGeneralShiftFlow>(args);
    QVERIFY2(isFalseOnly(result), qPrintable(resultTexts(result).join('|')));

    const Shift opened = m_rig->env.generalShift.value();
    // The row is found through the uuid in the session, because no uuid is passed and the flow has
    // to make one.
    QCOMPARE(storedShift(opened.uuid).number, number);
    QCOMPARE(count(QStringLiteral("shift")), shiftsBefore + 1);
    // Without cash balances: no amount rows, a zero amount, one outbox row.
    QCOMPARE(storedShift(opened.uuid).created_amount, 0);
    QCOMPARE(count(QStringLiteral("shift_amount")), 0);
    QCOMPARE(count(QStringLiteral("sync")), 1);
}

// The last two rows show that user_id, when present, is not replaced by the session's user: null
// and an unknown id are both refused, whereas leaving the key out uses the logged-in user.
void TstShiftFlows::openShiftRefused_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");

    QTest::newRow("not the main terminal")
        << false << QJsonObject() << "Невозможно открыть смену!" << "Открывать смену можно только на главном терминале";
    QTest::newRow("user null") << true << object(R"({"user_id": null})") << "Пользователь не найден!" << "";
    QTest::newRow("unknown user") << true << object(R"({"user_id": 99})") << "Пользователь не найден!" << "";
}

void TstShiftFlows::openShiftRefused()
{
    QFETCH(bool, master);
    QFETCH(QJsonObject, args);
    QFETCH(QString, message);
    QFETCH(QString, description);
    login();
    // Tests that do not set this configuration open shifts successfully, so the rig starts out as
    // the main terminal. Only the refusal tests replace it.
    TermianlConfig terminal;
    terminal.is_master = master;
    m_rig->env.terminalConfig.set(terminal);
    // A valid cash entry is added to each row, so that a refusal coming after the writes had begun
    // would show up as stray amount or outbox rows.
    args.insert(QStringLiteral("cash_balance_json"), QJsonArray{QJsonObject{{"amount", 100}, {"legal_entity_id", 1}}});

    const FlowResult result = m_rig->run<OpenGeneralShiftFlow>(args);
    QCOMPARE(resultTexts(result), (QStringList{message, description}));
    QCOMPARE(count(QStringLiteral("shift")), 0);
    QCOMPARE(count(QStringLiteral("shift_amount")), 0);
    QCOMPARE(count(QStringLiteral("sync")), 0);
    QCOMPARE(m_rig->env.generalShift.value().uuid, QString());

    const QList<dbtest::LogRecord> records =
        dbtest::LogCapture::matching(QStringLiteral("[FLOW][OPENGENERALSHIFT] status=error"));
    // One refusal gives exactly one error record, and its text carries the same message and
    // description that the caller receives.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].text, QStringLiteral("[FLOW][OPENGENERALSHIFT] status=error msg=\"%1\" desc=\"%2\"")
                                  .arg(message, description));
    QCOMPARE(records[0].level, 2);
    QCOMPARE(records[0].function, QStringLiteral("operator()"));
}

void TstShiftFlows::openShiftRollsBackWhole_data()
{
    QTest::addColumn<QString>("brokenTable");
    QTest::newRow("amount rows fail") << "shift_amount";
    QTest::newRow("outbox fails") << "sync";
}

// A dropped table makes one of the later writes fail in a real way. The shift row, its amounts and
// the outbox rows must go in together or not at all.
void TstShiftFlows::openShiftRollsBackWhole()
{
    QFETCH(QString, brokenTable);
    login();
    // Dropped only after login, so that the user and the shift list load from a complete database.
    // The cash entry below is needed too: an opening without cash writes no amount rows and would
    // not notice that shift_amount is gone.
    QVERIFY(exec(QStringLiteral("DROP TABLE %1").arg(brokenTable)));

    const FlowResult result = m_rig->run<OpenGeneralShiftFlow>(
        object(R"({"uuid": "g-x", "cash_balance_json": [{"amount": 5000, "legal_entity_id": 1}]})"));
    QVERIFY(result.isError());
    QCOMPARE(result.size(), 2);

    // Neither the shift row nor its outbox row stays, the shift list shows
    // what is stored, and the session keeps its (absent) general shift.
    QCOMPARE(count(QStringLiteral("shift")), 0);
    // In the row that drops sync there is no such table left to count.
    if (brokenTable != QLatin1String("sync"))
        QCOMPARE(count(QStringLiteral("sync")), 0);
    QCOMPARE(m_rig->env.shiftModel.byUuid(QStringLiteral("g-x")).uuid, QString());
    QCOMPARE(m_rig->env.generalShift.value().uuid, QString());
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[FLOW][OPENGENERALSHIFT] status=error")).size(), 1);
}

// Closing a general shift also closes the personal shifts still open under it, whoever they belong
// to: p-1 of user 1 and p-2 of user 2 get the closing date 5000, while p-3, already closed at
// 1090, must stay untouched.
void TstShiftFlows::closeShiftClosesGeneralAndOpenPersonalShifts()
{
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 3, 1000));
    QVERIFY(addShift(QStringLiteral("p-1"), Shift::PERSONAL_TYPE, 1, 1100, 0, QStringLiteral("g-1"), 1, 1150));
    QVERIFY(addShift(QStringLiteral("p-2"), Shift::PERSONAL_TYPE, 4, 1200, 0, QStringLiteral("g-1"), 2, 1250));
    QVERIFY(addShift(QStringLiteral("p-3"), Shift::PERSONAL_TYPE, 3, 1050, 1090, QStringLiteral("g-1"), 2));
    login();
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    m_rig->env.personalShift.set(storedShift(QStringLiteral("p-1")));
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const FlowResult result = m_rig->run<CloseGeneralShiftFlow>(object(R"({
        "close_date": 5000, "comment": "Вечер",
        "cash_balance_json": [ {"amount": 250000, "legal_entity_id": 1}, "x" ] })"));
    QVERIFY2(isFalseOnly(result), qPrintable(resultTexts(result).join('|')));

    const Shift general = storedShift(QStringLiteral("g-1"));
    QCOMPARE(general.closed_at, 5000);
    // Closing is a change of the stored shifts: stamped by the terminal's
    // clock, after them, whatever the closing date.
    QVERIFY(general.updated_at >= before);
    // The text "x" in the cash list is skipped as it is when opening, so the sum is the single
    // amount of 250000 and one amount row is written.
    QCOMPARE(general.closed_amount, 250000);
    QCOMPARE(general.closed_comment, QStringLiteral("Вечер"));
    QCOMPARE(general.number, 3);
    QVERIFY(!general.is_fiscal);
    QCOMPARE(storedShift(QStringLiteral("p-1")).closed_at, 5000);
    QVERIFY(storedShift(QStringLiteral("p-1")).updated_at >= before);
    QCOMPARE(storedShift(QStringLiteral("p-2")).closed_at, 5000);
    QVERIFY(storedShift(QStringLiteral("p-2")).updated_at >= before);
    // The shift closed earlier keeps its seeded times. A changed updated_at here would mean that
    // the flow had rewritten a shift it had no reason to touch.
    QCOMPARE(storedShift(QStringLiteral("p-3")).closed_at, 1090);
    QCOMPARE(storedShift(QStringLiteral("p-3")).updated_at, 1050);

    const QList<QSqlRecord> amounts = rows(QStringLiteral("SELECT * FROM shift_amount"));
    QCOMPARE(amounts.size(), 1);
    QCOMPARE(amounts[0].value("type").toString(), ShiftAmount::TYPE_CLOSED);
    QCOMPARE(amounts[0].value("shift_uuid").toString(), QStringLiteral("g-1"));
    QCOMPARE(amounts[0].value("amount").toLongLong(), 250000);

    // The open personal shifts, then the general shift, then the amounts.
    const QList<Sync> queued = outbox();
    QCOMPARE(queued.size(), 4);
    // Compared as a set because the order of the two personal shifts among themselves is not
    // fixed, only that both come before the general shift.
    QCOMPARE((QSet<QString>{queued[0].entity_uuid, queued[1].entity_uuid}),
             (QSet<QString>{QStringLiteral("p-1"), QStringLiteral("p-2")}));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(queued[i].name, Shift::staticTableName);
        QCOMPARE(queued[i].body.value("closed_at").toInteger(), 5000);
        // Cash belongs to the general shift, so the body of a personal shift has no closed_amount.
        QVERIFY(!queued[i].body.contains(QStringLiteral("closed_amount")));
    }
    QCOMPARE(queued[2].entity_uuid, QStringLiteral("g-1"));
    QCOMPARE(queued[2].body.value("closed_amount").toInteger(), 250000);
    QCOMPARE(queued[2].body.value("closed_comment").toString(), QStringLiteral("Вечер"));
    QCOMPARE(queued[3].name, ShiftAmount::staticTableName);
    QCOMPARE(queued[3].entity_uuid, amounts[0].value("uuid").toString());

    // The session keeps both shifts after the close, now with their closing times. It is not
    // emptied, so a check for an open shift has to use isOpened and not the presence of a uuid.
    QVERIFY(!m_rig->env.generalShift.value().isOpened());
    QCOMPARE(m_rig->env.generalShift.value().closed_at, 5000);
    const Shift personal = m_rig->env.personalShift.value();
    QCOMPARE(personal.uuid, QStringLiteral("p-1"));
    QCOMPARE(personal.closed_at, 5000);
    // The session's copy carries the same updated_at as the stored row, so the two do not differ
    // in age afterwards.
    QCOMPARE(personal.updated_at, storedShift(QStringLiteral("p-1")).updated_at);
    QCOMPARE(m_rig->env.shiftModel.byUuid(QStringLiteral("g-1")).closed_at, 5000);

    FlowRig::settle();
    // The set announced is the amounts table alone, unlike an opening, which names shift and
    // amounts together. The second check covers each recorded emission, so the shift table may not
    // appear in a larger set either.
    QVERIFY(announced(tables, TableSet{ShiftAmount::staticTableName}));
    QVERIFY(!anyAnnouncementNames(tables, Shift::staticTableName));
}

void TstShiftFlows::closeShiftRefused_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<QString>("sessionShift");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");

    QTest::newRow("not the main terminal") << false << "g-1" << QJsonObject() << "Невозможно закрыть смену"
                                           << "Закрывать смену можно только на главном терминале";
    QTest::newRow("unknown user") << true << "g-1" << object(R"({"user_id": 99})") << "Пользователь не найден"
                                  << "";
    QTest::newRow("general shift not stored")
        << true << "ghost" << QJsonObject() << "Невозможно закрыть смену" << "Общая смена не найдена";
}

// Each refusal must leave both the table and the shift list open. Open shifts have NULL in
// closed_at and read back as 0, which is why the SQL counts test for NULL and the model checks
// compare with 0.
void TstShiftFlows::closeShiftRefused()
{
    QFETCH(bool, master);
    QFETCH(QString, sessionShift);
    QFETCH(QJsonObject, args);
    QFETCH(QString, message);
    QFETCH(QString, description);
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 3, 1000));
    QVERIFY(addShift(QStringLiteral("p-1"), Shift::PERSONAL_TYPE, 1, 1100, 0, QStringLiteral("g-1")));
    // Its parent is the unknown general shift "ghost". Since personal shifts are queued ahead of
    // the general one, this row would reveal a close that had started on them before finding that
    // the general shift is not stored.
    QVERIFY(addShift(QStringLiteral("p-g"), Shift::PERSONAL_TYPE, 2, 1100, 0, QStringLiteral("ghost")));
    login();
    TermianlConfig terminal;
    terminal.is_master = master;
    m_rig->env.terminalConfig.set(terminal);
    // Only the uuid is replaced, so with "ghost" the session holds a shift that looks open but has
    // no row in the database.
    Shift session = storedShift(QStringLiteral("g-1"));
    session.uuid = sessionShift;
    m_rig->env.generalShift.set(session);
    args.insert(QStringLiteral("cash_balance_json"), QJsonArray{QJsonObject{{"amount", 100}, {"legal_entity_id", 1}}});

    const FlowResult result = m_rig->run<CloseGeneralShiftFlow>(args);
    QCOMPARE(resultTexts(result), (QStringList{message, description}));
    QCOMPARE(count(QStringLiteral("shift"), QStringLiteral("closed_at IS NOT NULL")), 0);
    QCOMPARE(count(QStringLiteral("shift_amount")), 0);
    QCOMPARE(count(QStringLiteral("sync")), 0);
    QVERIFY(m_rig->env.generalShift.value().isOpened());
    QCOMPARE(m_rig->env.shiftModel.byUuid(QStringLiteral("p-g")).closed_at, 0);
    const QList<dbtest::LogRecord> records =
        dbtest::LogCapture::matching(QStringLiteral("[FLOW][CLOSEGENERALSHIFT] status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].level, 2);
}

// The amounts are queued last when closing, so their failure has to undo the closing of both
// shifts and their outbox rows. The shift list and the session must still show the shifts as open.
void TstShiftFlows::closeShiftRollsBackWhole()
{
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 3, 1000));
    QVERIFY(addShift(QStringLiteral("p-1"), Shift::PERSONAL_TYPE, 1, 1100, 0, QStringLiteral("g-1")));
    login();
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    QVERIFY(exec(QStringLiteral("DROP TABLE shift_amount")));

    const FlowResult result =
        m_rig->run<CloseGeneralShiftFlow>(object(R"({"cash_balance_json": [{"amount": 100}]})"));
    QVERIFY(result.isError());
    QCOMPARE(count(QStringLiteral("shift"), QStringLiteral("closed_at IS NOT NULL")), 0);
    QCOMPARE(count(QStringLiteral("sync")), 0);
    QCOMPARE(m_rig->env.shiftModel.byUuid(QStringLiteral("g-1")).closed_at, 0);
    QCOMPARE(m_rig->env.shiftModel.byUuid(QStringLiteral("p-1")).closed_at, 0);
    QVERIFY(m_rig->env.generalShift.value().isOpened());
}

// Each amount is 3000000000 and the sum is 6000000000, above the 2147483647 that a signed 32-bit
// integer can hold. The values are checked in the shift row, in the amount rows and in the outbox
// body, so a narrower type at one of these points would show.
void TstShiftFlows::cashSumsTakeSixtyFourBits()
{
    login();
    // Two amounts of 30 million roubles each: their sum passes 32 bits.
    const QJsonArray cash{QJsonObject{{"amount", 3000000000.0}, {"legal_entity_id", 1}},
                          QJsonObject{{"amount", 3000000000.0}, {"legal_entity_id", 2}}};
    QVERIFY(isFalseOnly(m_rig->run<OpenGeneralShiftFlow>(QJsonObject{{"uuid", "g-1"}, {"cash_balance_json", cash}})));
    QCOMPARE(storedShift(QStringLiteral("g-1")).created_amount, Q_INT64_C(6000000000));
    QVERIFY(isFalseOnly(m_rig->run<CloseGeneralShiftFlow>(QJsonObject{{"cash_balance_json", cash}})));
    QCOMPARE(storedShift(QStringLiteral("g-1")).closed_amount, Q_INT64_C(6000000000));
    // Two entries at opening and two at closing make four rows.
    QCOMPARE(count(QStringLiteral("shift_amount"), QStringLiteral("amount = 3000000000")), 4);
    QCOMPARE(outbox().at(0).body.value("created_amount").toInteger(), Q_INT64_C(6000000000));
}

// Personal shifts are counted for each user and go on across general shifts, so the first one
// under a new general shift need not be number 1. The number argument overrides the count.
void TstShiftFlows::openPersonalShiftNumber_data()
{
    QTest::addColumn<bool>("earlierShift");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<int>("number");

    QTest::newRow("seven to eight") << true << QJsonObject() << 8;
    QTest::newRow("first personal shift") << false << QJsonObject() << 1;
    QTest::newRow("number argument") << true << object(R"({"number": 20})") << 20;
}

void TstShiftFlows::openPersonalShiftNumber()
{
    QFETCH(bool, earlierShift);
    QFETCH(QJsonObject, args);
    QFETCH(int, number);
    QVERIFY(addShift(QStringLiteral("g-0"), Shift::GENERAL_TYPE, 1, 100, 200));
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 2, 1000));
    // With these rows the answer is 8: p-7 is user 1's latest at 130, ahead of p-6 at 110. Shift
    // p-b is later and numbered 30, but it belongs to user 2. Without them the user has no
    // personal shift and starts at 1.
    if (earlierShift) {
        // User 1's newest personal shift, of the previous general shift.
        QVERIFY(addShift(QStringLiteral("p-6"), Shift::PERSONAL_TYPE, 6, 110, 120, QStringLiteral("g-0")));
        QVERIFY(addShift(QStringLiteral("p-7"), Shift::PERSONAL_TYPE, 7, 130, 190, QStringLiteral("g-0")));
        // Another user's higher number does not count.
        QVERIFY(addShift(QStringLiteral("p-b"), Shift::PERSONAL_TYPE, 30, 140, 190, QStringLiteral("g-0"), 2));
    }
    login();
    // The flow takes the parent from the session's general shift, which is why the new row ends up
    // with g-1 in parent_uuid.
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);
    args.insert(QStringLiteral("open_date"), 1700000100);

    const FlowResult result = m_rig->run<OpenPersonalShiftFlow>(args);
    QVERIFY2(isFalseOnly(result), qPrintable(resultTexts(result).join('|')));

    const Shift personal = m_rig->env.personalShift.value();
    QVERIFY(personal.isOpened());
    const Shift stored = storedShift(personal.uuid);
    QCOMPARE(stored.number, number);
    QCOMPARE(stored.type, Shift::PERSONAL_TYPE);
    QCOMPARE(stored.parent_uuid, QStringLiteral("g-1"));
    QCOMPARE(stored.user_id, 1);
    QCOMPARE(stored.created_by, 1);
    QCOMPARE(stored.created_at, 1700000100);
    QCOMPARE(stored.updated_at, 1700000100);
    QCOMPARE(stored.closed_at, 0);

    const QList<Sync> queued = outbox();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued[0].entity_uuid, personal.uuid);
    QCOMPARE(queued[0].body.value("number").toInt(), number);
    QCOMPARE(queued[0].body.value("parent_uuid").toString(), QStringLiteral("g-1"));
    // Opening a personal shift involves no cash, so the single outbox row is the shift and its
    // body has no created_amount.
    QVERIFY(!queued[0].body.contains(QStringLiteral("created_amount")));
    QCOMPARE(m_rig->env.shiftModel.byUuid(personal.uuid).number, number);
    FlowRig::settle();
    QVERIFY(announced(tables, TableSet{Shift::staticTableName}));
}

void TstShiftFlows::openPersonalShiftRefused_data()
{
    QTest::addColumn<bool>("generalOpen");
    QTest::addColumn<bool>("personalOpen");
    QTest::addColumn<QString>("description");

    QTest::newRow("no general shift") << false << false << "Общая смена еще не открыта";
    QTest::newRow("personal shift already open") << true << true << "Личная смена уже открыта";
}

// In the first row g-1 is stored and open, yet the flow refuses because the session holds no
// general shift: the session decides, not the table.
void TstShiftFlows::openPersonalShiftRefused()
{
    QFETCH(bool, generalOpen);
    QFETCH(bool, personalOpen);
    QFETCH(QString, description);
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 2, 1000));
    login();
    if (generalOpen)
        m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    // The personal shift is opened by the flow itself, so the counts below are taken after this
    // run. It succeeds and logs no error, which leaves one error record for the refused attempt.
    if (personalOpen) {
        const FlowResult first = m_rig->run<OpenPersonalShiftFlow>();
        QVERIFY(isFalseOnly(first));
    }
    const int shifts = count(QStringLiteral("shift"));
    const int queued = count(QStringLiteral("sync"));
    const Shift personal = m_rig->env.personalShift.value();

    const FlowResult result = m_rig->run<OpenPersonalShiftFlow>();
    QCOMPARE(resultTexts(result), (QStringList{QStringLiteral("Невозможно открыть личную смену!"), description}));
    QCOMPARE(count(QStringLiteral("shift")), shifts);
    QCOMPARE(count(QStringLiteral("sync")), queued);
    QCOMPARE(m_rig->env.personalShift.value().uuid, personal.uuid);
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[FLOW][OPENPERSONALSHIFT] status=error")).size(), 1);
}

void TstShiftFlows::openPersonalShiftKeepsLateDates()
{
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 2, 1000));
    login();
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));

    // 2100-01-01: past the 32-bit range of seconds.
    const FlowResult result = m_rig->run<OpenPersonalShiftFlow>(object(R"({"open_date": 4102444800})"));
    QVERIFY(isFalseOnly(result));
    // 4102444800 is above 2147483647, so a signed 32-bit step on the way from the argument to the
    // row would change the value read back here.
    const Shift stored = storedShift(m_rig->env.personalShift.value().uuid);
    QCOMPARE(stored.created_at, Q_INT64_C(4102444800));
    QCOMPARE(stored.updated_at, Q_INT64_C(4102444800));
}

void TstShiftFlows::openPersonalShiftRollsBackWhole()
{
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 2, 1000));
    login();
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    QVERIFY(exec(QStringLiteral("DROP TABLE sync")));

    const FlowResult result = m_rig->run<OpenPersonalShiftFlow>(object(R"({"uuid": "p-x"})"));
    QVERIFY(result.isError());
    // The one row left is the seeded g-1. The new shift must vanish from the table, the shift list
    // and the session when its outbox row cannot be written.
    QCOMPARE(count(QStringLiteral("shift")), 1);
    QCOMPARE(m_rig->env.shiftModel.byUuid(QStringLiteral("p-x")).uuid, QString());
    QCOMPARE(m_rig->env.personalShift.value().uuid, QString());
}

// Without arguments the flow closes the session's own personal shift at the current time, so
// closed_at and updated_at come out equal.
void TstShiftFlows::closePersonalShiftOfSession()
{
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 2, 1000));
    QVERIFY(addShift(QStringLiteral("p-1"), Shift::PERSONAL_TYPE, 5, 1100, 0, QStringLiteral("g-1"), 1));
    login();
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    m_rig->env.personalShift.set(storedShift(QStringLiteral("p-1")));
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const FlowResult result = m_rig->run<ClosePersonalShiftFlow>();
    QVERIFY(result.isEmpty());

    const Shift stored = storedShift(QStringLiteral("p-1"));
    QVERIFY(stored.closed_at >= before);
    QCOMPARE(stored.updated_at, stored.closed_at);
    QCOMPARE(stored.number, 5);
    const Shift session = m_rig->env.personalShift.value();
    QCOMPARE(session.uuid, QStringLiteral("p-1"));
    QVERIFY(!session.isOpened());
    QCOMPARE(session.closed_at, stored.closed_at);

    const QList<Sync> queued = outbox();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued[0].entity_uuid, QStringLiteral("p-1"));
    QCOMPARE(queued[0].body.value("closed_at").toInteger(), stored.closed_at);
    // The body of a closing holds the change and not the whole shift: it has closed_at but no
    // number, although the stored row keeps its number 5.
    QVERIFY(!queued[0].body.contains(QStringLiteral("number")));
    FlowRig::settle();
    QVERIFY(announced(tables, TableSet{Shift::staticTableName}));
}

// A uuid argument picks the shift to close in place of the session's own. With close_date 6000 the
// stored closed_at is 6000, while updated_at still follows the clock.
void TstShiftFlows::closePersonalShiftOfAnotherUser()
{
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 2, 1000));
    QVERIFY(addShift(QStringLiteral("p-1"), Shift::PERSONAL_TYPE, 5, 1100, 0, QStringLiteral("g-1"), 1));
    QVERIFY(addShift(QStringLiteral("p-2"), Shift::PERSONAL_TYPE, 2, 1200, 0, QStringLiteral("g-1"), 2));
    login();
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    m_rig->env.personalShift.set(storedShift(QStringLiteral("p-1")));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const FlowResult result = m_rig->run<ClosePersonalShiftFlow>(object(R"({"uuid": "p-2", "close_date": 6000})"));
    QVERIFY(result.isEmpty());
    QCOMPARE(storedShift(QStringLiteral("p-2")).closed_at, 6000);
    QVERIFY(storedShift(QStringLiteral("p-2")).updated_at >= before);
    // The session keeps its own, still open, personal shift.
    QCOMPARE(m_rig->env.personalShift.value().uuid, QStringLiteral("p-1"));
    QVERIFY(m_rig->env.personalShift.value().isOpened());
    QCOMPARE(storedShift(QStringLiteral("p-1")).closed_at, 0);
}

void TstShiftFlows::closePersonalShiftRefused_data()
{
    QTest::addColumn<bool>("personalOpen");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("description");

    QTest::newRow("no personal shift") << false << QJsonObject() << "Личная смена еще не открыта";
    QTest::newRow("unknown shift") << true << object(R"({"uuid": "nope"})") << "Смена не найдена";
}

// In the first row p-1 is stored and open, but the session does not hold it and no uuid is given,
// so there is nothing to close. In the second the session's shift is valid, but the given uuid
// matches no row and must not fall back to that shift.
void TstShiftFlows::closePersonalShiftRefused()
{
    QFETCH(bool, personalOpen);
    QFETCH(QJsonObject, args);
    QFETCH(QString, description);
    QVERIFY(addShift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 2, 1000));
    QVERIFY(addShift(QStringLiteral("p-1"), Shift::PERSONAL_TYPE, 5, 1100, 0, QStringLiteral("g-1"), 1));
    login();
    m_rig->env.generalShift.set(storedShift(QStringLiteral("g-1")));
    if (personalOpen)
        m_rig->env.personalShift.set(storedShift(QStringLiteral("p-1")));
    const Shift before = m_rig->env.personalShift.value();

    const FlowResult result = m_rig->run<ClosePersonalShiftFlow>(args);
    QCOMPARE(resultTexts(result), (QStringList{QStringLiteral("Невозможно закрыть личную смену!"), description}));
    QCOMPARE(count(QStringLiteral("shift"), QStringLiteral("closed_at IS NOT NULL")), 0);
    // Guards against a close that writes a row for a shift it did not find, which would leave a
    // shift with a blank uuid.
    QCOMPARE(count(QStringLiteral("shift"), QStringLiteral("uuid = ''")), 0);
    QCOMPARE(count(QStringLiteral("sync")), 0);
    QCOMPARE(m_rig->env.personalShift.value().uuid, before.uuid);
    const QList<dbtest::LogRecord> records =
        dbtest::LogCapture::matching(QStringLiteral("[FLOW][CLOSEPERSONALSHIFT] status=error"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].level, 2);
}

// When opening and closing fall in the same second, both states can carry the same updated_at. If
// the session took over a shift only when its updated_at was strictly newer, it would go on
// showing the shift as open.
void TstShiftFlows::closingInTheSecondOfOpeningReachesTheSession()
{
    login();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(isFalseOnly(m_rig->run<OpenGeneralShiftFlow>(QJsonObject{{"open_date", now}})));
    QVERIFY(isFalseOnly(m_rig->run<OpenPersonalShiftFlow>(QJsonObject{{"open_date", now}})));

    // Stored with the same updated_at as the open state the session holds.
    QVERIFY(m_rig->run<ClosePersonalShiftFlow>(QJsonObject{{"close_date", now}}).isEmpty());
    QVERIFY(!m_rig->env.personalShift.value().isOpened());
    QCOMPARE(m_rig->env.personalShift.value().closed_at, now);

    QVERIFY(isFalseOnly(m_rig->run<CloseGeneralShiftFlow>(QJsonObject{{"close_date", now}})));
    QVERIFY(!m_rig->env.generalShift.value().isOpened());
    QCOMPARE(m_rig->env.generalShift.value().closed_at, now);
    // The session must still refer to a stored shift after the close, which the lookup by its uuid
    // confirms.
    QCOMPARE(m_rig->env.generalShift.value().uuid, storedShift(m_rig->env.generalShift.value().uuid).uuid);
}

// Creates a QCoreApplication, so the tests run without a display. The moc include after it is
// needed because a class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TstShiftFlows)
#include "tst_shiftflows.moc"

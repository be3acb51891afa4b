/*
 * Seeds a main database and a log database, lets RotationDBService purge them, and checks which
 * rows go, which stay and which errors are reported. Seed supplies the main rows, and cases()
 * names for each purge step one row that must go and one that must stay. A typical test seeds,
 * calls run(), waits until the old log rows have vanished, since they go last, and then queries
 * the tables directly. The main database, environment and service are built anew around every
 * test, while the log writer and its logs.db serve the whole run and just have their rows cleared.
 * The purge outlives the run() call, so everything it uses may be torn down only after the global
 * thread pool is idle.
 */
#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "appcore/appenv.h"
#include "services/db/dbservice.h"
#include "services/env/terminalconfig.h"
#include "services/logs/logwriter.h"
#include "services/rotationdb/rotationdbservice.h"
#include "shared/threadstorage.h"

#include "dbtestsupport.h"
#include "logtestsupport.h"
#include "modelsupport.h"
#include "testsupport.h"

using modelsupport::LogCapture;
using logtest::waitUntil;

namespace {

// In seconds, like the epoch times in the seeded rows.
const qint64 kDay = 86400;

// One table of the purge cases: per step a row the purge must delete and
// one it must keep (by the table's key column).
struct Case
{
    // Counts from 1. Two entries may share a step when that step purges two tables, as step 21
    // does.
    int step;
    // A plain C string, because QVERIFY2 takes its message as const char *.
    const char *table;
    const char *key;
    // QVariant, because some tables are looked up by an integer id and others by a text key.
    QVariant gone;
    QVariant kept;
};

// The seeded rows, relative to the real clock: the main-database steps
// compare with SQLite's own 'now'. With the day count 2, OLD is past every
// cut-off and NEW within it.
struct Seed
{
    // Read once, so that OLD and NEW stem from the same instant. Members are initialised in the
    // order of declaration, so this one must stay above the two that are computed from it.
    qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 OLD = now - 3 * kDay;
    qint64 NEW = now - kDay;

    // Returns the rows as a list of pairs, not a map, because a table occurs several times and the
    // order of insertion has to be kept. Parents named "-gone" are never inserted, which makes the
    // rows naming them orphans. For example, st-del and st-keep are equally recent, but st-del
    // belongs to the absent shift sh-gone.
    QList<std::pair<QString, QVariantMap>> rows() const
    {
        // This map and the three after it hold the columns that several rows of one table share.
        // The rows add their own keys through with().
        const QVariantMap menu{{"name", "dish"},      {"price", 100},        {"is_bulk", 0},
                               {"is_active", 1},      {"is_free_price", 0},  {"sort_position", 1},
                               {"created_at", OLD},   {"updated_at", OLD},   {"deleted_at", OLD}};
        const QVariantMap table{{"name", "t"}, {"x", 0},          {"y", 0},           {"width", 1},
                                {"height", 1}, {"shape", "rect"}, {"max_guests", 2}, {"deleted_at", OLD}};
        const QVariantMap discount{{"type", "percent"},       {"name", "d"},          {"percent", 5},
                                   {"sum", 0},                {"entity", "receipt"}, {"entity_io_type", "in"},
                                   {"calc_type", "simple"},   {"deleted_at", OLD}};
        const QVariantMap kktTask{{"kkt_uuid", "k"},  {"kkt_name", "k"},    {"name", "sale"},
                                  {"body", "{}"},     {"is_completed", 1}, {"created_at", OLD}};
        // Lays the columns of one row over a shared template. The template is taken by value, so
        // the original stays unchanged for the next row, and insert() replaces an existing key, so
        // the value in "more" wins.
        const auto with = [](QVariantMap base, const QVariantMap &more) {
            for (auto it = more.cbegin(); it != more.cend(); ++it)
                base.insert(it.key(), it.value());
            return base;
        };
        // The chz_logs, receipt_manual and receipt_manual_item rows get their times as decimal
        // text instead of integers.
        const QString oldText = QString::number(OLD);
        const QString newText = QString::number(NEW);
        // The kept reference rows of steps 8 to 15, 17, 18 and 20 are marked deleted at OLD just
        // like the ones that go, so a reference is all that saves them. These references form
        // chains: o-keep is named by r-keep, r-keep by ri-keep, ri-keep names menu 20, and menu 20
        // names department 30 and category 40. Removing one link here, or deleting it wrongly in
        // an early step, makes the kept rows of later steps disappear too.
        return {
            // 1, 2: orders of a shift closed long ago; the shift itself goes
            // only after its orders were judged.
            {"shift", {{"uuid", "sh-old"}, {"type", "general"}, {"number", 1}, {"created_at", OLD - kDay},
                       {"closed_at", OLD}}},
            {"shift", {{"uuid", "sh-new"}, {"type", "general"}, {"number", 2}, {"created_at", OLD},
                       {"closed_at", NEW}}},
            {"order", {{"uuid", "o-del"}, {"shift_uuid", "sh-old"}, {"created_at", OLD}, {"closed_at", OLD}}},
            {"order", {{"uuid", "o-keep"}, {"shift_uuid", "sh-old"}, {"created_at", OLD}, {"closed_at", NEW},
                       {"client_uuid", "c-keep"}, {"table_uuid", "t-keep"}, {"created_by", 70}}},
            // 3
            {"shift_transaction", {{"uuid", "st-del"}, {"shift_uuid", "sh-gone"}, {"type", "in"},
                                   {"amount", 100}, {"created_at", NEW}}},
            {"shift_transaction", {{"uuid", "st-keep"}, {"shift_uuid", "sh-new"}, {"type", "in"},
                                   {"amount", 100}, {"created_at", NEW}, {"finance_category_id", 60}}},
            // 4 to 7: the receipt of o-keep and what hangs on it stays.
            {"receipt", {{"uuid", "r-del"}, {"shift_uuid", "sh-new"}, {"order_uuid", "o-gone"}}},
            {"receipt", {{"uuid", "r-keep"}, {"shift_uuid", "sh-new"}, {"order_uuid", "o-keep"},
                         {"legal_entity_uuid", "le-keep"}, {"discount_id", 50}}},
            {"receipt_item", {{"uuid", "ri-del"}, {"receipt_uuid", "r-gone"}}},
            {"receipt_item", {{"uuid", "ri-keep"}, {"receipt_uuid", "r-keep"}, {"menu_id", 20}}},
            {"receipt_payment", {{"uuid", "rp-del"}, {"receipt_uuid", "r-gone"}, {"payment_type_id", 11}}},
            {"receipt_payment", {{"uuid", "rp-keep"}, {"receipt_uuid", "r-keep"}, {"payment_type_id", 10}}},
            {"receipt_fiscal", {{"uuid", "rf-del"}, {"receipt_uuid", "r-gone"}}},
            {"receipt_fiscal", {{"uuid", "rf-keep"}, {"receipt_uuid", "r-keep"}}},
            // 8 to 20: deleted reference rows go unless a row still names them.
            {"payment_type", {{"id", 11}, {"type", "cash"}, {"name", "p"}, {"icon", "i"}, {"deleted_at", OLD}}},
            {"payment_type", {{"id", 10}, {"type", "cash"}, {"name", "p"}, {"icon", "i"}, {"deleted_at", OLD}}},
            {"menu", with(menu, {{"id", 21}, {"uuid", "m-21"}})},
            {"menu", with(menu, {{"id", 20}, {"uuid", "m-20"}, {"department_id", 30}, {"category_id", 40}})},
            {"department", {{"id", 31}, {"name", "d"}, {"deleted_at", OLD}}},
            {"department", {{"id", 30}, {"name", "d"}, {"deleted_at", OLD}}},
            {"menu_category", {{"id", 41}, {"uuid", "mc-41"}, {"name", "c"}, {"deleted_at", OLD}}},
            {"menu_category", {{"id", 40}, {"uuid", "mc-40"}, {"name", "c"}, {"deleted_at", OLD}}},
            {"client", {{"uuid", "c-del"}, {"is_active", 1}, {"is_male", 1}, {"deleted_at", OLD}}},
            {"client", {{"uuid", "c-keep"}, {"is_active", 1}, {"is_male", 1}, {"deleted_at", OLD}}},
            {"table", with(table, {{"id", 1}, {"uuid", "t-del"}})},
            {"table", with(table, {{"id", 2}, {"uuid", "t-keep"}, {"hall_uuid", "h-keep"}})},
            {"hall", {{"id", 1}, {"uuid", "h-del"}, {"name", "h"}, {"deleted_at", OLD}}},
            {"hall", {{"id", 2}, {"uuid", "h-keep"}, {"name", "h"}, {"deleted_at", OLD}}},
            {"legal_entity", {{"uuid", "le-del"}, {"deleted_at", OLD}}},
            {"legal_entity", {{"uuid", "le-keep"}, {"deleted_at", OLD}}},
            {"discount_step", {{"id", 1}, {"discount_id", 999}, {"deleted_at", OLD}}},
            {"discount_step", {{"id", 2}, {"discount_id", 999}}},
            {"discount", with(discount, {{"id", 51}})},
            {"discount", with(discount, {{"id", 50}})},
            {"finance_category", {{"id", 61}, {"name", "f"}, {"created_at", OLD}, {"deleted_at", OLD}}},
            {"finance_category", {{"id", 60}, {"name", "f"}, {"created_at", OLD}, {"deleted_at", OLD}}},
            {"barcode", {{"id", 1}, {"barcode", "b1"}, {"deleted_at", OLD}}},
            {"barcode", {{"id", 2}, {"barcode", "b2"}}},
            {"user_general", {{"id", 71}, {"deleted_at", OLD}}},
            {"user_general", {{"id", 70}, {"deleted_at", OLD}}},
            // 21: the oldest sent outbox row is the 5001st newest; sent REST
            // rows all go.
            {"sync", {{"uuid", "s-oldest"}, {"entity_uuid", "e"}, {"name", "order"}, {"body", "{}"},
                      {"is_sync", 1}}},
            {"sync", {{"uuid", "s-unsent"}, {"entity_uuid", "e"}, {"name", "order"}, {"body", "{}"},
                      {"is_sync", 0}}},
            {"http_sync", {{"uuid", "hs-del"}, {"entity_uuid", "e"}, {"name", "n"}, {"body", "{}"},
                           {"is_sync", 1}}},
            {"http_sync", {{"uuid", "hs-keep"}, {"entity_uuid", "e"}, {"name", "n"}, {"body", "{}"},
                           {"is_sync", 0}}},
            // 22 to 26: by age.
            {"chz_logs", {{"req_id", "chz-del"}, {"req_timestamp", oldText}, {"code", "c"}, {"is_sync", 0}}},
            {"chz_logs", {{"req_id", "chz-keep"}, {"req_timestamp", newText}, {"code", "c"}, {"is_sync", 0}}},
            {"kkt_task", with(kktTask, {{"uuid", "kt-del"}, {"updated_at", OLD}})},
            {"kkt_task", with(kktTask, {{"uuid", "kt-keep"}, {"updated_at", NEW}})},
            {"shift_amount", {{"uuid", "sa-del"}, {"type", "cash"}, {"amount", 1}, {"created_at", OLD},
                              {"deleted_at", OLD}}},
            {"shift_amount", {{"uuid", "sa-keep"}, {"type", "cash"}, {"amount", 1}, {"created_at", NEW},
                              {"deleted_at", NEW}}},
            {"receipt_manual", {{"uuid", "rm-del"}, {"created_at", newText}, {"deleted_at", oldText}}},
            {"receipt_manual", {{"uuid", "rm-keep"}, {"created_at", newText}, {"deleted_at", newText}}},
            {"receipt_manual_item", {{"uuid", "rmi-del"}, {"created_at", newText}, {"deleted_at", oldText}}},
            {"receipt_manual_item", {{"uuid", "rmi-keep"}, {"created_at", newText}, {"deleted_at", newText}}},
            // 27 to 29: kegs, taps, keg actions.
            {"keg", {{"uuid", "k-del"}, {"deleted_at", OLD}}},
            {"keg", {{"uuid", "k-keep"}}},
            {"tap", {{"id", 1}, {"name", "t"}, {"deleted_at", OLD}}},
            {"tap", {{"id", 2}, {"name", "t"}}},
            {"keg_action", {{"uuid", "ka-del"}, {"keg_uuid", "k-gone"}, {"type", "spill"}}},
            {"keg_action", {{"uuid", "ka-keep"}, {"keg_uuid", "k-keep"}, {"type", "spill"}}},
        };
    }
};

// Ties every purge step to the seeded rows that prove it. There are 30 entries for 29 steps,
// because step 21 covers both sync and http_sync. A new step needs an entry here and its two rows
// in Seed::rows().
const QList<Case> &cases()
{
    // Built on the first call and then shared, so the returned reference stays valid for the rest
    // of the program.
    static const QList<Case> list{
        {1, "order", "uuid", "o-del", "o-keep"},
        {2, "shift", "uuid", "sh-old", "sh-new"},
        {3, "shift_transaction", "uuid", "st-del", "st-keep"},
        {4, "receipt", "uuid", "r-del", "r-keep"},
        {5, "receipt_item", "uuid", "ri-del", "ri-keep"},
        {6, "receipt_payment", "uuid", "rp-del", "rp-keep"},
        {7, "receipt_fiscal", "uuid", "rf-del", "rf-keep"},
        {8, "payment_type", "id", 11, 10},
        {9, "menu", "id", 21, 20},
        {10, "department", "id", 31, 30},
        {11, "menu_category", "id", 41, 40},
        {12, "client", "uuid", "c-del", "c-keep"},
        {13, "table", "uuid", "t-del", "t-keep"},
        {14, "hall", "uuid", "h-del", "h-keep"},
        {15, "legal_entity", "uuid", "le-del", "le-keep"},
        {16, "discount_step", "id", 1, 2},
        {17, "discount", "id", 51, 50},
        {18, "finance_category", "id", 61, 60},
        {19, "barcode", "id", 1, 2},
        {20, "user_general", "id", 71, 70},
        {21, "sync", "uuid", "s-oldest", "s-unsent"},
        {21, "http_sync", "uuid", "hs-del", "hs-keep"},
        {22, "chz_logs", "req_id", "chz-del", "chz-keep"},
        {23, "kkt_task", "uuid", "kt-del", "kt-keep"},
        {24, "shift_amount", "uuid", "sa-del", "sa-keep"},
        {25, "receipt_manual", "uuid", "rm-del", "rm-keep"},
        {26, "receipt_manual_item", "uuid", "rmi-del", "rmi-keep"},
        {27, "keg", "uuid", "k-del", "k-keep"},
        {28, "tap", "id", 1, 2},
        {29, "keg_action", "uuid", "ka-del", "ka-keep"},
    };
    return list;
}

// Tells whether a row with this key value is in the main database. A query that fails answers
// false, just as a missing row does.
bool exists(const QString &table, const QString &key, const QVariant &value)
{
    QSqlQuery q(QSqlDatabase::database());
    // Table and column names cannot be bound as parameters, so they are put into the text. The
    // backticks are needed because "order" and "table" are SQL keywords. The value itself is
    // bound, which lets one function serve integer and text keys.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE `%2` = ?").arg(table, key));
    q.addBindValue(value);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

// Counts the outbox rows marked as sent. The -1 for a failed query can never equal an expected
// count, so a failure is not mistaken for an empty table.
int sentOutboxRows()
{
    QSqlQuery q(QSqlDatabase::database());
    // The && binds tighter than the conditional, so the value is read only after both exec() and
    // next() succeeded.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 1")) && q.next() ? q.value(0).toInt() : -1;
}

// Returns a bool instead of checking by itself, because QVERIFY leaves just the function it stands
// in. The calling test has to wrap this in its own QVERIFY to be stopped by a failure.
bool execMain(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql)) {
        qWarning("SQL failed: %s", qPrintable(sql));
        return false;
    }
    return true;
}

// Renders a text as QDebug prints a QString, in quotes and with special characters escaped, so
// that an expected log line can be put together from a received message.
QString quoted(const QString &text)
{
    QString out;
    // nospace() keeps QDebug from adding a blank after the text, which would break the exact
    // comparison.
    QDebug(&out).nospace() << text;
    return out;
}

// The log purge's fixed moment and the log rows around its cut-off
// (00:00 UTC of the day before).
const QDateTime kLogNow(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);
// In epoch seconds, like the timestamp column. From 10:00 on 15 March the cut-off falls on 14
// March 00:00. A row at exactly this second stays, and a row one second earlier goes.
const qint64 kLogCutOff = QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();

} // namespace

// QtTest calls initTestCase() and cleanupTestCase() once for the whole run, and init() and
// cleanup() around each test slot. The object itself lives through all tests, so whatever a test
// leaves in a member is still there for the next one unless init() resets it.
class TstRotationDBService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void purgeDayCountIsTwoInEveryRecord();
    void nothingIsPurgedBeforeRun();
    void onePurgeDeletesExactlyTheOldRows();
    void runAgainPurgesAgainAndRestartsTheHour();
    void stopEndsTheHourButNotThePurgeUnderWay();
    void kegFailureEndsThePurgeWithOneRecordAndSignal();
    void failingEarlyStepsOnlyLogThemselves();
    void purgeUnderWayStopsWhenTheServiceIsGone();

private:
    // Both seed functions report failure through their result and leave the check to the test that
    // calls them.
    bool seedMain();
    bool seedLogs();
    int logRows(const QString &like) const;
    // Waits for the count to be exactly 0. A failed query yields -1 and so does not pass for a
    // finished purge. The test must have called seedLogs() first, or the condition holds at once
    // and proves nothing.
    bool waitForLogPurge() { return waitUntil([this] { return logRows("old-%") == 0; }); }
    void makeService();

    // The log's writer, which makes the log purge, on logs.db of a data
    // folder of the test's own.
    std::unique_ptr<logtest::TempDataHome> m_logHome;
    // Lives for the whole run and, like the folder above, is not replaced between tests.
    std::unique_ptr<LogWriter> m_logWriter;
    // From here down to the service, the objects are made in this order for each test and released
    // in reverse, because each relies on the ones before it.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<RotationDBService> m_service;
    // Takes two entries per error signal, the title and then the message, so one signal gives a
    // size of 2.
    QStringList m_errors;
};

// Sets up the log side once. The data folder comes first because the writer's database path is
// expected inside it, and the test's own connection opens the file after the writer has finished
// starting.
void TstRotationDBService::initTestCase()
{
    m_logHome = std::make_unique<logtest::TempDataHome>();
    QVERIFY(m_logHome->isValid());
    m_logWriter = std::make_unique<LogWriter>();
    // The start runs asynchronously, so its future is awaited before logs.db is opened below.
    QFuture<void> upkeep = m_logWriter->start();
    QVERIFY(testsupport::waitForFinished(upkeep));
    // A connection with a name of its own leaves the default connection to the main database,
    // which exists() and execMain() use.
    QSqlDatabase logs = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-logs"));
    logs.setDatabaseName(LogWriter::databasePath());
    ThreadStorage::prepareConnection(logs);
    QVERIFY(logs.open());
    ThreadStorage::applyPragmas(logs);
}

// Takes the log side down in reverse: first the test's connection, then the writer, and finally
// the folder that holds the file.
void TstRotationDBService::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("test-logs")).close();
    m_logWriter.reset();
    m_logHome.reset();
}

// Gives each test a fresh main database, environment and service. The folder must exist before
// DBService runs, and the service is made last because it takes the environment.
void TstRotationDBService::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_db = std::make_unique<DBService>();
    m_db->run();
    m_env = std::make_unique<AppEnv>();
    // The writer keeps the same logs.db through the whole run, so the rows of the previous test
    // are deleted instead of the file.
    QVERIFY(QSqlQuery(QSqlDatabase::database("test-logs")).exec(QStringLiteral("DELETE FROM logs")));
    m_errors.clear();
    makeService();
}

// Releases the service first, then waits, then removes what a purge might still be using.
// Resetting a pointer that a test has already emptied does nothing, so a test may drop the service
// and the environment by itself.
void TstRotationDBService::cleanup()
{
    m_service.reset();
    // A purge may still be running on a pool thread after its service is gone. Without this wait
    // the database and its folder could vanish beneath it.
    QThreadPool::globalInstance()->waitForDone(30000);
    m_env.reset();
    m_db.reset();
    m_folder.reset();
}

void TstRotationDBService::makeService()
{
    m_service = std::make_unique<RotationDBService>(m_env.get());
    // The fixed clock turns the log cut-off into the constant kLogCutOff, so the log rows can sit
    // exactly on the boundary whatever the real date is.
    m_service->setClock([] { return kLogNow; });
    // As the application core receives it: queued on this thread.
    connect(m_service.get(), &IService::error, this,
            [this](QString title, QString message) { m_errors << title << message; }, Qt::QueuedConnection);
}

// Fills the main database through the default connection, so init() must have run. It stops at the
// first row that cannot be inserted.
bool TstRotationDBService::seedMain()
{
    const QSqlDatabase db = QSqlDatabase::database();
    // rows() returns its list by value and the loop keeps that list alive, so the temporary Seed
    // may end before the first pass.
    for (const auto &[table, row] : Seed().rows()) {
        if (!testsupport::insertRow(db, table, row))
            return false;
    }
    // 5,000 sent outbox rows newer than s-oldest.
    return execMain(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                   "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                                   "SELECT 's-' || i, 'e', 'order', '{}', 1 FROM n"));
}

// Writes two rows that must go and three that must stay. The pairs "waiting" and "sent" lie on
// both sides of the cut-off to show that the upload state plays no part. It can be called again
// within a test, and then simply adds the same rows once more.
bool TstRotationDBService::seedLogs()
{
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("test-logs"));
    const QList<std::pair<QString, qint64>> rows{
        {"old-waiting", kLogCutOff - 1}, {"old-sent", kLogCutOff - 1},
        {"new-waiting", kLogCutOff},     {"new-sent", kLogCutOff},
        {"new-today", kLogNow.toSecsSinceEpoch()},
    };
    for (const auto &[message, timestamp] : rows) {
        // is_sync follows from the name: "old-sent" and "new-sent" get 1, while the two "waiting"
        // rows and "new-today" get 0.
        if (!testsupport::insertRow(db, "logs",
                                    {{"timestamp", timestamp}, {"level", 1}, {"message", message},
                                     {"file", "f"}, {"line", 1}, {"function", "fn"},
                                     {"is_sync", message.endsWith("sent") ? 1 : 0}}))
            return false;
    }
    return true;
}

// Counts the log rows whose message matches a LIKE pattern, such as "old-%" for the rows before
// the cut-off. It answers -1 if the query fails.
int TstRotationDBService::logRows(const QString &like) const
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-logs")));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE ?"));
    q.addBindValue(like);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

// Pins the day count to 2 however a record comes about: by default, from JSON, by copy or by
// assignment. The other tests rely on this number, as OLD and NEW are chosen around it.
void TstRotationDBService::purgeDayCountIsTwoInEveryRecord()
{
    const TermianlConfig fresh;
    // The JSON asks for 9 days, which must have no effect, while is_full_dump must be taken over.
    const TermianlConfig read(QJsonObject{{"purge_days", 9}, {"is_full_dump", true}});
    const TermianlConfig copy(read);
    TermianlConfig assigned;
    // Assigned to an existing object on purpose. Written as an initialisation, it would use the
    // copy constructor a second time.
    assigned = read;
    QCOMPARE(fresh.purge_days, 2);
    QCOMPARE(read.purge_days, 2);
    QCOMPARE(copy.purge_days, 2);
    QCOMPARE(assigned.purge_days, 2);
    // Shows that the copy does carry the other fields, so its 2 does not come from a copy that
    // took nothing.
    QVERIFY(copy.is_full_dump);
    QVERIFY(!read.toJSON().contains("purge_days"));
}

// Creating the service must neither purge nor start the timer; both wait for run().
void TstRotationDBService::nothingIsPurgedBeforeRun()
{
    QVERIFY(seedMain());
    QVERIFY(seedLogs());
    // Leaves time for a purge that had wrongly been started to show its effect.
    QTest::qWait(200);
    for (const Case &c : cases())
        QVERIFY2(exists(c.table, c.key, c.gone), c.table);
    QCOMPARE(logRows("old-%"), 2);
    QVERIFY(!m_service->timer().isActive());
}

// The main test: one run over the full seed has to remove every "gone" row and leave every "kept"
// row, without a log record or an error signal.
void TstRotationDBService::onePurgeDeletesExactlyTheOldRows()
{
    LogCapture log;
    QVERIFY(seedMain());
    QVERIFY(seedLogs());
    // The set merges the two entries of step 21, so 30 cases give 29 steps. A step added to the
    // service without a case here fails the comparison with stepCount.
    QSet<int> steps;
    for (const Case &c : cases())
        steps << c.step;
    QCOMPARE(steps.size(), RotationDBService::stepCount);

    m_service->run();
    // The log purge comes last: once its rows are gone, every step has run.
    QVERIFY(waitForLogPurge());

    // Collects all mismatches before failing, so one run shows every wrong table instead of the
    // first.
    QStringList wrong;
    for (const Case &c : cases()) {
        if (exists(c.table, c.key, c.gone))
            wrong << QStringLiteral("step %1: %2 %3 left").arg(c.step).arg(c.table, c.gone.toString());
        if (!exists(c.table, c.key, c.kept))
            wrong << QStringLiteral("step %1: %2 %3 deleted").arg(c.step).arg(c.table, c.kept.toString());
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    // The seed holds 5001 sent rows, namely s-oldest and the 5,000 generated ones, so exactly one
    // must have gone.
    QCOMPARE(sentOutboxRows(), 5000);
    // Uploaded or not, the rows before yesterday go; yesterday's stay.
    QCOMPARE(logRows("old-%"), 0);
    // These are new-waiting and new-sent, which sit exactly on the cut-off, and new-today.
    QCOMPARE(logRows("new-%"), 3);
    QVERIFY(log.records().isEmpty());
    // The error signal is connected as queued, so it would reach m_errors only when events are
    // processed. Checking without this line would pass even if an error had been sent.
    QCoreApplication::processEvents();
    QVERIFY(m_errors.isEmpty());
}

// A second run() must start a purge right away instead of waiting for the timer, and leave the
// timer running for another full hour.
void TstRotationDBService::runAgainPurgesAgainAndRestartsTheHour()
{
    QVERIFY(seedLogs());
    m_service->run();
    QVERIFY(waitForLogPurge());
    QVERIFY(m_service->timer().isActive());
    QCOMPARE(m_service->timer().interval(), RotationDBService::intervalMs);

    // New old rows: the second run purges them at once.
    QVERIFY(seedLogs());
    // A deletion time of 1 is one second after the epoch, far past the cut-off. The row did not
    // exist during the first run, so its removal must come from the second.
    QVERIFY(testsupport::insertRow(QSqlDatabase::database(), "barcode",
                                   {{"id", 7}, {"barcode", "b7"}, {"deleted_at", 1}}));
    m_service->run();
    QVERIFY(waitForLogPurge());
    QVERIFY(waitUntil([] { return !exists("barcode", "id", 7); }));
    QVERIFY(m_service->timer().isActive());
    // Compares with the number itself, not the constant, so a change of intervalMs is noticed: 60
    // * 60 * 1000 ms is one hour.
    QCOMPARE(m_service->timer().interval(), 3600000);
}

// stop() ends the repetition, but a purge that run() has already started goes through to its end.
void TstRotationDBService::stopEndsTheHourButNotThePurgeUnderWay()
{
    QVERIFY(seedMain());
    QVERIFY(seedLogs());
    m_service->run();
    m_service->stop();
    QVERIFY(!m_service->timer().isActive());
    QVERIFY(waitForLogPurge());
    // Step 29 is the last one on the main database, so the purge was not cut short.
    QVERIFY(!exists("keg_action", "uuid", "ka-del"));
    // Asked again after the purge, because its completion must not start the timer anew.
    QVERIFY(!m_service->timer().isActive());
}

// Unlike the early steps, a failure at step 27 ends the purge. It must yield one log record and
// one signal with the same two texts, and nothing after it may run.
void TstRotationDBService::kegFailureEndsThePurgeWithOneRecordAndSignal()
{
    LogCapture log;
    QVERIFY(seedMain());
    QVERIFY(seedLogs());
    // Without its table the keg step fails, while the steps before it can still work.
    QVERIFY(execMain("DROP TABLE keg"));

    m_service->run();
    QVERIFY(waitUntil([this] { return !m_errors.isEmpty(); }));
    // Nothing more follows the failure.
    QThreadPool::globalInstance()->waitForDone(30000);
    // Gives a second signal or a late record time to arrive, so that the counts below would expose
    // it.
    QTest::qWait(100);

    // Two entries mean one signal: the title at index 0 and the message at index 1.
    QCOMPARE(m_errors.size(), 2);
    const QList<modelsupport::LogRecord> records = log.matching("[ROTATIONDB] op=update status=error msg=", 3);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text, QStringLiteral("[ROTATIONDB] op=update status=error msg=") + quoted(m_errors[0])
                                       + QStringLiteral(" desc=") + quoted(m_errors[1]));
    QVERIFY(m_errors[1].contains("keg"));
    // A lambda's function name is operator(), so the record has to be written from within one.
    QCOMPARE(records.first().function, QByteArray("operator()"));
    QCOMPARE(log.records().size(), 1);
    // Steps 28 and 29 and the log purge did not run; step 26 did.
    QVERIFY(exists("tap", "id", 1));
    // Step 29 and the log rows must be untouched, whereas the row of step 26 is gone, which places
    // the stop between them.
    QVERIFY(exists("keg_action", "uuid", "ka-del"));
    QCOMPARE(logRows("old-%"), 2);
    QVERIFY(!exists("receipt_manual_item", "uuid", "rmi-del"));
}

// Failures in the early steps are logged one by one and do not hold up the others, nor do they
// raise the error signal.
void TstRotationDBService::failingEarlyStepsOnlyLogThemselves()
{
    LogCapture log;
    QVERIFY(seedMain());
    QVERIFY(seedLogs());
    // Several steps read this table, so one drop makes more than one statement fail.
    QVERIFY(execMain("DROP TABLE shift"));

    m_service->run();
    QVERIFY(waitForLogPurge());
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();

    // The statements that read the shift table fail and say so; everything
    // else ran, the log purge included.
    QStringList sources;
    for (const modelsupport::LogRecord &r : log.records()) {
        QCOMPARE(r.level, 3);
        // Keeps the part before " status=", which names the source and the operation, and drops
        // the error text. A record "[MODEL][SHIFT] op=remove status=..." becomes "[MODEL][SHIFT]
        // op=remove".
        sources << r.text.section(" status=", 0, 0);
    }
    // Sorted, so the comparison depends on which statements failed and not on their order.
    sources.sort();
    QCOMPARE(sources, (QStringList{"[MODEL][SHIFT] op=remove", "[MODEL][USER] op=remove",
                                   "[REPO][ROTATION] op=removeOldOrders",
                                   "[REPO][ROTATION] op=removeOldShiftTransactions"}));
    QVERIFY(m_errors.isEmpty());
    // Rows of steps 5 and 29 are gone, so the purge carried on after the failures.
    QVERIFY(!exists("receipt_item", "uuid", "ri-del"));
    QVERIFY(!exists("keg_action", "uuid", "ka-del"));
}

// Destroying the service and the environment during a purge must let the current step finish and
// keep the next ones from starting.
void TstRotationDBService::purgeUnderWayStopsWhenTheServiceIsGone()
{
    QVERIFY(seedMain());
    QVERIFY(seedLogs());
    // Another connection holds the write lock, so step 1 waits for it.
    dbtest::Inspector blocker(m_folder->databasePath(), "blocker");
    QSqlQuery lock(blocker.db());
    // Lets this connection wait up to ten seconds for the lock instead of failing at once if the
    // database is busy.
    QVERIFY(lock.exec("PRAGMA busy_timeout = 10000"));
    // IMMEDIATE takes the write lock right here. A plain BEGIN would take it only at the first
    // write, and step 1 would not be held up.
    QVERIFY(lock.exec("BEGIN IMMEDIATE"));

    m_service->run();
    // The core goes while step 1 waits: the service, then the environment.
    m_service.reset();
    // The environment goes while the purge is still under way, so later work on the pool thread
    // must not touch it.
    m_env.reset();
    // Releases the write lock, and step 1 can go on.
    QVERIFY(lock.exec("ROLLBACK"));
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();

    // Step 1 ran; nothing after it, and no log purge.
    QVERIFY(!exists("order", "uuid", "o-del"));
    // sh-old belongs to step 2, so its presence shows that the purge ended directly after step 1.
    QVERIFY(exists("shift", "uuid", "sh-old"));
    QVERIFY(exists("keg_action", "uuid", "ka-del"));
    QCOMPARE(logRows("old-%"), 2);
    QVERIFY(m_errors.isEmpty());
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the class.
QTEST_MAIN(TstRotationDBService)
#include "tst_rotationdbservice.moc"

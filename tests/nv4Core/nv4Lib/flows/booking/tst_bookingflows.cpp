/*
 * Runs the flows that book a table, delete a booking and open its order, then checks the results
 * from three sides: the returned values, the requests the test server received, and the rows left
 * in the database. The test functions share a session, server, API and sync service that init
 * builds and cleanup takes down in dependency order. A typical test seeds rows, routes a reply,
 * starts a flow through run and reads the tables back. Seeded rows carry old fixed times and user
 * 3, while the signed-in user is 7, so a row the flow has written can be told from an untouched
 * one.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "apitestsupport.h"
#include "dbtestsupport.h"
#include "flowtestsupport.h"
#include "httptestsupport.h"
#include "testsupport.h"

#include "entities/order.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/bookingtableflow.h"
#include "flows/booking/deletebookingtableflow.h"
#include "flows/booking/openorderbookingflow.h"
#include "services/nvapi.h"
#include "services/syncdb/backsyncdbservice.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::Request;

// Lets a Reply travel in a QVariant, which addColumn and QFETCH need for the data tables that have
// a reply column. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(httptest::Reply)

namespace {
// Lowercase and without braces, so the default braced form of QUuid::toString would not match.
const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
// Booking and link times are text with milliseconds and a literal +00:00 offset. Order times are
// whole seconds since the epoch, so the two kinds can't be compared directly.
const QRegularExpression kBookingTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\+00:00$"));
// Also matches kBookingTime, so the pattern alone doesn't prove that a seeded row was rewritten;
// tests that need this compare with kOldTime as well.
const QString kOldTime = QStringLiteral("2026-01-05T10:00:00.000+00:00");
const QByteArray kOrders = "/terminal/v1/orders";

// Renders text as QDebug prints a string, with surrounding quotes and escapes, so expected log
// lines can be built from the flow's own result. The QDebug temporary ends with its statement,
// which flushes everything into out before the return.
QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

// Builds an unsaved booking; nothing reaches the database until a test stores it. created_by is 3,
// so a change made by user 7 that wrongly took over the creator would show.
TableBooking booking(const QString &uuid, const QString &orderUuid)
{
    TableBooking b;
    b.uuid = uuid;
    b.order_uuid = orderUuid;
    b.number_guests = 2;
    b.created_by = 3;
    b.name = QStringLiteral("Гость");
    b.created_at = kOldTime;
    b.updated_at = kOldTime;
    return b;
}

// Ties a booking to one table. Leaving deletedAt out gives a live link, while passing a time gives
// a retired one that the flows are expected to leave alone.
TableBookingToTable link(const QString &uuid, const QString &bookingUuid, const QString &table,
                         const QString &deletedAt = QString())
{
    TableBookingToTable l;
    l.uuid = uuid;
    l.table_booking_uuid = bookingUuid;
    l.table_uuid = table;
    l.created_by = 3;
    l.deleted_at = deletedAt;
    l.created_at = kOldTime;
    l.updated_at = kOldTime;
    return l;
}

// Builds an unsaved order. Without a shift and number it stands for an order not opened yet. The
// cooking status and delivery source differ from the new and local values that the booking flow
// writes, so an overwrite is visible.
Order order(const QString &uuid, const QString &shift = QString(), const QString &number = QString())
{
    Order o;
    o.uuid = uuid;
    o.shift_uuid = shift;
    o.number = number;
    o.status = QStringLiteral("cooking");
    o.source = QStringLiteral("delivery");
    o.created_at = 1700000000;
    o.updated_at = 1700000100;
    return o;
}
} // namespace

// The booking flows against a real database and the back-office test
// server: the server is asked first, the rows are written only after its
// answer.
class TstBookingFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void mskFormat_data();
    void mskFormat();
    void newBookingWithTwoTables();
    void noWriteLockWhileTheServerIsAsked();
    void refusedOrUnansweredRequestChangesNothing_data();
    void refusedOrUnansweredRequestChangesNothing();
    void changingTablesKeepsAndRetiresLinks();
    void deleteBooking_data();
    void deleteBooking();
    void deleteBookingRefusals_data();
    void deleteBookingRefusals();
    void openOrderBooking();
    void openOrderBookingRefusals_data();
    void openOrderBookingRefusals();

private:
    void seedStatuses();
    void seedBooking();
    // Builds the flow on the stack with the session's environment and services, and returns its
    // result once flowtest::run is done. The flow is gone by then, so tests look at its result and
    // at stored state, not at the flow object.
    template<typename Flow>
    FlowResult run(const QJsonObject &args)
    {
        Flow flow(&m_session->env, m_session->services, args);
        return flowtest::run(flow);
    }
    QList<dbtest::LogRecord> records(const QString &tag) const;

    // Declared in order of dependency: the sync service holds pointers to the API and the
    // session's environment, so it must go before both. Implicit destruction runs from the last
    // member to the first and keeps to that as well.
    std::unique_ptr<flowtest::Session> m_session;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<NVAPI> m_api;
    std::unique_ptr<BackSyncDBService> m_sync;
};

// Runs before each test function and each data row, so no rows, routes or recorded requests carry
// over. The API must exist and be signed in to the listening server before the sync service is
// built on it.
void TstBookingFlows::init()
{
    IService::registerMetaTypes();
    m_session = std::make_unique<flowtest::Session>();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_api = std::make_unique<NVAPI>();
    QVERIFY(apitest::signIn(m_api.get(), m_server.get()));
    m_sync = std::make_unique<BackSyncDBService>(m_api.get(), &m_session->env);
    // A plain pointer is handed over; ownership stays with m_sync, which therefore has to outlive
    // every flow run.
    m_session->services.syncDBService = m_sync.get();

    // Id 7 is what the tests expect in created_by of newly written rows.
    User user;
    user.id = 7;
    m_session->env.user.set(user);
    qRegisterMetaType<TableSet>();
}

// Stops the producers first, then frees what they use. Waiting for the global pool before the
// resets keeps a running task from touching a destroyed service, API or session.
void TstBookingFlows::cleanup()
{
    if (m_sync)
        m_sync->stop();
    QThreadPool::globalInstance()->waitForDone();
    m_sync.reset();
    m_api.reset();
    // Delivers events still queued after the API is gone, while the server and session they may
    // refer to are still alive.
    QCoreApplication::processEvents();
    m_server.reset();
    m_session.reset();
}

// Fills the status table with one inactive and two active entries. A failed QVERIFY here returns
// from this helper alone: the calling test goes on, though it is already marked as failed. The
// same holds for seedBooking.
void TstBookingFlows::seedStatuses()
{
    for (const auto &[id, name, active] : {std::tuple{1, "closed", 0}, std::tuple{2, "new", 1}, std::tuple{3, "cooking", 1}})
        QVERIFY(m_session->exec("INSERT INTO order_status (id, name, is_active) VALUES (?, ?, ?)", {id, name, active}));
}

// Booking b1 of order o1 at tables t1 and t2 (and a retired link to t9).
void TstBookingFlows::seedBooking()
{
    QVERIFY(m_session->store(booking("b1", "o1")));
    QVERIFY(m_session->store(QList<TableBookingToTable>{link("l1", "b1", "t1"), link("l2", "b1", "t2"),
                                                        link("l9", "b1", "t9", kOldTime)}));
    QVERIFY(m_session->store(order("o1")));
}

// Picks one flow's records out of the captured log. The closing bracket and space belong to the
// prefix, so BOOKINGTABLE doesn't also pick up DELETEBOOKINGTABLE. Callers create a LogCapture
// before running the flow.
QList<dbtest::LogRecord> TstBookingFlows::records(const QString &tag) const
{
    QList<dbtest::LogRecord> found;
    for (const dbtest::LogRecord &r : dbtest::LogCapture::records())
        if (r.text.startsWith(QStringLiteral("[FLOW][%1] ").arg(tag)))
            found << r;
    return found;
}

// The expected texts are UTC plus three hours, whatever the local zone is. Zero seconds gives
// 03:00:00 on the first day.
void TstBookingFlows::mskFormat_data()
{
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << qint64(0) << "1970-01-01 03:00:00";
    // 1767214800 is 21:00:00 UTC on 31 December 2025, so adding three hours must carry the day,
    // month and year together.
    QTest::newRow("evening rolls into the next day") << qint64(1767214800) << "2026-01-01 00:00:00";
    QTest::newRow("afternoon") << qint64(1700000000) << "2023-11-15 01:13:20";
}

void TstBookingFlows::mskFormat()
{
    QFETCH(qint64, secs);
    QFETCH(QString, text);
    QCOMPARE(BookingTableFlow::mskFormat(secs), text);
}

void TstBookingFlows::newBookingWithTwoTables()
{
    seedStatuses();
    m_server->route("POST", kOrders, Reply::json(200, QJsonObject{{"id", 5}}, true));
    QSignalSpy changed(&m_session->env, &AppEnv::tablesChanged);
    // Taken before the flow starts and in whole seconds like the order's created_at, so the later
    // >= check holds even if both fall within the same second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // The guest count is passed as text and the minimum amount as a number. The name mixes both
    // kinds of quotes and the comment is Cyrillic, to show that such text reaches the rows
    // unchanged.
    const QJsonObject args{{"booking", QJsonObject{{"number_guests", "4"},
                                                   {"start_at", "2026-02-01 19:00"},
                                                   {"end_at", "2026-02-01 21:00"},
                                                   {"min_order_amount", 1500},
                                                   {"client_uuid", "c1"},
                                                   {"phone_number", "+7 900"},
                                                   {"name", "O'Brien \"Jr\""},
                                                   {"comment", "окно"},
                                                   {"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "t1"}},
                                                                              QJsonObject{{"table_uuid", "t2"}}}}}}};
    // An empty value list is how a successful flow shows here; a refused one gives two texts, as
    // the refusal tests check.
    QCOMPARE(flowtest::values(run<BookingTableFlow>(args)), QVariantList());

    // One POST of the resource object, without its operation.
    QCOMPARE(m_server->requests.size(), 1);
    const Request request = m_server->requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, kOrders);
    const QJsonObject sent = request.json().object();
    QVERIFY(!sent.contains("type_operation"));

    // Locally: one booking, two links, one order, nothing queued.
    const QList<TableBooking> bookings = m_session->rows<TableBooking>();
    QCOMPARE(bookings.size(), 1);
    const TableBooking b = bookings.first();
    QVERIFY(kUuid.match(b.uuid).hasMatch());
    QCOMPARE(b.number_guests, 4);
    QCOMPARE(b.min_order_amount, 1500);
    QCOMPARE(b.name, QStringLiteral("O'Brien \"Jr\""));
    QCOMPARE(b.created_by, 7);
    QVERIFY(kBookingTime.match(b.created_at).hasMatch());
    QCOMPARE(b.updated_at, b.created_at);
    const Order o = m_session->row<Order>(b.order_uuid);
    QVERIFY(kUuid.match(o.uuid).hasMatch());
    QCOMPARE(o.status, QStringLiteral("new"));
    QCOMPARE(o.source, QStringLiteral("local"));
    QCOMPARE(o.source_type, QStringLiteral("self"));
    QCOMPARE(o.number_guests, 4);
    QCOMPARE(o.client_uuid, QStringLiteral("c1"));
    QCOMPARE(o.comment, QStringLiteral("окно"));
    QCOMPARE(o.created_by, 7);
    QVERIFY(o.created_at >= before);
    // A booked order has no shift, number or table yet; OpenOrderBookingFlow fills these in when
    // the guests' order is opened.
    QVERIFY(o.shift_uuid.isEmpty() && o.number.isEmpty() && o.table_uuid.isEmpty());
    QCOMPARE(m_session->count("order"), 1);
    QCOMPARE(m_session->count("sync"), 0);
    QCOMPARE(m_session->count("http_sync"), 0);

    // The request carries what was stored, the order's times at UTC + 3 h.
    QCOMPARE(sent.value("uuid").toString(), o.uuid);
    // Spells out the three-hour shift instead of calling mskFormat, so this check doesn't depend
    // on the function under test. The next one may use it.
    QCOMPARE(sent.value("created_at").toString(),
             QDateTime::fromSecsSinceEpoch(o.created_at, Qt::UTC).addSecs(3 * 3600).toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(sent.value("updated_at").toString(), BookingTableFlow::mskFormat(o.updated_at));
    const QJsonObject sentBooking = sent.value("tableBooking").toObject();
    QCOMPARE(sentBooking.value("uuid").toString(), b.uuid);
    QCOMPARE(sentBooking.value("order_uuid").toString(), o.uuid);
    const QJsonArray sentLinks = sentBooking.value("tableBookingToTables").toArray();
    QCOMPARE(sentLinks.size(), 2);
    // Sorted by table so that index i means the same table in the rows and in the sent array: 0 is
    // t1 and 1 is t2. Without the order the uuid comparison below could pair different links.
    const QList<TableBookingToTable> links = m_session->rows<TableBookingToTable>("ORDER BY table_uuid");
    QCOMPARE(links.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject l = sentLinks.at(i).toObject();
        QCOMPARE(l.value("table_uuid").toString(), QStringLiteral("t%1").arg(i + 1));
        QCOMPARE(l.value("uuid").toString(), links.at(i).uuid);
        QCOMPARE(l.value("table_booking_uuid").toString(), b.uuid);
        QCOMPARE(l.value("created_by").toInt(), 7);
        QCOMPARE(links.at(i).table_booking_uuid, b.uuid);
        QVERIFY(links.at(i).deleted_at.isEmpty());
    }
    QVERIFY(links.at(0).uuid != links.at(1).uuid);

    // wait succeeds on a new emission, so the second half accepts a signal that had already
    // arrived while the flow was running.
    QVERIFY(changed.wait(5000) || !changed.isEmpty());
    // All three tables are announced in a single signal, not one signal per table.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<TableSet>(),
             (TableSet{"order", "table_booking", "table_booking_to_table"}));
}

void TstBookingFlows::noWriteLockWhileTheServerIsAsked()
{
    // While the server holds the request, another connection can still
    // begin a write transaction at once.
    bool writable = false;
    // The handler runs between the flow's request and its reply, which is the moment to probe the
    // lock. It captures writable by reference, which is fine because the flow finishes before this
    // function returns.
    m_server->route("POST", kOrders, httptest::Handler([this, &writable](const Request &) {
        QSqlQuery q(m_session->connection());
        // With no busy timeout a held lock makes the next statement fail at once. With the 5000
        // restored below, SQLite would wait first and blur the result.
        q.exec("PRAGMA busy_timeout = 0");
        // BEGIN IMMEDIATE takes SQLite's write lock straight away, whereas a plain BEGIN would
        // succeed even while another connection was writing. The rollback then frees the lock so
        // that the flow can store its rows after the reply.
        writable = q.exec("BEGIN IMMEDIATE");
        q.exec("ROLLBACK");
        q.exec("PRAGMA busy_timeout = 5000");
        return Reply::json(200, QJsonObject{});
    }));
    const QJsonObject args{{"booking", QJsonObject{{"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "t1"}}}}}}};
    QCOMPARE(flowtest::values(run<BookingTableFlow>(args)), QVariantList());
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(writable);
    QCOMPARE(m_session->count("table_booking_to_table"), 1);
}

// Crosses two failures, an error status and no answer at all, with two operations, a new booking
// and a change to b1. The outcome must be the same in all four rows.
void TstBookingFlows::refusedOrUnansweredRequestChangesNothing_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("change");
    QTest::newRow("new, server error") << Reply::json(500, QJsonObject{{"message", "boom"}}, true) << false;
    QTest::newRow("new, no answer") << Reply::withMode(Reply::Mode::NoReply) << false;
    QTest::newRow("change, server error") << Reply::json(500, QJsonObject{{"message", "boom"}}) << true;
    QTest::newRow("change, no answer") << Reply::withMode(Reply::Mode::NoReply) << true;
}

void TstBookingFlows::refusedOrUnansweredRequestChangesNothing()
{
    QFETCH(Reply, reply);
    QFETCH(bool, change);
    seedStatuses();
    // Sets the limits by which the NoReply rows come to an end.
    m_api->setTimeouts({2000, 700});
    if (change)
        seedBooking();
    // Both routes give the same reply, so the row's failure is met whether the flow posts a new
    // order or patches o1.
    m_server->route("POST", kOrders, reply);
    m_server->route("PATCH", kOrders + "/o1", reply);
    // Turns the bookings, links and orders into compact JSON lines, so one comparison covers every
    // field toJson writes, including times. For a new booking the first snapshot is empty, so any
    // stored row would show as a difference.
    const auto snapshot = [this] {
        QStringList out;
        for (const TableBooking &b : m_session->rows<TableBooking>())
            out << QString::fromUtf8(QJsonDocument(b.toJson()).toJson(QJsonDocument::Compact));
        for (const TableBookingToTable &l : m_session->rows<TableBookingToTable>())
            out << QString::fromUtf8(QJsonDocument(l.toJson()).toJson(QJsonDocument::Compact));
        for (const Order &o : m_session->rows<Order>())
            out << QString::fromUtf8(QJsonDocument(o.toJson()).toJson(QJsonDocument::Compact));
        return out;
    };
    const QStringList before = snapshot();
    QSignalSpy changed(&m_session->env, &AppEnv::tablesChanged);

    dbtest::LogCapture capture;
    QJsonObject bookingArgs{{"number_guests", "6"},
                            {"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "t3"}}}}};
    // The uuid is what makes the flow change an existing booking; without it a new one is created.
    if (change)
        bookingArgs.insert("uuid", "b1");
    const QVariantList result = flowtest::values(run<BookingTableFlow>({{"booking", bookingArgs}}));
    QCOMPARE(result.size(), 2);
    QVERIFY(!result.at(0).toString().isEmpty());

    // A failure is logged once, at level 2 and from inside a lambda, hence the function name
    // operator(). The text repeats both returned values in QDebug's quoting.
    const QList<dbtest::LogRecord> logged = records("BOOKINGTABLE");
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().level, 2);
    QCOMPARE(logged.first().function, QStringLiteral("operator()"));
    QCOMPARE(logged.first().text, "[FLOW][BOOKINGTABLE] status=error msg=" + quoted(result.at(0).toString())
                                      + " desc=" + quoted(result.at(1).toString()));
    // A failed request is not repeated within the flow.
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(snapshot(), before);
    // Lets the event loop run for a moment, so a queued tablesChanged would arrive; without it the
    // zero count below could pass too early.
    QTest::qWait(20);
    QCOMPARE(changed.size(), 0);
}

// The booking starts at t1 and t2 and is asked to be at t2 and t3. The flow compares tables: t2 is
// in both and keeps its link l2, t3 gets a new link, and t1's link l1 is marked deleted instead of
// removed.
void TstBookingFlows::changingTablesKeepsAndRetiresLinks()
{
    seedStatuses();
    seedBooking();
    // Read back rather than built again, so the comparisons are with the row exactly as the
    // database returns it.
    const TableBookingToTable storedLink2 = m_session->row<TableBookingToTable>("l2");
    m_server->route("PATCH", kOrders + "/o1", Reply::json(200, QJsonObject{}, true));
    const QJsonObject args{{"booking", QJsonObject{{"uuid", "b1"},
                                                   {"number_guests", 4},
                                                   {"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "t2"}},
                                                                              QJsonObject{{"table_uuid", "t3"}}}}}}};
    QCOMPARE(flowtest::values(run<BookingTableFlow>(args)), QVariantList());

    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.first().method, QByteArray("PATCH"));
    QCOMPARE(m_server->requests.first().path, kOrders + "/o1");
    const QJsonArray sentLinks =
        m_server->requests.first().json().object().value("tableBooking").toObject().value("tableBookingToTables").toArray();
    // The server gets the live links alone: the kept l2 and then the new one for t3. The retired
    // l1 is not sent.
    QCOMPARE(sentLinks.size(), 2);
    QCOMPARE(sentLinks.at(0).toObject(), storedLink2.toJson());

    // Link 2 kept as stored, link 3 written, link 1 retired, link 9 untouched.
    const TableBookingToTable l2 = m_session->row<TableBookingToTable>("l2");
    QCOMPARE(l2.toJson(), storedLink2.toJson());
    const QList<TableBookingToTable> t3 = m_session->rows<TableBookingToTable>("WHERE table_uuid = 't3'");
    QCOMPARE(t3.size(), 1);
    QCOMPARE(t3.first().uuid, sentLinks.at(1).toObject().value("uuid").toString());
    QCOMPARE(t3.first().table_booking_uuid, QStringLiteral("b1"));
    const TableBookingToTable l1 = m_session->row<TableBookingToTable>("l1");
    QVERIFY(kBookingTime.match(l1.deleted_at).hasMatch());
    // Retiring a link uses one time for both fields, so the two texts are equal to the
    // millisecond.
    QCOMPARE(l1.updated_at, l1.deleted_at);
    QCOMPARE(m_session->row<TableBookingToTable>("l9").updated_at, kOldTime);

    // The booking and order keep their identity and creation; the number 4
    // given as a JSON number is 0.
    const TableBooking b = m_session->row<TableBooking>("b1");
    QCOMPARE(b.created_by, 3);
    QCOMPARE(b.created_at, kOldTime);
    QVERIFY(b.updated_at != kOldTime);
    QCOMPARE(b.number_guests, 0);
    QCOMPARE(b.order_uuid, QStringLiteral("o1"));
    const Order o = m_session->row<Order>("o1");
    QCOMPARE(o.created_at, 1700000000);
    QCOMPARE(o.number_guests, 0);
    // The change resets the seeded cooking, delivery order to new, local and self, while its
    // creation time stays.
    QCOMPARE(o.status, QStringLiteral("new"));
    QCOMPARE(o.source, QStringLiteral("local"));
    QCOMPARE(o.source_type, QStringLiteral("self"));
    // The server has already accepted the change, so nothing is left in the queue to be sent
    // again.
    QCOMPARE(m_session->count("sync"), 0);
}

// The shift decides what happens to the order: with s1 it stays as stored, and with an empty shift
// it is marked deleted along with the booking. The request to the server is the same in both
// cases.
void TstBookingFlows::deleteBooking_data()
{
    QTest::addColumn<QString>("shift");
    QTest::newRow("order opened in a shift") << "s1";
    QTest::newRow("order never opened") << "";
}

void TstBookingFlows::deleteBooking()
{
    QFETCH(QString, shift);
    seedBooking();
    // Stores o1 a second time, now with the row's shift, in place of the one from seedBooking. The
    // copy read next is the baseline for the untouched case.
    QVERIFY(m_session->store(order("o1", shift)));
    const Order storedOrder = m_session->row<Order>("o1");
    m_server->route("DELETE", kOrders + "/o1", Reply::json(200, QJsonObject{}, true));
    QSignalSpy changed(&m_session->env, &AppEnv::tablesChanged);
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(flowtest::values(run<DeleteBookingTableFlow>({{"uuid", "b1"}})), QVariantList());
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.first().method, QByteArray("DELETE"));
    QCOMPARE(m_server->requests.first().path, kOrders + "/o1");

    // One time text for the booking and its live links.
    const TableBooking b = m_session->row<TableBooking>("b1");
    QVERIFY(kBookingTime.match(b.deleted_at).hasMatch());
    QCOMPARE(b.updated_at, b.deleted_at);
    for (const QString &uuid : {"l1", "l2"}) {
        const TableBookingToTable l = m_session->row<TableBookingToTable>(uuid);
        QCOMPARE(l.deleted_at, b.deleted_at);
        QCOMPARE(l.updated_at, b.deleted_at);
    }
    // The link to t9 was retired earlier, and deleting the booking must not stamp it again.
    QCOMPARE(m_session->row<TableBookingToTable>("l9").updated_at, kOldTime);

    const Order o = m_session->row<Order>("o1");
    if (shift.isEmpty()) {
        QVERIFY(o.deleted_at >= before);
        QCOMPARE(o.updated_at, o.deleted_at);
    } else {
        QCOMPARE(o.toJson(), storedOrder.toJson());
    }
    QCOMPARE(m_session->count("sync"), 0);
    QVERIFY(changed.wait(5000) || !changed.isEmpty());
    // The set is the same for both data rows, so order is announced even when the order itself was
    // left as stored.
    QCOMPARE(changed.first().first().value<TableSet>(), (TableSet{"order", "table_booking"}));
}

// The requests column separates local refusals, which must come before anything is sent, from the
// server's own refusal, which takes one request. An empty description means that the returned
// texts are not compared for that row.
void TstBookingFlows::deleteBookingRefusals_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("orderUuid");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("requests");
    QTest::newRow("unknown booking") << "nope" << "o1" << Reply() << "Не найдено бронирование" << 0;
    QTest::newRow("no uuid") << "" << "o1" << Reply() << "Не найдено бронирование" << 0;
    // The whole text has to be treated as one value. It equals no stored uuid, so b1 must not be
    // found or deleted.
    QTest::newRow("quote in uuid") << "b1' OR '1'='1" << "o1" << Reply() << "Не найдено бронирование" << 0;
    QTest::newRow("missing order") << "b1" << "gone" << Reply() << "Не найден заказ" << 0;
    QTest::newRow("server refuses") << "b1" << "o1" << Reply::json(404, QJsonObject{{"message", "no"}}) << "" << 1;
}

void TstBookingFlows::deleteBookingRefusals()
{
    QFETCH(QString, uuid);
    QFETCH(QString, orderUuid);
    QFETCH(Reply, reply);
    QFETCH(QString, description);
    QFETCH(int, requests);
    seedBooking();
    // Points b1 at the row's order. With gone the booking exists but its order doesn't, while o1
    // stays in the table for the final check.
    QVERIFY(m_session->store(booking("b1", orderUuid)));
    m_server->route("DELETE", kOrders + "/o1", reply);
    dbtest::LogCapture capture;
    const QVariantList result = flowtest::values(run<DeleteBookingTableFlow>({{"uuid", uuid}}));
    QCOMPARE(result.size(), 2);
    if (!description.isEmpty()) {
        QCOMPARE(result.at(0).toString(), QStringLiteral("Не удалось удалить бронирование"));
        QCOMPARE(result.at(1).toString(), description);
    }
    QCOMPARE(m_server->requests.size(), requests);
    const QList<dbtest::LogRecord> logged = records("DELETEBOOKINGTABLE");
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().level, 2);
    // Whichever step refused, the booking, its link and the order keep their seeded state, so
    // nothing is half deleted.
    QCOMPARE(m_session->row<TableBooking>("b1").updated_at, kOldTime);
    QCOMPARE(m_session->row<TableBookingToTable>("l1").updated_at, kOldTime);
    QCOMPARE(m_session->row<Order>("o1").deleted_at, 0);
}

// Opening moves the booked order into the current shift, gives it a number and a table, and queues
// the change in the outbox. No route is set, since the flow reports through the queue and doesn't
// wait for the server.
void TstBookingFlows::openOrderBooking()
{
    Shift shift;
    shift.uuid = QStringLiteral("s1");
    m_session->env.generalShift.set(shift);
    // An older order from another shift with number 41. The opened order gets 42, so numbering
    // continues across shifts instead of starting again in s1.
    Order earlier = order("o0", "s0", "41");
    earlier.created_at = 1600000000;
    QVERIFY(m_session->store(earlier));
    QVERIFY(m_session->store(booking("b1", "o1")));
    // The retired link is stored first on purpose: taking simply the first row would give t9,
    // while the first live link gives t1.
    QVERIFY(m_session->store(QList<TableBookingToTable>{link("l9", "b1", "t9", kOldTime), link("l1", "b1", "t1"),
                                                        link("l2", "b1", "t2")}));
    QVERIFY(m_session->store(order("o1")));
    QSignalSpy changed(&m_session->env, &AppEnv::tablesChanged);

    QCOMPARE(flowtest::values(run<OpenOrderBookingFlow>({{"uuid", "b1"}})), QVariantList());
    const Order o = m_session->row<Order>("o1");
    QCOMPARE(o.shift_uuid, QStringLiteral("s1"));
    QCOMPARE(o.number, QStringLiteral("42"));
    QCOMPARE(o.table_uuid, QStringLiteral("t1"));
    QCOMPARE(o.status, QStringLiteral("cooking"));
    // Opening changes the stored order: stamped after it.
    QVERIFY(o.updated_at > 1700000100);
    QCOMPARE(m_session->row<TableBooking>("b1").updated_at, kOldTime);

    const QList<flowtest::OutboxRow> outbox = m_session->outbox();
    QCOMPARE(outbox.size(), 1);
    QCOMPARE(outbox.first().name, QStringLiteral("order"));
    QCOMPARE(outbox.first().entityUuid, QStringLiteral("o1"));
    // The body holds the three changed fields plus the uuid and both times, not the whole order;
    // status and source are absent because they didn't change.
    QCOMPARE(outbox.first().body, (QJsonObject{{"shift_uuid", "s1"},
                                               {"number", "42"},
                                               {"table_uuid", "t1"},
                                               {"uuid", "o1"},
                                               {"created_at", 1700000000},
                                               {"updated_at", o.updated_at}}));
    QVERIFY(changed.wait(5000) || !changed.isEmpty());
    QCOMPARE(changed.first().first().value<TableSet>(), TableSet{"order"});

    // Opened again: moved and renumbered, a second outbox row.
    QCOMPARE(flowtest::values(run<OpenOrderBookingFlow>({{"uuid", "b1"}})), QVariantList());
    // The order's own 42 is now the number to continue from, so opening it again gives 43.
    QCOMPARE(m_session->row<Order>("o1").number, QStringLiteral("43"));
    QCOMPARE(m_session->outbox().size(), 2);
}

// All three cases give the same texts, because an unknown booking or an absent uuid also ends in
// no order being found. The delete flow, by contrast, reports a missing booking separately.
void TstBookingFlows::openOrderBookingRefusals_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("orderUuid");
    QTest::newRow("unknown booking") << QJsonObject{{"uuid", "nope"}} << "o1";
    QTest::newRow("no uuid") << QJsonObject() << "o1";
    QTest::newRow("missing order") << QJsonObject{{"uuid", "b1"}} << "gone";
}

void TstBookingFlows::openOrderBookingRefusals()
{
    QFETCH(QJsonObject, args);
    QFETCH(QString, orderUuid);
    QVERIFY(m_session->store(booking("b1", orderUuid)));
    QVERIFY(m_session->store(order("o1")));
    dbtest::LogCapture capture;
    QCOMPARE(flowtest::values(run<OpenOrderBookingFlow>(args)),
             (QVariantList{"Не удалось подтвердить бронирование", "Не найден заказ"}));
    QCOMPARE(records("OPENORDERBOOKING").size(), 1);
    QCOMPARE(m_session->count("sync"), 0);
    // In the first two rows o1 exists and b1 points to it, yet it must not be numbered when the
    // given uuid doesn't lead there.
    QVERIFY(m_session->row<Order>("o1").number.isEmpty());
}

int main(int argc, char **argv)
{
    // Local times are read in a fixed zone, away from UTC + 3.
    qputenv("TZ", "Asia/Yekaterinburg");
    // The server, the signal spies and processEvents need an application object, so it is created
    // before the tests run.
    QCoreApplication app(argc, argv);
    TstBookingFlows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bookingflows.moc"

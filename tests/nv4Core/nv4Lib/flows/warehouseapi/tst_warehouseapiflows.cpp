/*
 * Saves and removes warehouse documents through two flows whose results land in the http_sync
 * outbox table, and checks the rows, the answers and the log. Each test gets a new session with a
 * closing date and user 9. Saving compares the document's dates with the closing date and then
 * queues a patch or a post, depending on the id; removing either withdraws the queued rows of a
 * document or queues a deletion. One test also lets the synchronisation send a saved document to a
 * local HTTP server. An empty answer means there was no error, and an error is a pair of texts.
 */
#include <QDateTime>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "apitestsupport.h"
#include "dbtestsupport.h"
#include "flowtestsupport.h"
#include "httptestsupport.h"
#include "testsupport.h"

#include "entities/sync.h"
#include "flows/warehouseapi/removewarehouseapiflow.h"
#include "flows/warehouseapi/savewarehouseapiflow.h"
#include "services/nvapi.h"
#include "services/syncdb/backsyncdbservice.h"

using httptest::HttpServer;
using httptest::Reply;

namespace {
// Local midnight of the closing date (the zone is pinned in main()).
qint64 closingDate()
{
    // Built in local time, like the date texts in the documents, so the comparison does not depend
    // on the zone as long as both sides use the same one.
    return QDateTime(QDate(2026, 3, 1), QTime(0, 0)).toSecsSinceEpoch();
}

// One outbox row as read back by httpRows(). uuid identifies the queue entry and entityUuid the
// document it is about, so several rows may share an entityUuid. The field order must match the
// brace initialisation in httpRows().
struct HttpRow
{
    QString uuid;
    QString entityUuid;
    QString name;
    QJsonObject body;
    bool isSync = false;
    int updatedBy = 0;
    qint64 updatedAt = 0;
};
} // namespace

// The warehouse document flows: dates checked, documents queued in the REST
// outbox or withdrawn from it, and sent by the server synchronisation.
class TstWarehouseApiFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void save_data();
    void save();
    void savedDocumentIsSentByTheCycle_data();
    void savedDocumentIsSentByTheCycle();
    void remove_data();
    void remove();
    void readOnlyOutboxWritesNothing_data();
    void readOnlyOutboxWritesNothing();
    void failedWritesAnswerTheError_data();
    void failedWritesAnswerTheError();
    void logNamesAndIdValues();

private:
    QList<HttpRow> httpRows() const;
    void queue(const QString &uuid, const QString &entity, bool sent);

    std::unique_ptr<flowtest::Session> m_session;
};

void TstWarehouseApiFlows::init()
{
    m_session = std::make_unique<flowtest::Session>();
    CommonConfig config;
    // With this limit set, a document dated before it is refused; save() replaces the
    // configuration for the rows that need no limit.
    config.date_closing_financial_transactions = closingDate();
    m_session->env.commonConfig.set(config);
    User user;
    // Expected in updated_by of the rows the flows write, whereas rows seeded by queue() carry 1.
    user.id = 9;
    m_session->env.user.set(user);
}

void TstWarehouseApiFlows::cleanup()
{
    // Pool tasks may still be using the session, so they have to finish before it is destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_session.reset();
}

QList<HttpRow> TstWarehouseApiFlows::httpRows() const
{
    QList<HttpRow> rows;
    QSqlQuery q(m_session->connection());
    // Ordering by id returns the rows as they were inserted, which lets remove() treat the last
    // one as the newest.
    q.exec("SELECT uuid, entity_uuid, name, body, is_sync, updated_by, updated_at FROM http_sync ORDER BY id");
    while (q.next())
        rows << HttpRow{q.value(0).toString(),
                        q.value(1).toString(),
                        q.value(2).toString(),
                        QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object(),
                        q.value(4).toBool(),
                        q.value(5).toInt(),
                        q.value(6).toLongLong()};
    return rows;
}

// Writes an outbox row directly, past the flows and past the sync model, so a test that depends on
// the model must update it afterwards.
void TstWarehouseApiFlows::queue(const QString &uuid, const QString &entity, bool sent)
{
    QVERIFY(m_session->exec("INSERT INTO http_sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                            "VALUES (?, ?, 'warehouse_writeoff', '{}', ?, 1, 1)",
                            {uuid, entity, sent}));
}

// An empty error column means the document must be accepted; only then do the id and operation
// columns apply, and they describe the body that gets queued.
void TstWarehouseApiFlows::save_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QString>("operation");

    const QString early = "Дата проведения не может быть раньше разрешенной";
    const QString earlyDoc = "Входящая дата не может быть раньше разрешенной";
    const QString ok = "2026-03-02 10:00:00";
    QTest::newRow("invoice with a server id")
        << "warehouse_invoice" << QJsonObject{{"id", 57}, {"uuid", "d1"}, {"processed_at", ok}, {"doc_date", ok}}
        << true << "" << QJsonValue(57) << "patch";
    QTest::newRow("write-off without id")
        << "warehouse_writeoff" << QJsonObject{{"uuid", "d1"}, {"processed_at", ok}} << true << ""
        << QJsonValue(QJsonValue::Null) << "post";
    // Id 0 is handled like a missing id: null in the body and a post.
    QTest::newRow("id 0") << "warehouse_inventory" << QJsonObject{{"id", 0}, {"processed_at", ok}} << true << ""
                          << QJsonValue(QJsonValue::Null) << "post";
    // The limit is inclusive. A time equal to the closing date passes, and the next row, one
    // second earlier, is refused.
    QTest::newRow("processed at the closing date")
        << "warehouse_writeoff" << QJsonObject{{"processed_at", "2026-03-01 00:00:00"}} << true << ""
        << QJsonValue(QJsonValue::Null) << "post";
    QTest::newRow("processed a second before") << "warehouse_writeoff"
                                               << QJsonObject{{"processed_at", "2026-02-28 23:59:59"}} << true
                                               << early << QJsonValue() << "";
    // A text that does not parse is refused just like an early date, although this one names the
    // closing day. The row after it shows that the same text passes when no closing date is set.
    QTest::newRow("processed_at unreadable") << "warehouse_writeoff" << QJsonObject{{"processed_at", "01.03.2026"}}
                                             << true << early << QJsonValue() << "";
    QTest::newRow("processed_at unreadable, no closing date")
        << "warehouse_writeoff" << QJsonObject{{"processed_at", "01.03.2026"}} << false << ""
        << QJsonValue(QJsonValue::Null) << "post";
    QTest::newRow("invoice with an early doc_date")
        << "warehouse_invoice" << QJsonObject{{"processed_at", ok}, {"doc_date", "2026-02-28 23:59:59"}} << true
        << earlyDoc << QJsonValue() << "";
    // For an invoice a missing doc_date is refused in the same way as an early one. The write-off
    // below is accepted even with a doc_date years too early, since that key is checked for
    // invoices only.
    QTest::newRow("invoice without doc_date")
        << "warehouse_invoice" << QJsonObject{{"processed_at", ok}} << true << earlyDoc << QJsonValue() << "";
    QTest::newRow("write-off with an early doc_date")
        << "warehouse_writeoff" << QJsonObject{{"processed_at", ok}, {"doc_date", "2020-01-01 00:00:00"}} << true
        << "" << QJsonValue(QJsonValue::Null) << "post";
    // The name does not have to be one of the known documents: the id alone decides between patch
    // and post.
    QTest::newRow("other resource name")
        << "warehouse_other" << QJsonObject{{"id", 3}, {"processed_at", ok}} << true << "" << QJsonValue(3) << "patch";
}

void TstWarehouseApiFlows::save()
{
    QFETCH(QString, tableName);
    QFETCH(QJsonObject, document);
    QFETCH(bool, closing);
    QFETCH(QString, error);
    QFETCH(QJsonValue, id);
    QFETCH(QString, operation);
    // A default configuration has no closing date, which lifts the limit.
    if (!closing)
        m_session->env.commonConfig.set(CommonConfig());
    // Keys the flow does not read pass through whole, quotes included.
    document.insert("comment", "it's \"fine\"'); DROP TABLE http_sync; --");
    // A nested list with a fraction shows that structure and numbers survive the trip through the
    // stored text.
    document.insert("lines", QJsonArray{QJsonObject{{"qty", 1.5}}});

    dbtest::LogCapture capture;
    SaveWarehouseApiFlow flow(&m_session->env, m_session->services,
                              {{"args", document}, {"tableName", tableName}});
    // Taken before the run in whole seconds, so updated_at can equal it but cannot be smaller.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QVariantList result = flowtest::values(flowtest::run(flow));
    const QList<HttpRow> rows = httpRows();
    // A refusal answers the reason with an empty second text, queues nothing and logs exactly one
    // record.
    if (!error.isEmpty()) {
        QCOMPARE(result, (QVariantList{error, QString()}));
        QVERIFY(rows.isEmpty());
        QCOMPARE(dbtest::LogCapture::records().size(), 1);
        QCOMPARE(dbtest::LogCapture::records().first().text,
                 "[FLOW][SAVEWAREHOUSEAPI] status=error msg=\"" + error + "\" desc=\"\"");
        QCOMPARE(dbtest::LogCapture::records().first().level, 2);
        return;
    }
    QCOMPARE(result, QVariantList());
    QCOMPARE(rows.size(), 1);
    const HttpRow row = rows.first();
    QCOMPARE(row.name, tableName);
    QVERIFY(!row.isSync);
    QCOMPARE(row.updatedBy, 9);
    QVERIFY(row.updatedAt >= before);
    // The length of a UUID written without braces: 32 digits and 4 hyphens. With braces it would
    // be 38.
    QCOMPARE(row.uuid.size(), 36);
    // The document's own uuid becomes the entity uuid. Without one, a new value is generated for
    // the column; it differs from the entry's uuid and is not added to the body.
    if (document.contains("uuid"))
        QCOMPARE(row.entityUuid, document.value("uuid").toString());
    else
        QVERIFY(row.entityUuid.size() == 36 && row.entityUuid != row.uuid && !row.body.contains("uuid"));
    // The body is the document plus the operation, with the id normalised: an id of 0 is
    // overwritten by null here, while 57 stays 57.
    QJsonObject expected = document;
    expected.insert("type_operation", operation);
    expected.insert("id", id);
    QCOMPARE(row.body, expected);
    // These documents travel through the REST outbox only, so the separate sync table stays empty.
    QCOMPARE(m_session->count("sync"), 0);
}

void TstWarehouseApiFlows::savedDocumentIsSentByTheCycle_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    // A change names the server id in the path, while a creation has none yet and posts to the
    // collection.
    QTest::newRow("change") << "warehouse_invoice" << QJsonObject{{"id", 57}, {"uuid", "d1"}} << QByteArray("PATCH")
                            << QByteArray("/terminal/v1/warehouse/invoices/57");
    QTest::newRow("creation") << "warehouse_writeoff" << QJsonObject{{"uuid", "d2"}} << QByteArray("POST")
                              << QByteArray("/terminal/v1/warehouse/writeoffs");
}

void TstWarehouseApiFlows::savedDocumentIsSentByTheCycle()
{
    QFETCH(QString, tableName);
    QFETCH(QJsonObject, document);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    // Both dates lie after the closing date, so the save is accepted; the invoice row needs
    // doc_date as well.
    document.insert("processed_at", "2026-03-02 10:00:00");
    document.insert("doc_date", "2026-03-02 10:00:00");

    HttpServer server;
    QVERIFY(server.isListening());
    NVAPI api;
    QVERIFY(apitest::signIn(&api, &server));
    BackSyncDBService sync(&api, &m_session->env);

    SaveWarehouseApiFlow flow(&m_session->env, m_session->services, {{"args", document}, {"tableName", tableName}});
    QCOMPARE(flowtest::values(flowtest::run(flow)), QVariantList());
    // The second argument is a time limit in case the exchange never ends.
    QVERIFY(testsupport::waitForFinished(sync.httpSync(true), 15000));
    // The service is stopped and the pool drained before the results are read, and before api and
    // server, which it works with, go out of scope.
    sync.stop();
    QThreadPool::globalInstance()->waitForDone();

    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.first().method, method);
    QCOMPARE(server.requests.first().path, path);
    const QJsonObject sent = server.requests.first().json().object();
    // The operation only selects the HTTP method and is taken out of the body before sending.
    QVERIFY(!sent.contains("type_operation"));
    QCOMPARE(sent.value("uuid"), document.value("uuid"));
    // A sent row is kept and marked, not deleted.
    QVERIFY(httpRows().first().isSync);
}

void TstWarehouseApiFlows::remove_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("deletion");
    QTest::addColumn<QJsonValue>("deletionId");
    QTest::addColumn<QString>("deletionEntity");

    const QStringList all{"h1", "h2", "h3"};
    // Both rows of d1 go, the unsent h1 and the sent h2. Only h3 stays, because it belongs to d2.
    QTest::newRow("id 0 withdraws the document, sent rows too")
        << QJsonObject{{"id", 0}, {"uuid", "d1"}, {"tableName", "warehouse_writeoff"}} << QStringList{"h3"}
        << false << QJsonValue() << "";
    QTest::newRow("id missing, uuid without rows")
        << QJsonObject{{"uuid", "d9"}, {"tableName", "warehouse_writeoff"}} << all << false << QJsonValue() << "";
    // The text has to be compared as a value. Spliced into the SQL, it would turn the condition
    // true for all rows and empty the outbox.
    QTest::newRow("quote in the uuid removes nothing")
        << QJsonObject{{"id", 0}, {"uuid", "x' OR '1'='1"}, {"tableName", "warehouse_writeoff"}} << all
        << false << QJsonValue() << "";
    // With a non-zero id nothing is withdrawn: the rows already queued for d1 stay, and the
    // deletion is added after them.
    QTest::newRow("id 41 queues a deletion")
        << QJsonObject{{"id", 41}, {"uuid", "d1"}, {"tableName", "warehouse_invoice"}} << all << true
        << QJsonValue(41) << "d1";
    // Without a uuid there is nothing to withdraw by, so a deletion is queued even for id 0. The
    // id stays 0 here, unlike in a save, where it becomes null.
    QTest::newRow("id 0 without uuid queues a deletion of 0")
        << QJsonObject{{"id", 0}, {"tableName", "warehouse_inventory"}} << all << true << QJsonValue(0) << "";
}

void TstWarehouseApiFlows::remove()
{
    QFETCH(QJsonObject, args);
    QFETCH(QStringList, left);
    QFETCH(bool, deletion);
    QFETCH(QJsonValue, deletionId);
    QFETCH(QString, deletionEntity);
    queue("h1", "d1", false);
    queue("h2", "d1", true);
    queue("h3", "d2", false);
    // The rows were inserted behind the model's back, so it is loaded first and starts with the
    // two unsent ones, h1 and h3.
    QVERIFY(testsupport::waitForFinished(m_session->env.syncModel.update()));
    QCoreApplication::processEvents();

    RemoveWarehouseApiFlow flow(&m_session->env, m_session->services, args);
    QCOMPARE(flowtest::values(flowtest::run(flow)), QVariantList());
    const QList<HttpRow> rows = httpRows();
    QStringList uuids;
    for (const HttpRow &r : rows)
        uuids << r.uuid;
    if (!deletion) {
        QCOMPARE(uuids, left);
    } else {
        // The old rows must be unchanged and in front, with exactly one new row behind them.
        QCOMPARE(uuids.mid(0, left.size()), left);
        QCOMPARE(rows.size(), left.size() + 1);
        const HttpRow deletion = rows.last();
        QCOMPARE(deletion.name, args.value("tableName").toString());
        QCOMPARE(deletion.entityUuid, deletionEntity);
        QCOMPARE(deletion.updatedBy, 9);
        // QJsonObject returns its keys sorted, so the list has a fixed order; it also proves that
        // the body holds nothing else.
        QCOMPARE(deletion.body.keys(), (QStringList{"deleted_at", "id", "type_operation"}));
        QCOMPARE(deletion.body.value("id"), deletionId);
        QCOMPARE(deletion.body.value("type_operation").toString(), QStringLiteral("delete"));
        const QDateTime deletedAt =
            QDateTime::fromString(deletion.body.value("deleted_at").toString(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY(deletedAt.isValid());
        // A minute of tolerance in either direction allows for a slow run, while a time written in
        // another zone would be hours off.
        QVERIFY(qAbs(deletedAt.secsTo(QDateTime::currentDateTime())) < 60);
    }
    // The unsent count follows the table.
    QCoreApplication::processEvents();
    // The expected count comes from the rows just read: 1 after the withdrawal of d1, where only
    // h3 is left, and 3 after a deletion was queued, for h1, h3 and the new row. The model may
    // catch up late, so the comparison is retried.
    int unsent = 0;
    for (const HttpRow &r : rows)
        unsent += r.isSync ? 0 : 1;
    QTRY_COMPARE(m_session->env.syncModel.rowCount(), unsent);
}

void TstWarehouseApiFlows::readOnlyOutboxWritesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    // The save flow takes the document nested under args beside the table name, while the remove
    // rows pass their keys at the top level.
    QTest::newRow("save") << "save"
                          << QJsonObject{{"args", QJsonObject{{"processed_at", "2026-03-02 10:00:00"}}},
                                         {"tableName", "warehouse_writeoff"}};
    QTest::newRow("withdraw") << "remove" << QJsonObject{{"id", 0}, {"uuid", "d1"}};
    QTest::newRow("delete") << "remove" << QJsonObject{{"id", 41}, {"uuid", "d1"}};
}

void TstWarehouseApiFlows::readOnlyOutboxWritesNothing()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    // Gives the withdraw case a row it could remove, so the count of 1 at the end has a meaning
    // for all three commands.
    queue("h1", "d1", false);
    m_session->env.syncModel.setReadOnly(true);
    std::unique_ptr<IFlow> flow;
    if (command == "save")
        flow = std::make_unique<SaveWarehouseApiFlow>(&m_session->env, m_session->services, args);
    else
        flow = std::make_unique<RemoveWarehouseApiFlow>(&m_session->env, m_session->services, args);
    // A read-only outbox is not reported as an error. The answer is the same empty list as after a
    // successful write, so only the row count shows that nothing happened.
    QCOMPARE(flowtest::values(flowtest::run(*flow)), QVariantList());
    QCOMPARE(httpRows().size(), 1);
}

void TstWarehouseApiFlows::failedWritesAnswerTheError_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<QString>("tag");
    QTest::newRow("save") << "save"
                          << QJsonObject{{"args", QJsonObject{{"processed_at", "2026-03-02 10:00:00"}}},
                                         {"tableName", "warehouse_writeoff"}}
                          << "SAVEWAREHOUSEAPI";
    QTest::newRow("withdraw") << "remove" << QJsonObject{{"id", 0}, {"uuid", "d1"}} << "REMOVEWAREHOUSEAPI";
    QTest::newRow("delete") << "remove" << QJsonObject{{"id", 41}, {"uuid", "d1"}} << "REMOVEWAREHOUSEAPI";
}

void TstWarehouseApiFlows::failedWritesAnswerTheError()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(QString, tag);
    // All three commands need this table, so the save, the withdrawal and the deletion each run
    // into a real SQL error.
    QVERIFY(m_session->exec("DROP TABLE http_sync"));
    std::unique_ptr<IFlow> flow;
    if (command == "save")
        flow = std::make_unique<SaveWarehouseApiFlow>(&m_session->env, m_session->services, args);
    else
        flow = std::make_unique<RemoveWarehouseApiFlow>(&m_session->env, m_session->services, args);
    dbtest::LogCapture capture;
    const QVariantList result = flowtest::values(flowtest::run(*flow));
    QCOMPARE(result.size(), 2);
    // The database's own message is passed on as the second text of the answer.
    QVERIFY2(result.at(1).toString().contains("no such table: http_sync"), qPrintable(result.at(1).toString()));
    // Only records that start with the flow's tag are counted. Other layers may log the same
    // failure in their own words, but the flow itself must do so exactly once.
    int tagged = 0;
    for (const dbtest::LogRecord &r : dbtest::LogCapture::records())
        tagged += r.text.startsWith("[FLOW][" + tag + "] status=error msg=") ? 1 : 0;
    QCOMPARE(tagged, 1);
}

void TstWarehouseApiFlows::logNamesAndIdValues()
{
    // Constructed without an environment, which holds only while the constructors and name() do
    // not touch it; neither flow is run here.
    SaveWarehouseApiFlow save(nullptr, AppServices{}, {});
    RemoveWarehouseApiFlow remove(nullptr, AppServices{}, {});
    QCOMPARE(save.name(), QStringLiteral("save_warehouse_api_flow"));
    QCOMPARE(remove.name(), QStringLiteral("remove_warehouse_api_flow"));
    // Zero becomes null, the form that goes with a post, while a negative id is kept as it is.
    QCOMPARE(SaveWarehouseApiFlow::jsonValue(0), QJsonValue(QJsonValue::Null));
    QCOMPARE(SaveWarehouseApiFlow::jsonValue(-2), QJsonValue(-2));
}

// Written out because the zone must be in the environment before the first local time is
// converted; closingDate() and the document dates have to be read in the same one.
int main(int argc, char **argv)
{
    // The document dates are local times; the zone is pinned.
    qputenv("TZ", "Asia/Yekaterinburg");
    // Must exist before the tests run, as they process events and wait for asynchronous work.
    QCoreApplication app(argc, argv);
    TstWarehouseApiFlows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_warehouseapiflows.moc"

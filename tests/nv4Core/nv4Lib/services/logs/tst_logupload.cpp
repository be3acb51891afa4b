/*
 * Checks the upload of stored log records against a local HTTP server that keeps the requests it
 * gets. init() puts up the writer, its database, the server and the upload in that order,
 * addRows() fills the table directly, and upload() runs one upload to its end. Tests then compare
 * what the server received, which rows are marked is_sync, and what was logged or pushed. The
 * server's status and holdReplies stand in for a failing and a slow service.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "services/logs/logupload.h"
#include "services/logs/logwriter.h"
#include "testsupport.h"

using dbtest::LogCapture;
using httptest::HttpLogsApi;
using httptest::HttpServer;
using logtest::LogsDb;
using logtest::TempDataHome;

namespace {
// In alphabetical order, as the test sorts the keys before comparing. A field beyond these six,
// such as id or is_sync, would fail the test.
const QStringList kKeys = {QStringLiteral("file"),    QStringLiteral("function"),
                           QStringLiteral("level"),   QStringLiteral("line"),
                           QStringLiteral("message"), QStringLiteral("timestamp")};

// A body that is not a JSON array gives an empty array, which the size check in uploadsInBatches()
// then rejects.
QJsonArray bodyOf(const httptest::Request &request)
{
    return QJsonDocument::fromJson(request.body).array();
}
} // namespace

class TstLogUpload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void uploadsInBatches_data();
    void uploadsInBatches();
    void fifthFailurePushesOnce();
    void successResetsFailures();
    void oneUploadAtATime();
    void ownerGoneWhileInFlight();
    void withoutApiNothingIsSent();

private:
    // Stores `count` unsent records whose message names their row number.
    void addRows(int count);
    // Runs one upload to its end.
    bool upload();
    QList<int> syncedIds() const;

    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<LogCapture> m_capture;
    std::unique_ptr<LogWriter> m_writer;
    std::unique_ptr<LogsDb> m_db;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<HttpLogsApi> m_api;
    std::unique_ptr<LogUpload> m_upload;
    QStringList m_pushes;
};

void TstLogUpload::init()
{
    m_home = std::make_unique<TempDataHome>();
    m_capture = std::make_unique<LogCapture>();
    m_writer = std::make_unique<LogWriter>();
    // The database has to be ready before LogsDb opens it, so the writer's start is waited for.
    QVERIFY(testsupport::waitForFinished(m_writer->start()));
    m_db = std::make_unique<LogsDb>(LogWriter::databasePath());
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_api = std::make_unique<HttpLogsApi>(m_server->url(QStringLiteral("/v1/logs")));
    m_pushes.clear();
    // The upload is given plain pointers to the writer and the API, and its callback appends to
    // m_pushes, so cleanup() destroys it before any of them.
    m_upload = std::make_unique<LogUpload>(m_writer.get(), m_api.get(),
                                           [this](const QString &text) { m_pushes << text; });
}

void TstLogUpload::cleanup()
{
    m_upload.reset();
    m_api.reset();
    m_server.reset();
    m_db.reset();
    m_writer.reset();
    m_capture.reset();
    m_home.reset();
}

void TstLogUpload::addRows(int count)
{
    QVERIFY(m_db->exec(QStringLiteral("BEGIN")));
    QSqlQuery q(m_db->db());
    q.prepare(QStringLiteral("INSERT INTO logs (timestamp, level, message, file, line, function, "
                             "is_sync) VALUES (?, ?, ?, ?, ?, ?, 0)"));
    for (int i = 1; i <= count; ++i) {
        q.addBindValue(qint64(1700000000) + i);
        q.addBindValue(i % 5);
        q.addBindValue(QStringLiteral("record %1 \"q\" it's").arg(i));
        q.addBindValue(QStringLiteral("file%1.cpp").arg(i));
        q.addBindValue(i * 10);
        q.addBindValue(QStringLiteral("fn%1").arg(i));
        QVERIFY(q.exec());
    }
    QVERIFY(m_db->exec(QStringLiteral("COMMIT")));
}

bool TstLogUpload::upload()
{
    return testsupport::waitForFinished(m_upload->start(), 15000);
}

QList<int> TstLogUpload::syncedIds() const
{
    QList<int> ids;
    for (const QVariantList &row : m_db->rows(QStringLiteral("SELECT id FROM logs WHERE is_sync = 1 ORDER BY id")))
        ids << row.value(0).toInt();
    return ids;
}

void TstLogUpload::uploadsInBatches_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("batches");
    QTest::newRow("none") << 0 << QList<int>{};
    QTest::newRow("a few") << 7 << QList<int>{7};
    QTest::newRow("exactly one batch") << 100 << QList<int>{100};
    QTest::newRow("backlog") << 250 << QList<int>{100, 100, 50};
}

void TstLogUpload::uploadsInBatches()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, batches);
    addRows(rows);

    // One upload per batch, and one more that finds nothing left; each
    // upload ends only after its rows are marked.
    int marked = 0;
    // The <= gives one upload more than there are batches. For 250 rows the requests after each
    // round are 1, 2, 3, 3 and the marked rows 100, 200, 250, 250, as value(i, 0) adds nothing
    // past the end.
    for (qsizetype i = 0; i <= batches.size(); ++i) {
        QVERIFY(upload());
        marked += batches.value(i, 0);
        QCOMPARE(m_server->requests.size(), qMin(i + 1, batches.size()));
        QCOMPARE(m_db->count(QStringLiteral("WHERE is_sync = 1")), marked);
    }

    QSet<int> sent;
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const httptest::Request &request = m_server->requests.at(i);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/logs"));
        const QJsonArray body = bodyOf(request);
        QCOMPARE(body.size(), batches.at(i));
        for (const QJsonValue &v : body) {
            const QJsonObject o = v.toObject();
            QStringList keys = o.keys();
            keys.sort();
            QCOMPARE(keys, kKeys);
            // Gets the row number back from the line, which addRows() set to ten times that
            // number. The other fields are checked against it, and the set catches a row that was
            // sent twice.
            const int n = o.value(QStringLiteral("line")).toInt() / 10;
            QVERIFY(!sent.contains(n));
            sent.insert(n);
            QCOMPARE(o.value(QStringLiteral("message")).toString(),
                     QStringLiteral("record %1 \"q\" it's").arg(n));
            QCOMPARE(o.value(QStringLiteral("timestamp")).toInteger(), qint64(1700000000) + n);
            QCOMPARE(o.value(QStringLiteral("level")).toInt(), n % 5);
            QCOMPARE(o.value(QStringLiteral("file")).toString(), QStringLiteral("file%1.cpp").arg(n));
            QCOMPARE(o.value(QStringLiteral("function")).toString(), QStringLiteral("fn%1").arg(n));
        }
    }
    // The marked rows are exactly the rows sent (ids equal the row numbers).
    QList<int> expected(sent.cbegin(), sent.cend());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(syncedIds(), expected);
    QCOMPARE(int(sent.size()), rows);

    // An upload that finds nothing to send logs nothing, so there is one record per batch.
    QCOMPARE(LogCapture::matching(QStringLiteral("[LOGS]")).size(), batches.size());
    for (const dbtest::LogRecord &r : LogCapture::matching(QStringLiteral("[LOGS]"))) {
        QCOMPARE(r.text, QStringLiteral("[LOGS] op=sent status=ok"));
        QCOMPARE(r.level, 0);
    }
    QVERIFY(m_pushes.isEmpty());
}

void TstLogUpload::fifthFailurePushesOnce()
{
    addRows(3);
    m_server->status = 500;
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(upload());
        QCOMPARE(m_upload->failureCount(), i);
    }
    QVERIFY(m_pushes.isEmpty());
    // The fifth failure has a status of its own, so the push must name the latest error and not
    // the first. The count goes back to 0 with the push, and counting begins anew.
    m_server->status = 503;
    QVERIFY(upload());
    QCOMPARE(m_pushes, QStringList{QStringLiteral("Не удалось отправить логи: HTTP 503")});
    QCOMPARE(m_upload->failureCount(), 0);

    const auto warnings = LogCapture::matching(QStringLiteral("[LOGS] op=sent status=error"));
    QCOMPARE(warnings.size(), 5);
    for (const dbtest::LogRecord &r : warnings) {
        QCOMPARE(r.level, 2);
        QVERIFY2(r.text.startsWith(QStringLiteral("[LOGS] op=sent status=error msg=\"HTTP 50"))
                     && r.text.contains(QStringLiteral("\" desc=\"")),
                 qPrintable(r.text));
    }
    // The rows stay unsent for a later upload.
    QCOMPARE(m_db->count(QStringLiteral("WHERE is_sync = 0")), 3);
    // One request per upload: a failed one is not repeated within the same run.
    QCOMPARE(m_server->requests.size(), 5);
}

void TstLogUpload::successResetsFailures()
{
    addRows(1);
    m_server->status = 500;
    for (int i = 0; i < 4; ++i)
        QVERIFY(upload());
    QCOMPARE(m_upload->failureCount(), 4);

    m_server->status = 200;
    QVERIFY(upload());
    QCOMPARE(m_upload->failureCount(), 0);
    QVERIFY(logtest::waitUntil([&] { return m_db->count(QStringLiteral("WHERE is_sync = 1")) == 1; }));

    // The first row is already marked, so these uploads carry the new one. Four failures before
    // the success and four after it must push nothing; without the reset, the first failure here
    // would already be the fifth.
    addRows(1);
    m_server->status = 500;
    for (int i = 0; i < 4; ++i)
        QVERIFY(upload());
    QVERIFY(m_pushes.isEmpty());
    QVERIFY(upload());
    QCOMPARE(m_pushes.size(), 1);
}

void TstLogUpload::oneUploadAtATime()
{
    addRows(5);
    m_server->holdReplies = true;
    const QFuture<void> first = m_upload->start();
    QVERIFY(logtest::waitUntil([&] { return m_server->requests.size() == 1; }));
    QVERIFY(m_upload->isRunning());
    // A start during a running upload sends no request of its own, and its future stays open while
    // the first is held. The 50 ms wait keeps the event loop running, so that a second request
    // would have time to arrive.
    const QFuture<void> second = m_upload->start();
    QTest::qWait(50);
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(!second.isFinished());

    m_server->releaseReplies();
    QVERIFY(testsupport::waitForFinished(first));
    QVERIFY(testsupport::waitForFinished(second));
    QVERIFY(logtest::waitUntil([&] { return m_db->count(QStringLiteral("WHERE is_sync = 1")) == 5; }));
    QVERIFY(!m_upload->isRunning());
    QCOMPARE(m_server->requests.size(), 1);
}

void TstLogUpload::ownerGoneWhileInFlight()
{
    addRows(2);
    m_server->holdReplies = true;
    const QFuture<void> running = m_upload->start();
    QVERIFY(logtest::waitUntil([&] { return m_server->requests.size() == 1; }));
    // Destroys the upload between request and reply. Its future must still finish, so that a
    // caller waiting on it is not stuck, but the rows stay unmarked.
    m_upload.reset();
    m_server->releaseReplies();
    QVERIFY(testsupport::waitForFinished(running));
    QTest::qWait(50);
    // Nothing was marked after the owner had gone.
    QCOMPARE(m_db->count(QStringLiteral("WHERE is_sync = 1")), 0);
}

void TstLogUpload::withoutApiNothingIsSent()
{
    addRows(2);
    // With no API the future is already finished when start() returns, so there is nothing to wait
    // for, and the rows stay unsent.
    LogUpload upload(m_writer.get(), nullptr, {});
    QVERIFY(upload.start().isFinished());
    QVERIFY(!upload.isRunning());
    QCOMPARE(m_db->count(QStringLiteral("WHERE is_sync = 0")), 2);
}

QTEST_GUILESS_MAIN(TstLogUpload)
#include "tst_logupload.moc"

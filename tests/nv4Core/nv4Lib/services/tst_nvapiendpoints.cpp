/*
 * Runs an NVAPI client against an HTTP server object held by the test and checks both ends: what
 * the caller gets back and what went over the wire. init() builds a fresh directory, server,
 * client and settable clock, and login() fetches a token and then empties the server's request
 * log. A test sets the server's answer with route(), passes a request to take() to get an Outcome,
 * and compares that Outcome and the logged requests with what it expects. Moving the shared clock
 * past the token's lifetime makes the next request refresh the token first. The _data() slots
 * supply the rows for the tests they are named after.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

#include "httptestsupport.h"
#include "services/nvapi.h"
#include "shared/appexception.h"
#include "shared/networkexception.h"
#include "testsupport.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::Outcome;
using httptest::Request;
using httptest::take;

// Lets a Reply travel through QVariant, which the QTest data tables use for addColumn<Reply>() and
// QFETCH. It has to stand at global scope and before the first such use.
Q_DECLARE_METATYPE(httptest::Reply)

// The REST client's sync-off, upload, REST resource and client-orders
// requests against the back-office test server.
class TstNVAPIEndpoints : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function, and around each data row of it,
    // so no token, route or clock value carries over.
    void init();
    void cleanup();

    void upload();
    void uploadFileNameIsMadeSafe_data();
    void uploadFileNameIsMadeSafe();
    void uploadAfterRefresh();
    void uploadOfAMissingFile();
    void timedOutUploadReleasesTheFile();
    void syncOff_data();
    void syncOff();
    void restPaths_data();
    void restPaths();
    void restReplies_data();
    void restReplies();
    void restBodies();
    void clientOrders_data();
    void clientOrders();

private:
    // Kept out of the slots section, since Qt Test would otherwise run it as a test of its own.
    void login();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<NVAPI> m_api;
    // The client's clock, shared with the lambda given to setClock(). A test stores a new value
    // here to move time without waiting.
    std::shared_ptr<std::atomic<qint64>> m_now;
};

namespace {

// With the clock at 1000, a lifetime of 3600 ends at 4600. The value 99999 that some tests store
// is far past it.
QJsonObject tokenReply(const QString &access, const QString &refresh)
{
    return {{"access_token", access}, {"refresh_token", refresh}, {"expires_in", 3600}};
}

// Whether this process holds the file open.
bool isOpen(const QString &path)
{
    // The descriptor links show resolved paths, so a temporary directory reached through a symlink
    // would not match without this. The file must still exist, as canonicalFilePath() is empty for
    // a missing one.
    const QString target = QFileInfo(path).canonicalFilePath();
    // On Linux this directory holds one symlink per open descriptor of the process, named by
    // number and pointing at the opened file.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

} // namespace

// The server comes before the client because setHost() needs the address it is listening on.
void TstNVAPIEndpoints::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_api = std::make_unique<NVAPI>();
    m_api->useHttps(false);
    m_api->setHost(m_server->host());
    m_now = std::make_shared<std::atomic<qint64>>(1000);
    // The lambda captures its own shared_ptr, so the counter stays valid for as long as the client
    // keeps the callback.
    m_api->setClock([now = m_now] { return now->load(); });
}

// The client goes first, while the server it talks to still exists. Events left over from both are
// then processed before the directory and its files are removed.
void TstNVAPIEndpoints::cleanup()
{
    m_api.reset();
    m_server.reset();
    QCoreApplication::processEvents();
    m_dir.reset();
}

void TstNVAPIEndpoints::login()
{
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("A1", "R1")));
    QVERIFY(!take(m_api->requestToken(HttpServer::domain(), "u1")).failed);
    // Drops the token request, so that requests.at(0) in a test is the first request made after
    // login.
    m_server->requests.clear();
}

void TstNVAPIEndpoints::upload()
{
    login();
    QByteArray bytes;
    // Gives 18890 digits and 5000 zero bytes, 23890 bytes in all. Code that treated the content as
    // a C string would stop after the first "0".
    for (int i = 0; i < 5000; ++i)
        bytes += QByteArray::number(i) + '\0';
    const QString path = m_dir->filePath("point.db");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the content to disk before the client reads it, and keeps the test's own
    // descriptor from being found by isOpen() below.
    file.close();
    m_server->route("POST", "/terminal/v1/uploads/db", Reply::json(200, QJsonObject{{"id", 5}}));

    const Outcome o = take(m_api->requestUpload("db", path));
    QVERIFY2(!o.failed, qPrintable(o.message));
    QCOMPARE(o.result, QJsonObject({{"id", 5}}));
    QCOMPARE(m_server->requests.size(), 1);
    const Request &r = m_server->requests.at(0);
    QCOMPARE(r.path, QByteArray("/terminal/v1/uploads/db"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer A1"));
    QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(r.parts.size(), 1);
    QCOMPARE(r.parts.at(0).name, QByteArray("file"));
    QCOMPARE(r.parts.at(0).filename, QByteArray("point.db"));
    QCOMPARE(r.parts.at(0).body, bytes);
    // Polled, not checked once, because the client may let go of the file a little after the
    // outcome arrives.
    QVERIFY(httptest::waitFor([&] { return !isOpen(path); }));
}

void TstNVAPIEndpoints::uploadFileNameIsMadeSafe_data()
{
    // "name" is the file's name on disk, "sent" the exact bytes expected between the quotes of the
    // header. CR, LF, tab and the double quote become %0D, %0A, %09 and %22; spaces, colons and
    // equals signs stay as they are.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("CR LF and a quote") << QStringLiteral("crash-x\r\nX-Evil: 1\".zip")
                                       << QByteArray("crash-x%0D%0AX-Evil: 1%22.zip");
    QTest::newRow("a quote closing early, LF and tab")
        << QStringLiteral("a\" b=\"c\n\td.zip") << QByteArray("a%22 b=%22c%0A%09d.zip");
    // Non-ASCII letters go out as raw UTF-8, not percent-encoded.
    QTest::newRow("letters beyond ASCII stay") << QStringLiteral("дамп ā.zip") << QStringLiteral("дамп ā.zip").toUtf8();
}

// What the server receives: one part whose header holds the name quoted
// whole, no header line or quote of the name's own.
void TstNVAPIEndpoints::uploadFileNameIsMadeSafe()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sent);
    login();
    // The file is really created under the odd name, so the file system must accept line breaks
    // and quotes in names, as Linux ones do.
    const QString path = m_dir->filePath(name);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.write("dump bytes");
    file.close();
    m_server->route("POST", "/terminal/v1/uploads/dump", Reply::json(200, QJsonObject{}));

    const Outcome o = take(m_api->requestUpload("dump", path));
    QVERIFY2(!o.failed, qPrintable(o.message));
    QCOMPARE(m_server->requests.size(), 1);
    const Request &r = m_server->requests.at(0);
    // The blank line at the end is part of the match: it shows that Content-Disposition is the
    // last header before the content.
    const QByteArray header = "Content-Disposition: form-data; name=\"file\"; filename=\"" + sent + "\"\r\n\r\n";
    QVERIFY2(r.body.contains(header), r.body.constData());
    // The text "X-Evil" is still there inside the escaped file name, so the check looks for it
    // just at the start of a line.
    QVERIFY(!r.body.contains("\r\nX-Evil"));
    QCOMPARE(r.body.count("Content-Disposition"), 1);
    QCOMPARE(r.parts.size(), 1);
    QCOMPARE(r.parts.at(0).headers.keys(), QList<QByteArray>{"content-disposition"});
    QCOMPARE(r.parts.at(0).name, QByteArray("file"));
    QCOMPARE(r.parts.at(0).filename, sent);
    QCOMPARE(r.parts.at(0).body, QByteArray("dump bytes"));
}

void TstNVAPIEndpoints::uploadAfterRefresh()
{
    login();
    // Expires token A1, so the upload has to fetch a new one before it can send the file.
    m_now->store(99999);
    const QString path = m_dir->filePath("dump.zip");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK-dump");
    file.close();
    // Takes the place of the reply set by login(), so the refresh hands out A2 and the two tokens
    // can be told apart.
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("A2", "R2")));
    m_server->route("POST", "/terminal/v1/uploads/dump", Reply::json(200, QJsonObject{}));
    QVERIFY(!take(m_api->requestUpload("dump", path)).failed);
    QCOMPARE(m_server->requests.size(), 2);
    QCOMPARE(m_server->requests.at(0).path, QByteArray("/terminal/v1/oauth/token"));
    const Request &r = m_server->requests.at(1);
    QCOMPARE(r.header("authorization"), QByteArray("Bearer A2"));
    // value(0) yields an empty part if none arrived, so the comparison fails normally where at(0)
    // would be out of range.
    QCOMPARE(r.parts.value(0).filename, QByteArray("dump.zip"));
    QCOMPARE(r.parts.value(0).body, QByteArray("PK-dump"));
}

// A file that cannot be opened fails locally: the outcome is not a network error, nothing reaches
// the server and errorRequest is not emitted.
void TstNVAPIEndpoints::uploadOfAMissingFile()
{
    login();
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    const QString path = m_dir->filePath("missing.db");
    const Outcome o = take(m_api->requestUpload("db", path));
    QVERIFY(o.failed);
    QVERIFY(!o.isNetwork);
    QCOMPARE(o.message, QStringLiteral("Не удалось открыть файл"));
    QVERIFY2(o.description.contains(path), qPrintable(o.description));
    QCOMPARE(m_server->requests.size(), 0);
    QCOMPARE(errors.size(), 0);
}

void TstNVAPIEndpoints::timedOutUploadReleasesTheFile()
{
    login();
    m_api->setTimeouts({10000, 300});
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    const QString path = m_dir->filePath("point.db");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    file.close();
    m_server->route("POST", "/terminal/v1/uploads/db", Reply::withMode(Reply::Mode::NoReply));
    const Outcome o = take(m_api->requestUpload("db", path));
    // 4 is QNetworkReply::TimeoutError.
    QCOMPARE(o.networkCode, 4);
    QCOMPARE(errors.size(), 1);
    // The descriptor must be released on the failure path too, not just after a finished upload.
    QVERIFY(httptest::waitFor([&] { return !isOpen(path); }));
}

void TstNVAPIEndpoints::syncOff_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("fails");
    // "code" is the QNetworkReply error, not the HTTP status or the code in the server's JSON.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    // HTTP 400 maps to ProtocolInvalidOperationError. The server code 1001 selects the client's
    // own message, and the server's text "m" moves to the description.
    QTest::newRow("server code 1001") << Reply::json(400, QJsonObject{{"code", 1001}, {"message", "m"}}) << true
                                      << int(QNetworkReply::ProtocolInvalidOperationError)
                                      << QStringLiteral("Требуется uuid") << QStringLiteral("m");
    // An empty body on a 200 counts as success and gives an empty object.
    QTest::newRow("empty success") << Reply::raw(200, "") << false << 0 << QString() << QString();
    QTest::newRow("time-out") << Reply::withMode(Reply::Mode::NoReply) << true << 4
                              << QStringLiteral("Время ожидания подключения к серверу истекло") << QString();
}

void TstNVAPIEndpoints::syncOff()
{
    QFETCH(Reply, reply);
    QFETCH(bool, fails);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, description);
    login();
    m_api->setTimeouts({10000, 300});
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("POST", "/terminal/v1/sync-off", reply);
    const Outcome o = take(m_api->requestSyncOff());
    QCOMPARE(o.failed, fails);
    // A failure is reported twice over, in the outcome and by exactly one errorRequest signal.
    QCOMPARE(errors.size(), fails ? 1 : 0);
    if (fails) {
        QCOMPARE(o.networkCode, code);
        QCOMPARE(o.message, message);
        QCOMPARE(o.description, description);
    } else {
        QCOMPARE(o.result, QJsonObject());
    }
    const Request &r = m_server->requests.at(0);
    // The POST has no body at all, not even "{}", yet still declares a JSON content type.
    QCOMPARE(r.body, QByteArray());
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer A1"));
}

void TstNVAPIEndpoints::restPaths_data()
{
    QTest::addColumn<QString>("endPoint");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("query");
    QTest::newRow("leading slash") << "/orders" << QByteArray("/terminal/v1/orders") << QStringList();
    // The end point is appended to "/terminal/v1" as plain text, so the caller has to supply the
    // slash.
    QTest::newRow("no leading slash: glued to v1") << "orders" << QByteArray("/terminal/v1orders") << QStringList();
    QTest::newRow("empty") << "" << QByteArray("/terminal/v1") << QStringList();
    QTest::newRow("text after ? is the query")
        << "/warehouse/writeoffs?expand=createdBy,warehouseWriteoffItems&is_deleted=false&per_page=100"
        << QByteArray("/terminal/v1/warehouse/writeoffs")
        << QStringList{"expand=createdBy,warehouseWriteoffItems", "is_deleted=false", "per_page=100"};
}

void TstNVAPIEndpoints::restPaths()
{
    QFETCH(QString, endPoint);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, query);
    login();
    // No route is set for these paths. The test relies on the server's default answer being one
    // the client takes as success.
    QVERIFY(!take(m_api->requestGet(endPoint)).failed);
    QVERIFY(!take(m_api->requestCreate({}, endPoint)).failed);
    QVERIFY(!take(m_api->requestPatch({{"a", 1}}, endPoint)).failed);
    QVERIFY(!take(m_api->requestDelete(endPoint)).failed);
    const QList<QByteArray> methods{"GET", "POST", "PATCH", "DELETE"};
    // Four requests also means no token refresh came between them, since the clock has not moved.
    QCOMPARE(m_server->requests.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const Request &r = m_server->requests.at(i);
        QCOMPARE(r.method, methods.at(i));
        QCOMPARE(r.path, path);
        // Rebuilt as a list, so the order of the parameters is compared as well as their values.
        QStringList sent;
        for (const auto &[name, value] : r.query)
            sent << name + '=' + value;
        QCOMPARE(sent, query);
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("accept-encoding"), QByteArray("gzip"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer A1"));
    }
    // GET and DELETE carry no body; create and patch compact JSON.
    QCOMPARE(m_server->requests.at(0).body, QByteArray());
    QCOMPARE(m_server->requests.at(1).body, QByteArray("{}"));
    QCOMPARE(m_server->requests.at(2).body, QByteArray("{\"a\":1}"));
    QCOMPARE(m_server->requests.at(3).body, QByteArray());
}

void TstNVAPIEndpoints::restReplies_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("fails");
    // For rows that succeed this is the expected result; for rows that fail it is the expected
    // error body.
    QTest::addColumn<QJsonObject>("object");
    const QJsonObject invoice{{"id", 17}, {"number", "A-1"}};
    QTest::newRow("plain json: not gzip, so empty") << Reply::json(200, invoice) << false << QJsonObject();
    QTest::newRow("gzip object") << Reply::json(200, invoice, true) << false << invoice;
    // Results are objects, so a valid array comes back as an empty object and not as a failure.
    QTest::newRow("gzip array") << Reply::json(200, QJsonArray{invoice}, true) << false << QJsonObject();
    // The gzip flag is set by hand on a raw reply, which gives a body that unpacks but does not
    // parse.
    QTest::newRow("gzip, not json") << [] {
        Reply r = Reply::raw(200, "not json");
        r.gzip = true;
        return r;
    }() << false << QJsonObject();
    QTest::newRow("404 gzip error body") << Reply::json(404, QJsonObject{{"message", "gone"}}, true) << true
                                         << QJsonObject{{"message", "gone"}};
    QTest::newRow("404 plain error body") << Reply::json(404, QJsonObject{{"message", "gone"}}) << true
                                          << QJsonObject();
}

void TstNVAPIEndpoints::restReplies()
{
    QFETCH(Reply, reply);
    QFETCH(bool, fails);
    QFETCH(QJsonObject, object);
    login();
    QSignalSpy errors(m_api.get(), &NVAPI::errorRequest);
    m_server->route("GET", "/terminal/v1/warehouse/invoices/17", reply);
    const Outcome o = take(m_api->requestGet("/warehouse/invoices/17"));
    QCOMPARE(o.failed, fails);
    QCOMPARE(errors.size(), fails ? 1 : 0);
    if (fails) {
        QVERIFY(o.isApiError);
        QCOMPARE(o.networkCode, int(QNetworkReply::ContentNotFoundError));
        QCOMPARE(o.body, object);
        // For the plain 404 row the object is empty, so the expected description is an empty
        // string.
        QCOMPARE(o.description, object.value("message").toString());
    } else {
        QCOMPARE(o.result, object);
    }
}

void TstNVAPIEndpoints::restBodies()
{
    login();
    m_now->store(99999);
    m_server->route("POST", "/terminal/v1/oauth/token", Reply::json(200, tokenReply("A2", "R2")));
    // The keys are deliberately out of order: QJsonObject keeps them sorted, so z, a, m is written
    // as a, m, z. Compact output drops spaces between tokens but keeps the one inside "x y".
    const QJsonObject body{{"z", 1}, {"a", QJsonArray{1, "x y"}}, {"m", QJsonObject{{"k", true}}}};
    QVERIFY(!take(m_api->requestCreate(body, "/orders")).failed);
    // After the refresh the same body goes to the same path, once.
    QCOMPARE(m_server->requests.size(), 2);
    const Request &r = m_server->requests.at(1);
    QCOMPARE(r.path, QByteArray("/terminal/v1/orders"));
    QCOMPARE(r.body, QByteArray(R"({"a":[1,"x y"],"m":{"k":true},"z":1})"));
    QCOMPARE(r.header("authorization"), QByteArray("Bearer A2"));
}

void TstNVAPIEndpoints::clientOrders_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QJsonObject>("result");
    const QJsonArray items{QJsonObject{{"uuid", "o1"}}, QJsonObject{{"uuid", "o2"}}};
    // "items" is handed on as "orders" and "_meta.pageCount" as "pagesCount". Where they are
    // missing, the caller still gets both keys, with an empty array and 0.
    QTest::newRow("items and pages")
        << Reply::json(200, QJsonObject{{"items", items}, {"_meta", QJsonObject{{"pageCount", 3}}}}, true)
        << QJsonObject{{"orders", items}, {"pagesCount", 3}};
    QTest::newRow("neither") << Reply::json(200, QJsonObject{{"other", 1}}, true)
                             << QJsonObject{{"orders", QJsonArray()}, {"pagesCount", 0}};
    QTest::newRow("plain json reads as nothing") << Reply::json(200, QJsonObject{{"items", items}})
                                                 << QJsonObject{{"orders", QJsonArray()}, {"pagesCount", 0}};
}

void TstNVAPIEndpoints::clientOrders()
{
    QFETCH(Reply, reply);
    QFETCH(QJsonObject, result);
    login();
    m_server->route("GET", "/terminal/v1/orders", reply);
    const Outcome o = take(m_api->requestClientOrders(2, "c-1"));
    QVERIFY(!o.failed);
    QCOMPARE(o.result, result);
    const Request &r = m_server->requests.at(0);
    // Checks the undecoded target: the space inside the expand list goes out as %20, while the
    // commas stay literal. The decoded value, with its space, is compared further down.
    QVERIFY2(r.target.contains("shift,table,%20table.hall,discount"), r.target.constData());
    // A map is enough here because the order of the parameters does not matter, unlike in
    // restPaths().
    QMap<QString, QString> query;
    for (const auto &[name, value] : r.query)
        query.insert(name, value);
    QCOMPARE(query.value("page"), QStringLiteral("2"));
    QCOMPARE(query.value("client_uuid"), QStringLiteral("c-1"));
    QCOMPARE(query.value("sort"), QStringLiteral("-created_at"));
    QCOMPARE(query.value("is_deleted"), QStringLiteral("false"));
    QVERIFY(query.value("expand").startsWith("table.hall,createdBy.userGeneral,shift,table, table.hall,"));
    QCOMPARE(r.header("accept-encoding"), QByteArray("gzip"));
}

// Starts the tests under a QCoreApplication, which provides event handling without needing a
// display. The .moc include after it is required because a Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TstNVAPIEndpoints)
#include "tst_nvapiendpoints.moc"

// A new terminal's first synchronisation with a large point: the back-office
// test server on 127.0.0.1 answers the first server exchange with the
// point's rows (orders, receipts, dishes, their modifications, shifts and
// the menu of a generated kitchen) in one gzip reply, and the time runs from
// the start of the cycle to firstSyncFinished on an empty database. The
// baseline inserts the same rows into a copy of the same empty schema on the
// same disk: one prepared statement per table, all in one transaction.
//
// Then one server pass uploads `uploadRows` unsent outbox rows (the cycle's
// "rows_to_sent" raised to that number in the "sync-config" row the first
// reply served); its baseline reads the same rows
// from a copy of the file, builds the same request body and marks them sent
// with one prepared statement, in one transaction.

#include "syncbench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <functional>
#include <memory>

#include "appcore/appenv.h"
#include "entities/sync.h"
#include "httptestsupport.h"
#include "kitchengenerator.h"
#include "services/db/dbservice.h"
#include "services/iservice.h"
#include "services/nvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/syncconfig.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/gzip.h"
#include "shared/threadstorage.h"

namespace firstsyncbench {

// The point's tables the server sends a new terminal that the generated
// kitchen fills (its status-time records are not part of the exchange).
const QStringList kServedTables = {"order",   "receipt", "receipt_item", "receipt_item_recipe_change",
                                   "menu",    "shift",   "department",   "nomenclature",
                                   "recipe",  "recipe_item", "recipe_change_to", "hall",
                                   "table",   "user_general"};

void say(const QString &key, double value)
{
    static QTextStream stream(stdout);
    stream << key << '\t' << QString::number(value, 'f', 3) << '\n';
    stream.flush();
}

double msOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Turns the event loop until `done` or the time-out.
bool turnUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(100);
    }
    return true;
}

struct ServedTable
{
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
};

QSqlDatabase openFile(const QString &connection, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open())
        throw DBException(db.lastError());
    // As the program opens its connections.
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    return db;
}

QList<ServedTable> readTables(const QSqlDatabase &db)
{
    QList<ServedTable> tables;
    for (const QString &name : kServedTables) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM `%1`").arg(name)))
            throw DBException(q.lastError());
        ServedTable table;
        table.name = name;
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            table.columns << record.fieldName(i);
        while (q.next()) {
            QVariantList row;
            row.reserve(record.count());
            for (int i = 0; i < record.count(); ++i)
                row << q.value(i);
            table.rows << row;
        }
        if (!table.rows.isEmpty())
            tables << table;
    }
    return tables;
}

QByteArray replyBody(const QList<ServedTable> &tables, qint64 timestamp)
{
    QJsonObject byName;
    for (const ServedTable &table : tables) {
        QJsonArray rows;
        for (const QVariantList &row : table.rows) {
            QJsonObject object;
            for (qsizetype i = 0; i < row.size(); ++i)
                object.insert(table.columns.at(i), QJsonValue::fromVariant(row.at(i)));
            rows.append(object);
        }
        byName.insert(table.name, rows);
    }
    return QJsonDocument(QJsonObject{{"timestamp", timestamp}, {"tables", byName}}).toJson(QJsonDocument::Compact);
}

// The raw baseline of the first synchronisation, in ms.
double rawInsert(const QString &path, const QList<ServedTable> &tables)
{
    double ms = 0;
    {
        QSqlDatabase db = openFile(QStringLiteral("bench-sync-raw"), path);
        QElapsedTimer timer;
        timer.start();
        SqlTransaction tx(db);
        tx.begin();
        for (const ServedTable &table : tables) {
            QStringList marks;
            QStringList quoted;
            for (const QString &column : table.columns) {
                marks << QStringLiteral("?");
                quoted << QLatin1Char('`') + column + QLatin1Char('`');
            }
            QSqlQuery insert(db);
            if (!insert.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                                    .arg(table.name, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
                throw DBException(insert.lastError());
            for (const QVariantList &row : table.rows) {
                for (int i = 0; i < row.size(); ++i)
                    insert.bindValue(i, row.at(i));
                if (!insert.exec())
                    throw DBException(insert.lastError());
            }
        }
        tx.commit();
        ms = msOf(timer);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-sync-raw"));
    return ms;
}

// The raw baseline of the upload pass, in ms: the unsent rows read, the
// request body built, the rows marked sent.
double rawUpload(const QString &path, int rows)
{
    double ms = 0;
    {
        QSqlDatabase db = openFile(QStringLiteral("bench-upload-raw"), path);
        QElapsedTimer timer;
        timer.start();
        SqlTransaction tx(db);
        tx.begin();
        QSqlQuery read(db);
        read.setForwardOnly(true);
        read.prepare(QStringLiteral("SELECT uuid, name, body, updated_by FROM sync WHERE is_sync = 0 ORDER BY id LIMIT ?"));
        read.addBindValue(rows);
        if (!read.exec())
            throw DBException(read.lastError());
        QJsonArray body;
        QStringList uuids;
        while (read.next()) {
            uuids << read.value(0).toString();
            QJsonObject fields = QJsonDocument::fromJson(read.value(2).toByteArray()).object();
            fields.insert(QStringLiteral("updated_by"), read.value(3).toInt());
            body.append(QJsonObject{{"table", read.value(1).toString()}, {"fields", fields}});
        }
        const QByteArray request = QJsonDocument(body).toJson(QJsonDocument::Compact);
        QSqlQuery mark(db);
        mark.prepare(QStringLiteral("UPDATE sync SET is_sync = 1 WHERE uuid = ?"));
        for (const QString &uuid : std::as_const(uuids)) {
            mark.bindValue(0, uuid);
            if (!mark.exec())
                throw DBException(mark.lastError());
        }
        tx.commit();
        ms = msOf(timer);
        if (request.isEmpty() || uuids.size() != rows)
            ms = -1;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-upload-raw"));
    return ms;
}

int countRows(const QString &sql)
{
    QSqlQuery q(ThreadStorage::instance()->database());
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

int run(int orders, int uploadRows)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    IService::registerMetaTypes();
    DBService database;
    database.run();
    QSqlDatabase main = ThreadStorage::instance()->database();
    const QString sourcePath = dir.path() + QStringLiteral("/source.db");
    const QString rawPath = dir.path() + QStringLiteral("/raw-insert.db");
    AsyncSQLQuery::run(main, QStringLiteral("VACUUM INTO ?"), {sourcePath});
    AsyncSQLQuery::run(main, QStringLiteral("VACUUM INTO ?"), {rawPath});

    // The point's data, generated into its own file.
    QList<ServedTable> tables;
    {
        QSqlDatabase source = openFile(QStringLiteral("bench-sync-source"), sourcePath);
        kitchenbench::KitchenVolume volume;
        volume.orders = orders;
        volume.openOrders = std::min(200, orders);
        const kitchenbench::KitchenData data = kitchenbench::generateKitchen(source, volume);
        say(QStringLiteral("sync.dishes"), double(data.dishes));
        tables = readTables(source);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-sync-source"));
    // The point's settings of the server cycle: the upload pass reads as
    // many rows as it is to send, no pass of its own runs during the
    // measurement, and a slow exchange has room.
    SyncConfig servedConfig;
    servedConfig.http_sync_ms = 3'600'000;
    servedConfig.http_sync_timeout_ms = 600'000;
    servedConfig.rows_to_sent = std::max(uploadRows, 1);
    tables.append(ServedTable{QStringLiteral("config"),
                              {QStringLiteral("key"), QStringLiteral("value"), QStringLiteral("updated_at")},
                              {{QStringLiteral("sync-config"),
                                QString::fromUtf8(QJsonDocument(servedConfig.toJSON()).toJson(QJsonDocument::Compact)),
                                QDateTime::currentSecsSinceEpoch()}}});
    qsizetype served = 0;
    for (const ServedTable &table : std::as_const(tables))
        served += table.rows.size();
    const qint64 timestamp = QDateTime::currentSecsSinceEpoch();
    const QByteArray plain = replyBody(tables, timestamp);
    const QByteArray packed = Gzip::compress(plain);
    say(QStringLiteral("sync.rows"), double(served));
    say(QStringLiteral("sync.reply_mib"), double(plain.size()) / 1048576.0);
    say(QStringLiteral("sync.gzip_mib"), double(packed.size()) / 1048576.0);

    say(QStringLiteral("sync.raw_ms"), rawInsert(rawPath, tables));
    int servedDishes = 0;
    for (const ServedTable &table : std::as_const(tables)) {
        if (table.name == QLatin1String("receipt_item"))
            servedDishes = int(table.rows.size());
    }
    tables.clear();

    // The back-office server, loopback only.
    httptest::HttpServer server;
    if (!server.isListening()) {
        std::fprintf(stderr, "the test server does not listen\n");
        return 1;
    }
    server.route("POST", "/terminal/v1/oauth/token",
                 httptest::Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"},
                                                        {"expires_in", 3600}}));
    httptest::Reply first;
    first.body = packed;
    first.contentEncoding = "gzip";
    server.route("POST", "/terminal/v2/sync-db", first);

    AppEnv env;
    SyncConfig config = env.syncConfig.value();
    // No pass of its own during the measurement, and room for a slow one.
    config.http_sync_ms = 3'600'000;
    config.http_sync_timeout_ms = 600'000;
    env.syncConfig.set(config);
    NVAPI api;
    api.useHttps(false);
    api.setHost(server.host());
    QFuture<QJsonObject> token = api.requestToken(httptest::HttpServer::domain(), QStringLiteral("fp"));
    if (!turnUntil([&] { return token.isFinished(); }, 30000) || token.isCanceled()) {
        std::fprintf(stderr, "no token from the test server\n");
        return 1;
    }
    BackSyncDBService service(&api, &env);
    bool firstDone = false;
    bool failed = false;
    double firstMs = 0;
    QElapsedTimer timer;
    QObject::connect(&service, &ISyncDBService::firstSyncFinished, [&] {
        firstMs = msOf(timer);
        firstDone = true;
    });
    QObject::connect(&service, &BackSyncDBService::syncError, [&](const QString &message) {
        std::fprintf(stderr, "the server pass failed: %s\n", qPrintable(message));
        failed = true;
    });
    server.requests.clear();
    timer.start();
    service.run();
    if (!turnUntil([&] { return firstDone || failed; }, 900000) || failed) {
        std::fprintf(stderr, "the first synchronisation did not finish\n");
        service.stop();
        QThreadPool::globalInstance()->waitForDone();
        return 1;
    }
    say(QStringLiteral("sync.first_ms"), firstMs);
    const int stored = countRows(QStringLiteral("SELECT COUNT(*) FROM receipt_item"));
    say(QStringLiteral("sync.stored_dishes"), stored);
    if (stored != servedDishes) {
        std::fprintf(stderr, "the first synchronisation stored %d of %d dishes\n", stored, servedDishes);
        failed = true;
    }

    // The upload pass.
    if (uploadRows > 0 && !failed) {
        QList<Sync> rows;
        rows.reserve(uploadRows);
        for (int i = 0; i < uploadRows; ++i) {
            Sync row;
            row.uuid = QStringLiteral("upload-%1").arg(i);
            row.entity_uuid = QStringLiteral("dish-upload-%1").arg(i);
            row.name = QStringLiteral("receipt_item");
            row.body = QJsonObject{{"uuid", row.entity_uuid}, {"status", "ready"}, {"quantity", 1},
                                   {"receipt_uuid", QStringLiteral("receipt-%1").arg(i / 10)},
                                   {"updated_at", timestamp}};
            row.updated_by = 7;
            row.updated_at = timestamp;
            rows << row;
        }
        auto queued = env.syncModel.insert(rows);
        turnUntil([&] { return queued.isFinished(); }, 300000);
        const QString uploadPath = dir.path() + QStringLiteral("/raw-upload.db");
        AsyncSQLQuery::run(main, QStringLiteral("VACUUM INTO ?"), {uploadPath});
        const int unsentBefore = countRows(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0"));

        auto uploadedRows = std::make_shared<qsizetype>(0);
        server.route("POST", "/terminal/v2/sync-db", httptest::Handler([uploadedRows, timestamp](const httptest::Request &request) {
                         *uploadedRows += request.json().array().size();
                         return httptest::Reply::json(200, QJsonObject{{"timestamp", timestamp}, {"tables", QJsonObject()}},
                                                      true);
                     }));
        // The served settings, read from the config table as the
        // environment service reads them.
        QSqlQuery stored(main);
        if (!stored.exec(QStringLiteral("SELECT value FROM config WHERE key = 'sync-config'")) || !stored.next()) {
            std::fprintf(stderr, "the served sync-config was not stored\n");
            failed = true;
        } else {
            env.syncConfig.set(SyncConfig(IConfig::objectFromStored(stored.value(0).toByteArray())));
        }
        // Ends the statement's read, which would keep this connection on
        // the file as it is now.
        stored.finish();
        say(QStringLiteral("upload.rows_to_sent"), env.syncConfig.value().rows_to_sent);
        timer.start();
        QFuture<void> pass = service.terminalSync(true);
        if (!turnUntil([&] { return pass.isFinished(); }, 600000)) {
            std::fprintf(stderr, "the upload pass did not finish\n");
            failed = true;
        }
        const double uploadMs = msOf(timer);
        const qsizetype uploaded = *uploadedRows;
        const int unsentAfter = countRows(QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0"));
        say(QStringLiteral("upload.rows"), double(uploaded));
        say(QStringLiteral("upload.ms"), uploadMs);
        say(QStringLiteral("upload.unsent_after"), unsentAfter);
        if (uploaded != unsentBefore || unsentAfter != 0) {
            std::fprintf(stderr, "the upload pass sent %lld of %d rows, %d left unsent\n", qlonglong(uploaded),
                         unsentBefore, unsentAfter);
            failed = true;
        }
        const double raw = rawUpload(uploadPath, unsentBefore);
        say(QStringLiteral("upload.raw_ms"), raw);
    }
    service.stop();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return failed ? 1 : 0;
}

} // namespace firstsyncbench

int runFirstSyncBench(int orders, int uploadRows)
{
    try {
        return firstsyncbench::run(orders, uploadRows);
    } catch (const AppException &e) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 1;
    }
}

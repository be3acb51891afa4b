#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>
#include <QUdpSocket>
#include <QUuid>
#include <QWebSocket>

#include <functional>
#include <memory>

#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "sqlitewritefaults.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "entities/keg.h"
#include "models/syncmodel.h"
#include "services/devicerowstore.h"
#include "services/logs/logger.h"
#include "services/logs/logservice.h"
#include "services/printing/syncprinterdevice.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/handoff.h"
#include "shared/sqltransaction.h"

using namespace dispatchtest;

namespace {

constexpr int kWait = 10000;
const QByteArray kDatabaseFile = "point.db";
const QString kDiskFull = QStringLiteral("database or disk is full");

bool exec(const QString &sql)
{
    return dbtest::exec(QSqlDatabase::database(), sql);
}

qint64 count(const QString &sql, const QVariantList &values = {})
{
    return query(sql, values).scalar().toLongLong();
}

// The rows that wait in the outbox's tables.
int waiting()
{
    return int(count("SELECT (SELECT COUNT(*) FROM sync WHERE is_sync = 0) + "
                     "(SELECT COUNT(*) FROM http_sync WHERE is_sync = 0)"));
}

// The row uuids of every announcement a spy has seen.
QStringList announcedRows(const QSignalSpy &spy)
{
    QStringList uuids;
    for (const QList<QVariant> &signal : spy) {
        for (const Sync &row : signal.at(0).value<QList<Sync>>())
            uuids << row.uuid;
    }
    return uuids;
}

QStringList column(const QString &sql, const QVariantList &values = {})
{
    QStringList list;
    for (const QSqlRecord &record : query(sql, values))
        list << record.value(0).toString();
    return list;
}

// A terminal linked to the node on loopback: it records every frame it is
// sent.
struct PeerTerminal
{
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QStringList texts;

    bool link(WebSocketPeer &node, const QString &id, int number)
    {
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                         [this](const QString &text) { texts << text; });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(node.port())));
        if (!QTest::qWaitFor([this] { return socket->state() == QAbstractSocket::ConnectedState; }, kWait))
            return false;
        const QJsonObject handshake{{"type", "handshake"},       {"from", id},
                                    {"role", "peer"},            {"terminal_user_id", number},
                                    {"long_name", "kitchen"},    {"terminal_name", "T-" + id}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(handshake).toJson(QJsonDocument::Compact)));
        return QTest::qWaitFor([&] { return node.peerIds().contains(id); }, kWait);
    }

    // The rows of every change set received, as "table uuid".
    QStringList changedRows() const
    {
        QStringList rows;
        for (const QString &text : texts) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value("type") != "request" || frame.value("cmd") != "sync")
                continue;
            const QJsonObject data = frame.value("payload").toObject().value("data").toObject();
            for (auto table = data.begin(); table != data.end(); ++table) {
                for (const QJsonValue &row : table.value().toArray())
                    rows << table.key() + QLatin1Char(' ') + row.toObject().value("uuid").toString();
            }
        }
        return rows;
    }
};

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// An outbox writer, run to its end from the test's thread: it answers its
// failure text (empty when it stored its change); stored, it changes the
// rows waiting by `countChange` and announces its rows when `announced`.
struct Writer
{
    // Sets up what the writer changes (run while writes succeed); true on
    // success. May be empty.
    std::function<bool(AppEnv &)> prepare;
    std::function<QString(AppEnv &)> run;
    int countChange = 0;
    bool announced = false;
};

// The failure text of a finished future (empty on success).
QString failureOf(QFuture<void> future)
{
    if (!testsupport::waitForFinished(future, 30000))
        return QStringLiteral("unfinished");
    try {
        future.waitForFinished();
    } catch (const AppException &e) {
        return e.message() + QLatin1Char(' ') + e.description();
    }
    return QString();
}

// Runs `body` in a transaction on a pool thread, as the writers do.
QString inTransaction(std::function<void()> body)
{
    return failureOf(poolRun([body] {
        SqlTransaction tx;
        tx.begin();
        body();
        tx.commit();
    }));
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Keg keg(const QString &id)
{
    Keg k;
    k.set_uuid(id);
    k.set_quantity(30);
    return k;
}

Sync readyRow(const QString &entity)
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = entity;
    row.name = QStringLiteral("receipt_item");
    row.body = QJsonObject{{"uuid", entity}};
    row.updated_at = 1700000000;
    return row;
}

} // namespace

Q_DECLARE_METATYPE(Writer)

// A full disk on demand (SQLite writes to point.db refused with SQLITE_FULL,
// so COMMIT itself fails) under the whole core: a change that COMMIT refused
// is neither counted in the outbox nor announced to the senders, whichever
// writer made it, and reaches no terminal; once the disk takes writes again
// the next change is counted and announced as usual.
class TstOutboxFullDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void refusedCommandsReachNoOneAndAreNotCounted();
    void everyWriterCountsOnlyWhatCommitted_data();
    void everyWriterCountsOnlyWhatCommitted();
    void fullLogDiskFailsNoCommand();

private:
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
};

void TstOutboxFullDisk::initTestCase()
{
    // Before the first connection is opened.
    sqlitewritefaults::install();
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_outboxfulldisk"));
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("self"));
    QCoreApplication::processEvents();

    QVERIFY(exec("INSERT INTO user_general (id, firstname, pin, created_at, updated_at, is_active) "
                 "VALUES (9, 'Повар', '4821', 1, 1, 1)"));
    QVERIFY(exec("INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) "
                 "VALUES (50, 'n-50', 'Суп', 'simple', 1, 1)"));
    QVERIFY(exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                 "nomenclature_id, legal_entity_uuid, taxation, created_at, updated_at) "
                 "VALUES (5, 'm-5', 'Суп', 25000, 0, 1, 0, 0, 50, 'le-1', 'osn', 1, 1)"));
    QVERIFY(exec("INSERT INTO order_status (id, name, is_active) VALUES (1, 'created', 1)"));
    AppEnv &env = *m_core->env();
    QVERIFY(testsupport::waitForFinished(env.userModel.update(), 10000));
    QTRY_COMPARE(env.userModel.rowCount(), 1);
    QVERIFY(dispatch(*m_core, "auth_pin_code", {{"code", "4821"}}).ok());
    QVERIFY(dispatch(*m_core, "open_shift", {}).ok());
}

void TstOutboxFullDisk::cleanupTestCase()
{
    sqlitewritefaults::allowWrites();
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstOutboxFullDisk::init()
{
    sqlitewritefaults::allowWrites();
    // Every case starts with nothing waiting: what waits afterwards is the
    // case's own.
    QVERIFY(exec("UPDATE sync SET is_sync = 1"));
    QVERIFY(exec("UPDATE http_sync SET is_sync = 1"));
    QVERIFY(testsupport::waitForFinished(m_core->env()->syncModel.update(QString())));
    QTRY_COMPARE(m_core->env()->syncModel.rowCount(), 0);
}

void TstOutboxFullDisk::cleanup()
{
    sqlitewritefaults::allowWrites();
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(query("PRAGMA integrity_check").scalar().toString(), QStringLiteral("ok"));
}

void TstOutboxFullDisk::refusedCommandsReachNoOneAndAreNotCounted()
{
    AppCore &core = *m_core;
    AppEnv &env = *core.env();
    SyncModel &outbox = env.syncModel;

    // An order with a dish, pending.
    QVERIFY(dispatch(core, "create_order", {}).ok());
    const QString order = env.order.value().uuid;
    QVERIFY(dispatch(core, "create_receipt_item", {{"id", 5}, {"qty", 1}}).ok());
    const SqlResult items = query("SELECT ri.uuid, ri.receipt_uuid FROM receipt_item ri JOIN receipt r "
                                  "ON r.uuid = ri.receipt_uuid WHERE r.order_uuid = ?",
                                  {order});
    QCOMPARE(items.size(), 1);
    const QString dish = items.at(0).value(0).toString();
    const QJsonObject step{{"uuid", dish}, {"receipt_uuid", items.at(0).value(1).toString()}, {"menu_id", 5}};

    // This terminal's peer node with another terminal linked on loopback,
    // nothing waiting (the link's catch-up sends nothing).
    QVERIFY(exec("UPDATE sync SET is_sync = 1"));
    QVERIFY(testsupport::waitForFinished(outbox.update(QString())));
    QTRY_COMPARE(outbox.rowCount(), 0);
    TermianlConfig terminal = env.terminalConfig.value();
    terminal.user_id = 2;
    env.terminalConfig.set(terminal);
    WaiterConfig waiter = env.waiterConfig.value();
    waiter.port = freeTcpPort();
    env.waiterConfig.set(waiter);
    WebSocketPeer node(&env, core.services().logicService);
    node.setListenAddress(QHostAddress::LocalHost);
    node.setIntervals(50, 60000, 150);
    node.setDiscovery(freeUdpPort(), QList<WebSocketBeacon::Interface>{});
    node.run();
    PeerTerminal other;
    QVERIFY(other.link(node, QStringLiteral("kt-m"), 1));
    QSignalSpy inserted(&outbox, &SyncModel::inserted);
    const quint64 lastRow = quint64(count("SELECT COALESCE(MAX(id), 0) FROM sync"));

    // The disk is full: the cook's step is refused at COMMIT, three times.
    sqlitewritefaults::failWrites(kDatabaseFile);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qint64 refusedBefore = sqlitewritefaults::refusedWrites();
        dbtest::LogCapture log;
        const Outcome refused = dispatch(core, "receipt_item_status", step);
        QVERIFY(refused.finished);
        QCOMPARE(refused.message, QStringLiteral("Ошибка транзакции"));
        QVERIFY(sqlitewritefaults::refusedWrites() > refusedBefore);
        // The flow's failure record names the full disk.
        bool named = false;
        for (const dbtest::LogRecord &record : log.records()) {
            named = named
                    || (record.text.contains("[FLOW][RECEIPTITEMSTATUS] status=error") && record.text.contains(kDiskFull));
        }
        QVERIFY(named);
        // Nothing stored, nothing queued, nothing counted.
        QCoreApplication::processEvents();
        QCOMPARE(query("SELECT status FROM receipt_item WHERE uuid = ?", {dish}).scalar().toString(),
                 QStringLiteral("pending"));
        QCOMPARE(count("SELECT COUNT(*) FROM receipt_item_status_at WHERE receipt_item_uuid = ?", {dish}), 0);
        QCOMPARE(waiting(), 0);
        QCOMPARE(outbox.rowCount(), 0);
    }

    // Space again: the same step is stored, counted once and announced once.
    sqlitewritefaults::allowWrites();
    QVERIFY(dispatch(core, "receipt_item_status", step).ok());
    QCOMPARE(query("SELECT status FROM receipt_item WHERE uuid = ?", {dish}).scalar().toString(),
             QStringLiteral("preparing"));
    const QStringList queued =
        column("SELECT uuid FROM sync WHERE id > ? ORDER BY id", {QVariant::fromValue<qulonglong>(lastRow)});
    QVERIFY(!queued.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(announcedRows(inserted).size(), queued.size(), kWait);
    QCOMPARE(announcedRows(inserted), queued);
    QCOMPARE(outbox.rowCount(), waiting());
    QCOMPARE(outbox.rowCount(), int(queued.size()));

    // The other terminal gets the stored step and nothing of the refused
    // ones (their status records were never stored).
    const QString record =
        query("SELECT uuid FROM receipt_item_status_at WHERE receipt_item_uuid = ?", {dish}).scalar().toString();
    QVERIFY(!record.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(other.changedRows().contains("receipt_item_status_at " + record), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(other.changedRows().contains("receipt_item " + dish), kWait);
    const QStringList received = other.changedRows();
    QCOMPARE(QSet<QString>(received.cbegin(), received.cend()),
             (QSet<QString>{"receipt_item_status_at " + record, "receipt_item " + dish}));
    node.stop();
}

void TstOutboxFullDisk::everyWriterCountsOnlyWhatCommitted_data()
{
    QTest::addColumn<Writer>("writer");

    // A flow's records, queued inside its transaction.
    Writer records;
    records.run = [](AppEnv &env) {
        return inTransaction([&env] { env.syncModel.insert(QList<Keg>{keg(uuid()), keg(uuid())}).waitForFinished(); });
    };
    records.countChange = 2;
    records.announced = true;
    QTest::newRow("records of a change") << records;

    // A printer's row and its outbox record.
    Writer device;
    device.run = [](AppEnv &env) {
        auto printer = QSharedPointer<Printing::SyncPrinterDevice>::create();
        printer->uuid = uuid();
        printer->type = QStringLiteral("network");
        printer->name = QStringLiteral("Кухня");
        return failureOf(storeDeviceRow(&env.syncModel, printer, DeviceRowWrite::Insert));
    };
    device.countChange = 1;
    device.announced = true;
    QTest::newRow("device row") << device;

    // Rows received from another terminal, queued for upload unannounced.
    Writer handedOn;
    handedOn.run = [](AppEnv &env) {
        return inTransaction([&env] {
            env.syncModel.insert(QList<Sync>{readyRow(uuid()), readyRow(uuid())}).waitForFinished();
        });
    };
    handedOn.countChange = 2;
    QTest::newRow("rows handed on") << handedOn;

    // Sent marks and a withdrawn server request lower the count.
    Writer marks;
    auto seeded = QSharedPointer<QStringList>::create();
    marks.prepare = [seeded](AppEnv &env) {
        const QList<Sync> rows{readyRow(uuid()), readyRow(uuid())};
        Sync request = readyRow(uuid());
        request.name = QStringLiteral("document");
        *seeded = QStringList{rows.at(0).uuid, rows.at(1).uuid, request.entity_uuid};
        return failureOf(env.syncModel.insert(rows)).isEmpty()
               && failureOf(env.syncModel.insertHttpSyncs({request})).isEmpty();
    };
    marks.run = [seeded](AppEnv &env) {
        const QStringList ids = *seeded;
        return inTransaction([&env, ids] {
            env.syncModel.synced({ids.at(0), ids.at(1)}).waitForFinished();
            env.syncModel.removeHttpEntity(ids.at(2)).waitForFinished();
        });
    };
    marks.countChange = -3;
    QTest::newRow("sent marks and withdrawals") << marks;
}

void TstOutboxFullDisk::everyWriterCountsOnlyWhatCommitted()
{
    QFETCH(Writer, writer);
    AppEnv &env = *m_core->env();
    SyncModel &outbox = env.syncModel;
    QSignalSpy inserted(&outbox, &SyncModel::inserted);

    // Refused at COMMIT, twice: no count change, no announcement.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (writer.prepare)
            QVERIFY(writer.prepare(env));
        QTRY_COMPARE(outbox.rowCount(), waiting());
        const int before = waiting();
        const qint64 refusedBefore = sqlitewritefaults::refusedWrites();
        sqlitewritefaults::failWrites(kDatabaseFile);
        const QString failure = writer.run(env);
        sqlitewritefaults::allowWrites();
        QVERIFY2(failure.contains(kDiskFull), qPrintable(failure));
        QVERIFY(sqlitewritefaults::refusedWrites() > refusedBefore);
        QCOMPARE(waiting(), before);
        QCoreApplication::processEvents();
        QCOMPARE(outbox.rowCount(), before);
        QCOMPARE(inserted.count(), 0);
    }

    // Stored: counted, and announced when the writer announces.
    if (writer.prepare)
        QVERIFY(writer.prepare(env));
    QTRY_COMPARE(outbox.rowCount(), waiting());
    const int before = waiting();
    const quint64 lastRow = quint64(count("SELECT COALESCE(MAX(id), 0) FROM sync"));
    QCOMPARE(writer.run(env), QString());
    QCOMPARE(waiting(), before + writer.countChange);
    QTRY_COMPARE(outbox.rowCount(), waiting());
    if (writer.announced) {
        const QStringList queued =
            column("SELECT uuid FROM sync WHERE id > ? ORDER BY id", {QVariant::fromValue<qulonglong>(lastRow)});
        QCOMPARE(queued.size(), writer.countChange);
        QTRY_COMPARE(announcedRows(inserted), queued);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 0);
    }
}

void TstOutboxFullDisk::fullLogDiskFailsNoCommand()
{
    AppCore &core = *m_core;
    LogWriter &logs = core.services().logService->logWriter();
    QTRY_VERIFY_WITH_TIMEOUT(logs.isStarted(), kWait);
    const auto logged = [](const QString &like) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logs-look"));
        db.setDatabaseName(LogWriter::databasePath());
        qint64 n = -1;
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE ?"));
            q.addBindValue(like);
            if (q.exec() && q.next())
                n = q.value(0).toLongLong();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("logs-look"));
        return n;
    };

    // The log database has no room; the point's database has.
    sqlitewritefaults::failWrites("logs.db");
    NV_LOG_WARNING("[TEST] op=fullLog status=lost");
    QVERIFY(dispatch(core, "create_order", {}).ok());
    const QString order = core.env()->order.value().uuid;
    QVERIFY(dispatch(core, "create_receipt_item", {{"id", 5}, {"qty", 1}}).ok());
    QCOMPARE(count("SELECT COUNT(*) FROM receipt r JOIN receipt_item ri ON ri.receipt_uuid = r.uuid "
                   "WHERE r.order_uuid = ?",
                   {order}),
             1);
    QTRY_VERIFY_WITH_TIMEOUT(logs.pendingCount() == 0 && logs.droppedCount() > 0, kWait);
    QCOMPARE(logged("%op=fullLog status=lost%"), 0);

    // Room again: the next record stored comes with the count of the lost.
    sqlitewritefaults::allowWrites();
    NV_LOG_WARNING("[TEST] op=fullLog status=stored");
    QTRY_VERIFY_WITH_TIMEOUT(logs.pendingCount() == 0 && logs.droppedCount() == 0, kWait);
    QCOMPARE(logged("%op=fullLog status=stored%"), 1);
    QCOMPARE(logged("[LOGS] op=store status=lost deleted=0 dropped=%"), 1);
}

QTEST_MAIN(TstOutboxFullDisk)
#include "tst_outboxfulldisk.moc"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWebSocket>

#include <memory>

#include "peernodesupport.h"

using peernode::Node;

// A waiter device linked to a terminal (the test terminal program, its own
// process and data folder, on 127.0.0.56) sends four sets of 300 order rows
// dated two seconds past the ten minutes a row may lie ahead: each set is
// answered "ok" and kept. The terminal is killed (SIGKILL) as the rows come
// due, at moments varied round by round around the commits that apply
// them and take them out of their store, and started again on its
// database. After every kill each row answered "ok" is either still kept
// or in the outbox, never both, never twice; after the restart every row
// is in the outbox once. The rows are read from the terminal's SQLite file.
class TstDeviceKeptRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keptRowsSurviveKillsAsTheyComeDue();

private:
    // Counts by uuid of the round's rows in the store of kept rows and in
    // the outbox, read from the terminal's file.
    QHash<QString, int> counts(const QString &sql, const QString &prefix);
    int scalar(const QString &sql, const QString &prefix);

    std::unique_ptr<QTemporaryDir> m_folder;
    Node m_node;
    QString m_file;
};

namespace {

constexpr int kWait = 20000;
constexpr int kSets = 4;
constexpr int kRowsPerSet = 300;
constexpr int kRows = kSets * kRowsPerSet;
const QString kAddress = QStringLiteral("127.0.0.56");
const QString kDevice = QStringLiteral("wt-pad-1");

// A waiter device on the link, as a device speaks it: it introduces itself
// and reads the answers to its requests.
struct Device
{
    QWebSocket socket;
    QHash<QString, QString> answers; // request id -> status

    bool open(const Node &host)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value("type") == QLatin1String("response"))
                answers.insert(frame.value("request_id").toString(), frame.value("status").toString());
        });
        socket.open(QUrl(QStringLiteral("ws://%1:%2").arg(host.address()).arg(host.port())));
        if (!QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kWait))
            return false;
        send({{"type", "handshake"}, {"from", kDevice}, {"role", "client"}, {"terminal_user_id", -1},
              {"long_name", "waiter"}, {"terminal_name", "W-1"}});
        return true;
    }
    QString sync(const QJsonObject &data)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        send({{"type", "request"}, {"request_id", id}, {"from", kDevice}, {"cmd", "sync"},
              {"payload", QJsonObject{{"data", data}}}});
        return id;
    }
    void send(const QJsonObject &frame)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
};

} // namespace

void TstDeviceKeptRows::initTestCase()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(m_node.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("host-1"), 1, kAddress, m_folder->path()));
    QDirIterator files(m_folder->path(), {QStringLiteral("point.db")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(files.hasNext());
    m_file = files.next();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("terminal"));
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    QVERIFY(db.open());
}

void TstDeviceKeptRows::cleanupTestCase()
{
    m_node.quit();
    QSqlDatabase::database(QStringLiteral("terminal")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("terminal"));
}

QHash<QString, int> TstDeviceKeptRows::counts(const QString &sql, const QString &prefix)
{
    QHash<QString, int> found;
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("terminal")));
    query.prepare(sql);
    query.addBindValue(prefix + QLatin1Char('%'));
    if (!query.exec())
        return found;
    while (query.next())
        found.insert(query.value(0).toString(), query.value(1).toInt());
    return found;
}

int TstDeviceKeptRows::scalar(const QString &sql, const QString &prefix)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("terminal")));
    query.prepare(sql);
    query.addBindValue(prefix + QLatin1Char('%'));
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

void TstDeviceKeptRows::keptRowsSurviveKillsAsTheyComeDue()
{
    const QString keptSql = QStringLiteral("SELECT uuid, COUNT(*) FROM sync_later WHERE uuid LIKE ? GROUP BY uuid");
    const QString queuedSql = QStringLiteral("SELECT entity_uuid, COUNT(*) FROM sync WHERE name = 'order' AND "
                                             "entity_uuid LIKE ? GROUP BY entity_uuid");
    const QString applied = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE ?");
    const QString kept = QStringLiteral("SELECT COUNT(*) FROM sync_later WHERE uuid LIKE ?");
    // The moment of each kill: after the first of the round's rows is
    // applied (the transaction that writes them committed), or after the
    // first leaves the store, and that many milliseconds later.
    struct Kill
    {
        bool afterApplied;
        int delayMs;
    };
    const QList<Kill> kills{{true, 0},  {false, 0},  {true, 3},  {false, 1},  {true, 8},
                            {false, 3},  {true, 15}, {false, 8},  {true, 25}, {false, 15},
                            {true, 40}, {false, 25}, {true, 60}, {false, 40}};
    for (qsizetype round = 0; round < kills.size(); ++round) {
        const Kill kill = kills.at(round);
        const QString prefix = QStringLiteral("o-%1-").arg(round, 2, 10, QLatin1Char('0'));
        Device device;
        QVERIFY(device.open(m_node));
        // Two seconds past the ten minutes a row may lie ahead: kept.
        const qint64 time = QDateTime::currentSecsSinceEpoch() + 602;
        QStringList requests;
        for (int set = 0; set < kSets; ++set) {
            QJsonArray rows;
            for (int i = 0; i < kRowsPerSet; ++i)
                rows.append(QJsonObject{{"uuid", QStringLiteral("%1%2").arg(prefix).arg(set * kRowsPerSet + i, 4, 10,
                                                                                         QLatin1Char('0'))},
                                        {"shift_uuid", "s-1"},
                                        {"comment", "from the device"},
                                        {"updated_at", time},
                                        {"updated_by", 5}});
            requests << device.sync(QJsonObject{{"order", rows}});
        }
        QVERIFY(QTest::qWaitFor([&] { return device.answers.size() == kSets; }, kWait));
        for (const QString &id : std::as_const(requests))
            QCOMPARE(device.answers.value(id), QStringLiteral("ok"));
        // Every set answered "ok" was kept whole (or, if it came due in the
        // meantime, applied): none is lost from here on.
        if (round == 0) {
            QCOMPARE(scalar(kept, prefix), kRows);
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sync_later WHERE hand_on = 2 AND uuid LIKE ?"),
                            prefix),
                     kRows);
        }

        // The kill, as the rows come due.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return kill.afterApplied ? scalar(applied, prefix) > 0 : scalar(kept, prefix) < kRows;
                     },
                     kWait),
                 qPrintable(prefix));
        // The moment is varied on purpose: this waits for no outcome.
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < kill.delayMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        m_node.kill();

        // Every row answered "ok" is kept or in the outbox, once, not both.
        const QHash<QString, int> keptRows = counts(keptSql, prefix);
        const QHash<QString, int> queuedRows = counts(queuedSql, prefix);
        int lost = 0;
        int both = 0;
        int twice = 0;
        for (int i = 0; i < kRows; ++i) {
            const QString uuid = QStringLiteral("%1%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
            const int queued = queuedRows.value(uuid);
            lost += !keptRows.contains(uuid) && queued == 0;
            both += keptRows.contains(uuid) && queued > 0;
            twice += queued > 1;
        }
        QVERIFY2(lost == 0 && both == 0 && twice == 0,
                 qPrintable(QStringLiteral("round %1: lost %2, kept and queued %3, queued twice %4 (kept %5, "
                                           "queued %6)")
                                .arg(round)
                                .arg(lost)
                                .arg(both)
                                .arg(twice)
                                .arg(keptRows.size())
                                .arg(queuedRows.size())));

        qInfo("round %d: %d kept, %d in the outbox at the kill", int(round), int(keptRows.size()),
              int(queuedRows.size()));

        // Started again on its database: what is kept goes on once due.
        QVERIFY(m_node.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("host-1"), 1, kAddress,
                             m_folder->path()));
        QVERIFY2(QTest::qWaitFor([&] { return scalar(kept, prefix) == 0 && counts(queuedSql, prefix).size() == kRows; },
                                 kWait),
                 qPrintable(QStringLiteral("round %1: kept %2, queued %3")
                                .arg(round)
                                .arg(scalar(kept, prefix))
                                .arg(counts(queuedSql, prefix).size())));
        const QHash<QString, int> after = counts(queuedSql, prefix);
        QVERIFY2(std::all_of(after.cbegin(), after.cend(), [](int n) { return n == 1; }), qPrintable(prefix));
        QCOMPARE(scalar(applied, prefix), kRows);
    }
}

QTEST_GUILESS_MAIN(TstDeviceKeptRows)
#include "tst_devicekeptrows.moc"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <memory>

#include "dbtestsupport.h"
#include "peernodesupport.h"
#include "slowrelay.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "services/syncdb/websocket/websocketpeer.h"

namespace {

constexpr int kWait = 20000;
// The ping cycle of both terminals: short, so that a catch-up batch takes
// several cycles to cross the slow link.
constexpr int kPingMs = testsupport::paced(1000);

const QHostAddress kNodeAddress(QStringLiteral("127.0.0.80"));
const QHostAddress kRelayAddress(QStringLiteral("127.0.0.81"));
const QString kHelperAddress = QStringLiteral("127.0.0.82");

int logged(const QString &part)
{
    int n = 0;
    for (const dbtest::LogRecord &record : dbtest::LogCapture::records())
        n += record.text.contains(part);
    return n;
}

Sync outboxRow(const QString &table, const QJsonObject &body)
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.name = table;
    row.body = body;
    row.entity_uuid = body.value(QLatin1String("uuid")).toString();
    row.updated_by = 7;
    row.updated_at = QDateTime::currentSecsSinceEpoch();
    return row;
}

// `count` orders "<prefix>-<n>" with comments of `letters` letters.
QList<Sync> orders(const QString &prefix, int count, int letters)
{
    const QString comment(letters, QLatin1Char('c'));
    QList<Sync> rows;
    for (int i = 0; i < count; ++i) {
        rows << outboxRow(QStringLiteral("order"),
                          QJsonObject{{"uuid", QStringLiteral("%1-%2").arg(prefix).arg(i)},
                                      {"number", i},
                                      {"comment", comment},
                                      {"created_at", 1},
                                      {"updated_at", 500}});
    }
    return rows;
}

QString countOf(const QString &prefix)
{
    return QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid >= '%1-' AND uuid < '%1-~'").arg(prefix);
}

} // namespace

// A terminal (in this process, on 127.0.0.80) whose outbox holds what
// another terminal (the project's own node in a process of its own, on
// 127.0.0.82) has not had yet; the other dials it again through a relay of
// a set rate (127.0.0.81), and takes this terminal's unsent rows in its
// catch-up, while this terminal goes on changing records.
class TstSlowCatchUp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void liveMovesDuringACatchUpLeaveEveryRecordWhole();
    void batchSlowerThanAPingCycleGetsThrough();

private:
    // Runs this terminal's node, and the other terminal dialling it through
    // a relay of `rate` bytes a second; true once they are linked.
    bool link(qint64 rate);
    // Queues outbox rows on this terminal; `announce`: as a change made now
    // would, else as rows left from before the other terminal came back.
    void queue(const QList<Sync> &rows, bool announce);

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<WebSocketPeer> m_node;
    std::unique_ptr<nettest::SlowRelay> m_relay;
    std::unique_ptr<peernode::Node> m_other;
    QString m_tag;
};

void TstSlowCatchUp::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_slowcatchup"));
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("catchup-host"));
    QCoreApplication::processEvents();
}

void TstSlowCatchUp::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstSlowCatchUp::cleanup()
{
    if (m_other)
        m_other->quit();
    m_other.reset();
    if (m_node)
        m_node->stop();
    m_node.reset();
    m_relay.reset();
    QThreadPool::globalInstance()->waitForDone();
    // What this terminal's outbox held is sent: the next case brings its own.
    SyncModel &outbox = m_core->env()->syncModel;
    QList<QString> sent;
    for (const Sync &row : outbox.unsyncEnities(-1).result())
        sent << row.uuid;
    outbox.synced(sent).waitForFinished();
    QTest::qWait(20);
}

bool TstSlowCatchUp::link(qint64 rate)
{
    AppEnv *env = m_core->env();
    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = 1;
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = peernode::freePort(kNodeAddress);
    env->waiterConfig.set(waiter);
    m_node = std::make_unique<WebSocketPeer>(env, m_core->services().logicService);
    m_node->setListenAddress(kNodeAddress);
    m_node->setIntervals(150, kPingMs, 1000);
    m_node->setDiscovery(peernode::freeUdpPort(), QList<WebSocketBeacon::Interface>{});
    m_node->run();
    if (!m_node->isListening())
        return false;
    m_relay = std::make_unique<nettest::SlowRelay>(rate, kNodeAddress, m_node->port());
    if (!m_relay->listen(kRelayAddress))
        return false;
    m_tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    m_other = std::make_unique<peernode::Node>();
    QProcessEnvironment environment;
    environment.insert("NV_PEER_NODE_PING", QString::number(kPingMs));
    m_other->setEnvironment(environment);
    if (!m_other->start(QStringLiteral(NV_PEER_NODE_HELPER), "other-" + m_tag, 2, kHelperAddress))
        return false;
    m_other->send(QStringLiteral("dial %1 %2").arg(kRelayAddress.toString()).arg(m_relay->port()));
    const QString otherId = "kt-other-" + m_tag;
    return QTest::qWaitFor([&] { return m_node->peerIds().contains(otherId) && m_other->heard("peers 1") > 0; },
                           kWait);
}

void TstSlowCatchUp::queue(const QList<Sync> &rows, bool announce)
{
    SyncModel &outbox = m_core->env()->syncModel;
    outbox.insert(rows).waitForFinished();
    if (announce)
        Q_EMIT outbox.inserted(rows);
}

void TstSlowCatchUp::liveMovesDuringACatchUpLeaveEveryRecordWhole()
{
    // This terminal's outbox holds some 340 kB of orders, the status-time
    // records of 60 dishes, each sent to "preparing" (the whole record), and
    // 170 kB of orders more. The other terminal, back through 300 kB/s,
    // takes them in its catch-up, while the cooks here move each of those
    // dishes on to "ready" (only the changed columns), one every 50 ms from
    // the moment the two link. The other terminal ends with every record as
    // this one made it, column for column: no change arrives ahead of its
    // record (nor in a set of its own before the record's).
    constexpr int kFiller = 3000;
    constexpr int kDishes = 60;
    const qint64 preparingAt = QDateTime::currentSecsSinceEpoch() - 600;
    const qint64 readyAt = preparingAt + 60;
    const QString prefix = QStringLiteral("fill");
    const QList<Sync> filler = orders(prefix, kFiller, 100);
    queue(filler.first(2000), false);
    QList<Sync> preparing;
    for (int i = 0; i < kDishes; ++i) {
        preparing << outboxRow(QStringLiteral("receipt_item_status_at"),
                               QJsonObject{{"uuid", QStringLiteral("st-%1").arg(i)},
                                           {"receipt_item_uuid", QStringLiteral("ri-%1").arg(i)},
                                           {"preparing_at", preparingAt + i},
                                           {"created_by", 41},
                                           {"created_at", preparingAt},
                                           {"updated_at", preparingAt + i}});
    }
    queue(preparing, false);
    queue(filler.sliced(2000), false);

    dbtest::LogCapture log;
    QVERIFY(link(300 * 1000));
    int moved = 0;
    QTimer cook;
    cook.setInterval(50);
    connect(&cook, &QTimer::timeout, this, [&] {
        if (moved == kDishes) {
            cook.stop();
            return;
        }
        queue({outboxRow(QStringLiteral("receipt_item_status_at"),
                         QJsonObject{{"uuid", QStringLiteral("st-%1").arg(moved)},
                                     {"ready_at", readyAt + moved},
                                     {"created_at", preparingAt},
                                     {"updated_at", readyAt + moved}})},
              true);
        ++moved;
    });
    cook.start();

    const QString whole = QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid LIKE 'st-%' AND "
                                         "ready_at IS NOT NULL AND receipt_item_uuid IS NOT NULL");
    QElapsedTimer clock;
    clock.start();
    const bool all = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return moved == kDishes && m_other->count(countOf(prefix)) == kFiller
                   && m_other->count(QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid LIKE "
                                                    "'st-%' AND ready_at IS NOT NULL"))
                          == kDishes;
        },
        testsupport::paced(3 * kWait));
    std::fprintf(stderr, "the other terminal held %d whole records of %d %lld ms after linking\n",
                 m_other->count(whole), kDishes, clock.elapsed());
    QVERIFY(all);
    const QString rows = m_other->ask(QStringLiteral("rows SELECT uuid, receipt_item_uuid, preparing_at, ready_at, "
                                                     "created_by, created_at, updated_at FROM receipt_item_status_at "
                                                     "WHERE uuid LIKE 'st-%' ORDER BY preparing_at"),
                                      QStringLiteral("rows"));
    const QJsonArray taken = QJsonDocument::fromJson(rows.toUtf8()).array();
    QCOMPARE(taken.size(), kDishes);
    int off = 0;
    for (int i = 0; i < kDishes; ++i) {
        const QJsonArray expected{QStringLiteral("st-%1").arg(i), QStringLiteral("ri-%1").arg(i), preparingAt + i,
                                  readyAt + i,  41,  preparingAt, readyAt + i};
        QJsonArray row = taken.at(i).toArray();
        for (qsizetype column = 2; column < row.size(); ++column)
            row[column] = row.at(column).toInteger();
        if (row != expected) {
            if (off++ < 3)
                std::fprintf(stderr, "taken %s\n", QJsonDocument(row).toJson(QJsonDocument::Compact).constData());
        }
    }
    QCOMPARE(off, 0);
    QVERIFY(m_node->peerIds().contains("kt-other-" + m_tag));
    QCOMPARE(logged(QStringLiteral("status=closing")), 0);
}

void TstSlowCatchUp::batchSlowerThanAPingCycleGetsThrough()
{
    // 600 orders of 2,500 letters: the first catch-up batch, some 1.3 MB,
    // takes about nine seconds through 150 kB/s, many ping cycles. It is not
    // sent again behind itself; its answer lets the last 100 go. (A machine
    // too loaded to answer within a cycle once the batch has crossed may
    // send it once more: the answer to either copy lets the rest go.)
    constexpr int kOrders = 600;
    const QString prefix = QStringLiteral("big");
    queue(orders(prefix, kOrders, 2500), false);
    dbtest::LogCapture log;
    QVERIFY(link(150 * 1000));
    QElapsedTimer clock;
    clock.start();
    const bool all = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return m_other->count(countOf(prefix)) == kOrders;
        },
        testsupport::paced(4 * kWait));
    std::fprintf(stderr, "the other terminal held %d of %d orders %lld ms after linking\n",
                 m_other->count(countOf(prefix)), kOrders, clock.elapsed());
    QVERIFY(all);
    // Two batches, and no copy of one while it crossed (a copy sent every
    // cycle would be some ten).
    QVERIFY(logged(QStringLiteral("op=catch_up id=")) <= 3);
    QVERIFY(m_node->peerIds().contains("kt-other-" + m_tag));
}

QTEST_MAIN(TstSlowCatchUp)
#include "tst_slowcatchup.moc"

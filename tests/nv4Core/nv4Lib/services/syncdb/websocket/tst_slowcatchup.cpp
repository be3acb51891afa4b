#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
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

// Where this terminal's node, the relay and the other terminal listen.
struct Point
{
    QHostAddress node = kNodeAddress;
    QHostAddress relay = kRelayAddress;
    QString other = kHelperAddress;
};

// A point on three loopback addresses of its own, from 127.0.0.<first>.
Point pointFrom(int first)
{
    const auto address = [first](int n) { return QStringLiteral("127.0.0.%1").arg(first + n); };
    return Point{QHostAddress(address(0)), QHostAddress(address(1)), address(2)};
}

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

// The status-time record `<prefix>-<n>` of dish "ri-<n>" sent to "preparing".
Sync preparingRecord(const QString &prefix, int n, qint64 preparingAt)
{
    return outboxRow(QStringLiteral("receipt_item_status_at"),
                     QJsonObject{{"uuid", QStringLiteral("%1-%2").arg(prefix).arg(n)},
                                 {"receipt_item_uuid", QStringLiteral("ri-%1").arg(n)},
                                 {"preparing_at", preparingAt + n},
                                 {"created_by", 41},
                                 {"created_at", preparingAt},
                                 {"updated_at", preparingAt + n}});
}

// Its move on to "ready" (only the changed columns).
Sync readyMove(const QString &prefix, int n, qint64 preparingAt, qint64 readyAt)
{
    return outboxRow(QStringLiteral("receipt_item_status_at"),
                     QJsonObject{{"uuid", QStringLiteral("%1-%2").arg(prefix).arg(n)},
                                 {"ready_at", readyAt + n},
                                 {"created_at", preparingAt},
                                 {"updated_at", readyAt + n}});
}

// Counts the records `<prefix>-<n>` moved on to "ready"; `whole`: those of
// them that still name their dish.
QString movedCount(const QString &prefix, bool whole)
{
    return QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid LIKE '%1-%' AND ready_at IS NOT "
                          "NULL%2")
        .arg(prefix, whole ? QStringLiteral(" AND receipt_item_uuid IS NOT NULL") : QString());
}

// How many of the records `<prefix>-0` to `<prefix>-<dishes - 1>`, each
// made by preparingRecord() and moved by readyMove(), terminal `taker` does
// not hold column for column (the first few are told).
int recordsOff(peernode::Node &taker, const QString &prefix, int dishes, qint64 preparingAt, qint64 readyAt)
{
    const QString rows = taker.ask(QStringLiteral("rows SELECT uuid, receipt_item_uuid, preparing_at, ready_at, "
                                                  "created_by, created_at, updated_at FROM receipt_item_status_at "
                                                  "WHERE uuid LIKE '%1-%' ORDER BY preparing_at")
                                       .arg(prefix),
                                   QStringLiteral("rows"));
    const QJsonArray taken = QJsonDocument::fromJson(rows.toUtf8()).array();
    int off = int(qAbs(dishes - taken.size()));
    for (int i = 0; i < qMin(dishes, int(taken.size())); ++i) {
        const QJsonArray expected{QStringLiteral("%1-%2").arg(prefix).arg(i), QStringLiteral("ri-%1").arg(i),
                                  preparingAt + i, readyAt + i, 41, preparingAt, readyAt + i};
        QJsonArray row = taken.at(i).toArray();
        for (qsizetype column = 2; column < row.size(); ++column)
            row[column] = row.at(column).toInteger();
        if (row != expected) {
            if (off++ < 3)
                std::fprintf(stderr, "taken %s\n", QJsonDocument(row).toJson(QJsonDocument::Compact).constData());
        }
    }
    return off;
}

// The rows this terminal's catch-ups sent, as its log tells.
int rowsCaughtUp()
{
    static const QRegularExpression batch(QStringLiteral("op=catch_up id=\\S+ rows=(\\d+)"));
    int rows = 0;
    for (const dbtest::LogRecord &record : dbtest::LogCapture::records()) {
        const QRegularExpressionMatch match = batch.match(record.text);
        if (match.hasMatch())
            rows += match.captured(1).toInt();
    }
    return rows;
}

} // namespace

// A terminal (in this process, on 127.0.0.80) whose outbox holds what
// another terminal (the project's own node in a process of its own, on
// 127.0.0.82) has not had yet; the other dials it again through a relay of
// a set rate (127.0.0.81), and takes this terminal's unsent rows in its
// catch-up, while this terminal goes on changing records. A catch-up whose
// link drops in the middle (on 127.0.0.100-102) goes on where it was.
class TstSlowCatchUp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void liveMovesDuringACatchUpLeaveEveryRecordWhole();
    void batchSlowerThanAPingCycleGetsThrough();
    void aDroppedCatchUpKeepsItsProgress_data();
    void aDroppedCatchUpKeepsItsProgress();
    void aMoveSentAsTheLinkGoesReachesTheTerminal_data();
    void aMoveSentAsTheLinkGoesReachesTheTerminal();
    void liveMovesGoAheadOfWhatWasMadeAway();
    void fatRowsGoInBatchesThePeerTakes();

private:
    // Runs this terminal's node, and the other terminal (on its database in
    // `folder`, when given) dialling it through a relay of `rate` bytes a
    // second; true once they are linked.
    bool link(qint64 rate, const Point &at = Point(), const QString &folder = QString());
    // Starts the other terminal at `address` and has it dial this one
    // through the relay; true once they are linked.
    bool startOther(const QString &address, const QString &folder);
    bool dialOther();
    // Has the cooks here move the dishes of the records `<prefix>-<n>` on
    // to "ready" one by one, every `ms`, `moved` counting them, up to
    // `dishes`; `uploaded`: every other move goes to the server as soon as
    // made.
    void cook(QTimer &cook, int &moved, int dishes, int ms, const QString &prefix, qint64 preparingAt,
              qint64 readyAt, bool uploaded = false);
    // Queues outbox rows on this terminal; `announce`: as a change made now
    // would, else as rows left from before the other terminal came back.
    void queue(const QList<Sync> &rows, bool announce);
    // Has this terminal send the other live changes until one is answered
    // (its catch-up has ended); true once one is.
    bool caughtUp();

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<WebSocketPeer> m_node;
    std::unique_ptr<nettest::SlowRelay> m_relay;
    std::unique_ptr<peernode::Node> m_other;
    QHostAddress m_relayAddress;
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

bool TstSlowCatchUp::link(qint64 rate, const Point &at, const QString &folder)
{
    AppEnv *env = m_core->env();
    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = 1;
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = peernode::freePort(at.node);
    env->waiterConfig.set(waiter);
    m_node = std::make_unique<WebSocketPeer>(env, m_core->services().logicService);
    m_node->setListenAddress(at.node);
    m_node->setIntervals(150, kPingMs, 1000);
    m_node->setDiscovery(peernode::freeUdpPort(), QList<WebSocketBeacon::Interface>{});
    m_node->run();
    if (!m_node->isListening())
        return false;
    m_relay = std::make_unique<nettest::SlowRelay>(rate, at.node, m_node->port());
    if (!m_relay->listen(at.relay))
        return false;
    m_relayAddress = at.relay;
    m_tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    return startOther(at.other, folder);
}

bool TstSlowCatchUp::startOther(const QString &address, const QString &folder)
{
    m_other = std::make_unique<peernode::Node>();
    QProcessEnvironment environment;
    environment.insert("NV_PEER_NODE_PING", QString::number(kPingMs));
    m_other->setEnvironment(environment);
    return m_other->start(QStringLiteral(NV_PEER_NODE_HELPER), "other-" + m_tag, 2, address, folder) && dialOther();
}

bool TstSlowCatchUp::dialOther()
{
    m_other->send(QStringLiteral("dial %1 %2").arg(m_relayAddress.toString()).arg(m_relay->port()));
    const QString otherId = "kt-other-" + m_tag;
    return QTest::qWaitFor([&] { return m_node->peerIds().contains(otherId) && m_other->heard("peers 1") > 0; },
                           kWait);
}

void TstSlowCatchUp::cook(QTimer &cook, int &moved, int dishes, int ms, const QString &prefix, qint64 preparingAt,
                          qint64 readyAt, bool uploaded)
{
    cook.setInterval(ms);
    connect(&cook, &QTimer::timeout, this, [&cook, &moved, this, dishes, prefix, preparingAt, readyAt, uploaded] {
        if (moved == dishes) {
            cook.stop();
            return;
        }
        const Sync ready = readyMove(prefix, moved, preparingAt, readyAt);
        queue({ready}, true);
        if (uploaded && moved % 2 == 1)
            m_core->env()->syncModel.synced({ready.uuid}).waitForFinished();
        ++moved;
    });
    cook.start();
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
    for (int i = 0; i < kDishes; ++i)
        preparing << preparingRecord(QStringLiteral("st"), i, preparingAt);
    queue(preparing, false);
    queue(filler.sliced(2000), false);

    dbtest::LogCapture log;
    QVERIFY(link(300 * 1000));
    int moved = 0;
    QTimer cooks;
    cook(cooks, moved, kDishes, 50, QStringLiteral("st"), preparingAt, readyAt);

    const QString whole = movedCount(QStringLiteral("st"), true);
    QElapsedTimer clock;
    clock.start();
    const bool all = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return moved == kDishes && m_other->count(countOf(prefix)) == kFiller
                   && m_other->count(movedCount(QStringLiteral("st"), false)) == kDishes;
        },
        testsupport::paced(3 * kWait));
    std::fprintf(stderr, "the other terminal held %d whole records of %d %lld ms after linking\n",
                 m_other->count(whole), kDishes, clock.elapsed());
    QVERIFY(all);
    QCOMPARE(recordsOff(*m_other, QStringLiteral("st"), kDishes, preparingAt, readyAt), 0);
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

void TstSlowCatchUp::aDroppedCatchUpKeepsItsProgress_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("uploaded");
    // The relay drops the link once the other terminal holds a third of the
    // orders, and again at two thirds; the other dials again each time.
    // Every other move is sent to the server as soon as it is made, so that
    // the outbox no longer holds it as unsent: it reaches the other
    // terminal only as held for it.
    QTest::newRow("link dropped twice") << "cut" << true;
    // The other terminal is killed at half the orders and started again,
    // on its database or on an empty one: it is caught up from the oldest
    // row again, since it may not hold what it answered. (What the server
    // took meanwhile it takes from the server.)
    QTest::newRow("taker started again") << "restart" << false;
    QTest::newRow("taker emptied") << "empty" << false;
}

void TstSlowCatchUp::aDroppedCatchUpKeepsItsProgress()
{
    // The outbox holds 4,000 orders (some 2.3 MB) and the status records of
    // 40 dishes, each sent to "preparing" (the whole record) amid them. From
    // the moment the two link, the cooks here move one of those dishes on to
    // "ready" every 150 ms (only the changed columns), each showing there
    // before the catch-up ends once its record is there. The other terminal
    // ends with every order and every record as this one
    // holds it, column for column; after dropped links its catch-up went on
    // where it was, sending no more than a batch again for each drop.
    QFETCH(QString, fault);
    QFETCH(bool, uploaded);
    constexpr int kOrders = 4000;
    constexpr int kDishes = 40;
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const qint64 preparingAt = QDateTime::currentSecsSinceEpoch() - 600;
    const qint64 readyAt = preparingAt + 60;
    QList<Sync> left = orders(QStringLiteral("drop"), kOrders, 400);
    for (int dish = kDishes - 1; dish >= 0; --dish)
        left.insert(dish * (kOrders / kDishes) + 1, preparingRecord(QStringLiteral("ds"), dish, preparingAt));
    queue(left, false);

    dbtest::LogCapture log;
    // On addresses of its own.
    const Point at = pointFrom(100);
    QVERIFY(link(300 * 1000, at, folders.filePath(QStringLiteral("other"))));
    const QString otherId = "kt-other-" + m_tag;
    int moved = 0;
    QTimer cooks;
    cook(cooks, moved, kDishes, 150, QStringLiteral("ds"), preparingAt, readyAt, uploaded);

    const QString taken = countOf(QStringLiteral("drop"));
    const auto holds = [&](int part) {
        return QTest::qWaitFor(
            [&] {
                QTest::qWait(100);
                return m_other->count(taken) >= part;
            },
            testsupport::paced(3 * kWait));
    };
    // A move on a dish whose record the other terminal has goes ahead of
    // the rest of the catch-up: moves show before it ends.
    const QString readyMoves = movedCount(QStringLiteral("ds"), false);
    if (fault == QLatin1String("cut")) {
        for (int third = 1; third <= 2; ++third) {
            QVERIFY(holds(third * kOrders / 3));
            if (third == 2)
                QVERIFY(m_other->count(readyMoves) > 0);
            m_relay->reset();
            QVERIFY(QTest::qWaitFor([&] { return !m_node->peerIds().contains(otherId); }, kWait));
        }
    } else {
        QVERIFY(holds(kOrders / 2));
        QVERIFY(m_other->count(readyMoves) > 0);
        m_other->kill();
        QVERIFY(QTest::qWaitFor([&] { return !m_node->peerIds().contains(otherId); }, kWait));
        if (fault == QLatin1String("empty"))
            QVERIFY(startOther(at.other, folders.filePath(QStringLiteral("emptied"))));
        else
            QVERIFY(m_other->restart() && dialOther());
    }

    const QString whole = movedCount(QStringLiteral("ds"), true);
    QElapsedTimer clock;
    clock.start();
    const bool all = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return moved == kDishes && m_other->count(taken) == kOrders && m_other->count(readyMoves) == kDishes;
        },
        testsupport::paced(3 * kWait));
    std::fprintf(stderr, "%s: %d of %d orders and %d whole records of %d %lld ms after the fault; %d rows sent\n",
                 qPrintable(fault), m_other->count(taken), kOrders, m_other->count(whole), kDishes,
                 clock.elapsed(), rowsCaughtUp());
    QVERIFY(all);
    QCOMPARE(recordsOff(*m_other, QStringLiteral("ds"), kDishes, preparingAt, readyAt), 0);
    if (fault == QLatin1String("cut")) {
        // The outbox's rows once, and at most the batch crossing at each
        // drop again (two of 500 rows), and one copy of a batch a loaded
        // machine was slow to answer; a catch-up started again from the
        // oldest row sends a third and two thirds of the orders again.
        const int rows = kOrders + kDishes + kDishes;
        QVERIFY2(rowsCaughtUp() <= rows + 3 * CatchUp::maxBatchRows,
                 qPrintable(QStringLiteral("%1 rows sent for %2").arg(rowsCaughtUp()).arg(rows)));
    }
}

bool TstSlowCatchUp::caughtUp()
{
    // A batch sent live is remembered until it is answered; one sent while
    // the other catches up goes to no terminal and is never answered.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QList<QString> before = m_node->pendingRequestIds();
        const QList<Sync> warm = orders(QStringLiteral("warm-%1").arg(attempt), 1, 10);
        queue(warm, true);
        if (!QTest::qWaitFor([&] { return m_node->pendingRequestIds() != before; }, kWait))
            return false;
        const QList<QString> sent = m_node->pendingRequestIds();
        if (QTest::qWaitFor(
                [&] {
                    for (const QString &id : sent) {
                        if (!before.contains(id) && m_node->pendingRequestIds().contains(id))
                            return false;
                    }
                    return true;
                },
                2000))
            return true;
    }
    return false;
}

void TstSlowCatchUp::aMoveSentAsTheLinkGoesReachesTheTerminal_data()
{
    QTest::addColumn<QString>("fault");
    // The link breaks while it holds the set.
    QTest::newRow("relay reset") << "reset";
    // The other terminal is killed and started again on its database.
    QTest::newRow("taker started again") << "restart";
}

void TstSlowCatchUp::aMoveSentAsTheLinkGoesReachesTheTerminal()
{
    // The two are linked and caught up; the other terminal holds a dish
    // waiting. A cook here starts cooking it while the link has stopped
    // carrying what this terminal sends, and this terminal's server pass
    // marks both rows sent. Then the link breaks, or the other terminal is
    // started again. Linked anew, the other holds the dish "preparing" and
    // its status-time record, whatever the server took meanwhile.
    QFETCH(QString, fault);
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const Point at = pointFrom(120);
    QVERIFY(link(300 * 1000, at, folders.filePath(QStringLiteral("other"))));
    const QString otherId = "kt-other-" + m_tag;
    const QString item = "ri-held-" + m_tag;
    QVERIFY(m_other->exec(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                         "updated_at) VALUES ('%1', 'r-%1', 5, 'pending', 1, 10)")
                              .arg(item)));
    QVERIFY(caughtUp());

    m_relay->holdTarget(true);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const Sync dish = outboxRow(QStringLiteral("receipt_item"),
                                QJsonObject{{"uuid", item}, {"status", "preparing"}, {"updated_at", now}});
    const QString statusAt = "st-held-" + m_tag;
    const Sync record = outboxRow(QStringLiteral("receipt_item_status_at"),
                                  QJsonObject{{"uuid", statusAt},
                                              {"receipt_item_uuid", item},
                                              {"preparing_at", now},
                                              {"created_by", 41},
                                              {"created_at", now},
                                              {"updated_at", now}});
    const QList<QString> before = m_node->pendingRequestIds();
    queue({dish, record}, true);
    // Sent live: the set waits for its answer, on the link.
    QVERIFY(QTest::qWaitFor([&] { return m_node->pendingRequestIds() != before; }, kWait));
    QTest::qWait(300);
    QVERIFY(m_node->peerIds().contains(otherId));
    m_core->env()->syncModel.synced({dish.uuid, record.uuid}).waitForFinished();
    for (const Sync &row : m_core->env()->syncModel.unsyncEntitiesAfter(0, 10).result())
        QVERIFY(row.uuid != dish.uuid && row.uuid != record.uuid);

    if (fault == QLatin1String("reset")) {
        m_relay->reset();
        m_relay->holdTarget(false);
        QVERIFY(QTest::qWaitFor([&] { return !m_node->peerIds().contains(otherId); }, kWait));
    } else {
        m_other->kill();
        QVERIFY(QTest::qWaitFor([&] { return !m_node->peerIds().contains(otherId); }, kWait));
        m_relay->holdTarget(false);
        QVERIFY(m_other->restart() && dialOther());
    }
    const QString cooking =
        QStringLiteral("SELECT COUNT(*) FROM receipt_item WHERE uuid = '%1' AND status = 'preparing'").arg(item);
    const QString made = QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid = '%1' AND "
                                        "receipt_item_uuid = '%2' AND preparing_at = %3")
                             .arg(statusAt, item)
                             .arg(now);
    const bool taken = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return m_other->count(cooking) == 1 && m_other->count(made) == 1;
        },
        testsupport::paced(kWait));
    std::fprintf(stderr, "%s: the other holds the dish cooking %d, its record %d\n", qPrintable(fault),
                 m_other->count(cooking), m_other->count(made));
    QVERIFY(taken);
    QVERIFY(m_node->peerIds().contains(otherId));
}

void TstSlowCatchUp::liveMovesGoAheadOfWhatWasMadeAway()
{
    // The other terminal is killed. Meanwhile this terminal's outbox takes
    // 4,000 orders (some 2 MB) holding the status records of 40 dishes sent
    // to "preparing", and its cooks move 3,000 other dishes on (each move
    // announced, so held for the terminal away). The other, started again,
    // dials back through 150 kB/s; as soon as they link, the cooks here move
    // one of the 40 dishes on to "ready" every 250 ms. Each of those moves
    // shows on the other within a few seconds of its being made, behind
    // nothing that was made while it was away; every record ends whole.
    constexpr int kOrders = 4000;
    constexpr int kDishes = 40;
    constexpr int kMadeAway = 3000;
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const Point at = pointFrom(123);
    QVERIFY(link(150 * 1000, at, folders.filePath(QStringLiteral("other"))));
    const QString otherId = "kt-other-" + m_tag;
    QVERIFY(caughtUp());
    m_other->kill();
    QVERIFY(QTest::qWaitFor([&] { return !m_node->peerIds().contains(otherId); }, kWait));

    const qint64 preparingAt = QDateTime::currentSecsSinceEpoch() - 600;
    const qint64 readyAt = preparingAt + 60;
    QList<Sync> left = orders(QStringLiteral("away"), kOrders, 400);
    for (int dish = kDishes - 1; dish >= 0; --dish)
        left.insert(dish * (kOrders / kDishes) + 1, preparingRecord(QStringLiteral("lv"), dish, preparingAt));
    queue(left, false);
    QList<Sync> madeAway;
    for (int i = 0; i < kMadeAway; ++i)
        madeAway << readyMove(QStringLiteral("aw"), i, preparingAt, readyAt);
    queue(madeAway, true);

    dbtest::LogCapture log;
    QVERIFY(m_other->restart() && dialOther());
    int moved = 0;
    QTimer cooks;
    QHash<int, qint64> madeAt;
    QElapsedTimer clock;
    clock.start();
    connect(&cooks, &QTimer::timeout, this, [&] {
        if (moved < kDishes)
            madeAt.insert(moved, clock.elapsed());
    });
    cook(cooks, moved, kDishes, 250, QStringLiteral("lv"), preparingAt, readyAt);

    // When each move shows there.
    QHash<int, qint64> shownAt;
    const QString shown = QStringLiteral("rows SELECT uuid FROM receipt_item_status_at WHERE uuid LIKE 'lv-%' AND "
                                         "ready_at IS NOT NULL");
    const QString taken = countOf(QStringLiteral("away"));
    const bool all = QTest::qWaitFor(
        [&] {
            QTest::qWait(100);
            const QJsonArray rows =
                QJsonDocument::fromJson(m_other->ask(shown, QStringLiteral("rows")).toUtf8()).array();
            const qint64 now = clock.elapsed();
            for (const QJsonValue &row : rows) {
                const int dish = row.toArray().at(0).toString().section(QLatin1Char('-'), 1).toInt();
                if (!shownAt.contains(dish))
                    shownAt.insert(dish, now);
            }
            return moved == kDishes && shownAt.size() == kDishes && m_other->count(taken) == kOrders;
        },
        testsupport::paced(6 * kWait));
    qint64 longest = 0;
    for (auto it = shownAt.cbegin(); it != shownAt.cend(); ++it)
        longest = qMax(longest, it.value() - madeAt.value(it.key()));
    std::fprintf(stderr, "%lld moves of %d shown, the longest %lld ms after it was made; %d of %d orders at %lld ms\n",
                 qsizetype(shownAt.size()), kDishes, longest, m_other->count(taken), kOrders, clock.elapsed());
    QVERIFY(all);
    for (int dish = 0; dish < kDishes; ++dish) {
        const qint64 delay = shownAt.value(dish) - madeAt.value(dish);
        QVERIFY2(delay <= testsupport::paced(8000),
                 qPrintable(QStringLiteral("move %1 shown %2 ms after it was made").arg(dish).arg(delay)));
    }
    QCOMPARE(recordsOff(*m_other, QStringLiteral("lv"), kDishes, preparingAt, readyAt), 0);
}

void TstSlowCatchUp::fatRowsGoInBatchesThePeerTakes()
{
    // 500 orders with comments of 34,000 letters, some 17 MB, more than
    // the 16 MiB message a terminal takes, and amid them one order whose
    // comment alone passes it. The catch-up cuts its batches within the
    // bound: the other terminal holds the 500 orders; the one too large
    // is set aside with a warning, once, and sent no more.
    constexpr int kOrders = 500;
    QList<Sync> left = orders(QStringLiteral("fat"), kOrders, 34000);
    left.insert(kOrders / 2, orders(QStringLiteral("huge"), 1, int(ILocalSyncDbService::maxMessageSize)).first());
    queue(left, false);
    dbtest::LogCapture log;
    const Point at = pointFrom(120);
    QVERIFY(link(20 * 1000 * 1000, at));
    QElapsedTimer clock;
    clock.start();
    const bool all = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return m_other->count(countOf(QStringLiteral("fat"))) == kOrders;
        },
        testsupport::paced(3 * kWait));
    std::fprintf(stderr, "the other terminal held %d of %d orders %lld ms after linking, over %d links\n",
                 m_other->count(countOf(QStringLiteral("fat"))), kOrders, clock.elapsed(), m_relay->links());
    QVERIFY(all);
    QCOMPARE(m_other->count(countOf(QStringLiteral("huge"))), 0);
    QCOMPARE(m_relay->links(), 1);
    QTest::qWait(500);
    QCOMPARE(logged(QStringLiteral("op=catch_up status=set_aside reason=too-large")), 1);
}

QTEST_MAIN(TstSlowCatchUp)
#include "tst_slowcatchup.moc"

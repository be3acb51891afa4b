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
constexpr int kPingMs = testsupport::paced(1000);
// 300 kB/s: the catch-up below takes some eight seconds.
constexpr qint64 kRate = 300 * 1000;
constexpr int kOrders = 4000;
constexpr int kDishes = 40;

const QHostAddress kHolderAddress(QStringLiteral("127.0.0.100"));
const QHostAddress kRelayAddress(QStringLiteral("127.0.0.101"));
const QString kTakerAddress = QStringLiteral("127.0.0.102");

// One outbox row of `table` for the record `body` names.
Sync change(const QString &table, const QJsonObject &body)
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

// The rows the holder's catch-ups sent, as its log tells.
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

// A terminal (in this process, on 127.0.0.100) whose outbox holds what
// another (the project's own node in a process of its own, on 127.0.0.102)
// has not had yet; the other dials it through a relay of 300 kB/s
// (127.0.0.101) and takes those rows in its catch-up, while the cooks here
// move dishes. Its link is dropped in the middle, or the other terminal
// is killed there and comes back, on its database or emptied.
class TstDroppedCatchUp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void aDroppedCatchUpKeepsItsProgress_data();
    void aDroppedCatchUpKeepsItsProgress();

private:
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    std::unique_ptr<WebSocketPeer> m_holder;
    std::unique_ptr<nettest::SlowRelay> m_relay;
    std::unique_ptr<peernode::Node> m_taker;
};

void TstDroppedCatchUp::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_droppedcatchup"));
    qApp->setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    m_core->env()->uuid.set(QStringLiteral("dropped-holder"));
    QCoreApplication::processEvents();
}

void TstDroppedCatchUp::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstDroppedCatchUp::cleanup()
{
    if (m_taker)
        m_taker->quit();
    m_taker.reset();
    if (m_holder)
        m_holder->stop();
    m_holder.reset();
    m_relay.reset();
    QThreadPool::globalInstance()->waitForDone();
    // What the outbox held is sent: the next case brings its own.
    SyncModel &outbox = m_core->env()->syncModel;
    QList<QString> sent;
    for (const Sync &row : outbox.unsyncEnities(-1).result())
        sent << row.uuid;
    outbox.synced(sent).waitForFinished();
    QTest::qWait(20);
}

void TstDroppedCatchUp::aDroppedCatchUpKeepsItsProgress_data()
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

void TstDroppedCatchUp::aDroppedCatchUpKeepsItsProgress()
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
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    AppEnv *env = m_core->env();
    SyncModel &outbox = env->syncModel;
    const qint64 preparingAt = QDateTime::currentSecsSinceEpoch() - 600;
    const qint64 readyAt = preparingAt + 60;
    const QString comment(400, QLatin1Char('c'));
    QList<Sync> left;
    for (int i = 0; i < kOrders; ++i) {
        left << change(QStringLiteral("order"), QJsonObject{{"uuid", QStringLiteral("drop-%1").arg(i)},
                                                            {"number", i},
                                                            {"comment", comment},
                                                            {"created_at", 1},
                                                            {"updated_at", 500}});
        if (i % (kOrders / kDishes) == 0) {
            const int dish = i / (kOrders / kDishes);
            left << change(QStringLiteral("receipt_item_status_at"),
                           QJsonObject{{"uuid", QStringLiteral("ds-%1").arg(dish)},
                                       {"receipt_item_uuid", QStringLiteral("ri-%1").arg(dish)},
                                       {"preparing_at", preparingAt + dish},
                                       {"created_by", 41},
                                       {"created_at", preparingAt},
                                       {"updated_at", preparingAt + dish}});
        }
    }
    outbox.insert(left).waitForFinished();

    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = 1;
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = peernode::freePort(kHolderAddress);
    env->waiterConfig.set(waiter);
    dbtest::LogCapture log;
    m_holder = std::make_unique<WebSocketPeer>(env, m_core->services().logicService);
    m_holder->setListenAddress(kHolderAddress);
    m_holder->setIntervals(150, kPingMs, 1000);
    m_holder->setDiscovery(peernode::freeUdpPort(), QList<WebSocketBeacon::Interface>{});
    m_holder->run();
    QVERIFY(m_holder->isListening());
    m_relay = std::make_unique<nettest::SlowRelay>(kRate, kHolderAddress, m_holder->port());
    QVERIFY(m_relay->listen(kRelayAddress));
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString takerId = "kt-taker-" + tag;
    m_taker = std::make_unique<peernode::Node>();
    QProcessEnvironment environment;
    environment.insert("NV_PEER_NODE_PING", QString::number(kPingMs));
    m_taker->setEnvironment(environment);
    const auto linked = [&] {
        m_taker->send(QStringLiteral("dial %1 %2").arg(kRelayAddress.toString()).arg(m_relay->port()));
        return QTest::qWaitFor([&] { return m_holder->peerIds().contains(takerId); }, kWait);
    };
    QVERIFY(m_taker->start(QStringLiteral(NV_PEER_NODE_HELPER), "taker-" + tag, 2, kTakerAddress,
                           folders.filePath(QStringLiteral("taker"))));
    QVERIFY(linked());

    int moved = 0;
    QTimer cook;
    cook.setInterval(150);
    connect(&cook, &QTimer::timeout, this, [&] {
        if (moved == kDishes) {
            cook.stop();
            return;
        }
        const Sync ready = change(QStringLiteral("receipt_item_status_at"),
                                  QJsonObject{{"uuid", QStringLiteral("ds-%1").arg(moved)},
                                              {"ready_at", readyAt + moved},
                                              {"created_at", preparingAt},
                                              {"updated_at", readyAt + moved}});
        outbox.insert({ready}).waitForFinished();
        Q_EMIT outbox.inserted({ready});
        if (uploaded && moved % 2 == 1)
            outbox.synced({ready.uuid}).waitForFinished();
        ++moved;
    });
    cook.start();

    const QString orders = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'drop-%'");
    const auto holds = [&](int part) {
        return QTest::qWaitFor(
            [&] {
                QTest::qWait(100);
                return m_taker->count(orders) >= part;
            },
            testsupport::paced(3 * kWait));
    };
    // A move on a dish whose record the other terminal has goes ahead of
    // the rest of the catch-up: moves show before it ends.
    const QString readyMoves = QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid LIKE 'ds-%' AND "
                                              "ready_at IS NOT NULL");
    if (fault == QLatin1String("cut")) {
        for (int third = 1; third <= 2; ++third) {
            QVERIFY(holds(third * kOrders / 3));
            if (third == 2)
                QVERIFY(m_taker->count(readyMoves) > 0);
            m_relay->cut();
            QVERIFY(QTest::qWaitFor([&] { return !m_holder->peerIds().contains(takerId); }, kWait));
        }
    } else {
        QVERIFY(holds(kOrders / 2));
        QVERIFY(m_taker->count(readyMoves) > 0);
        m_taker->kill();
        QVERIFY(QTest::qWaitFor([&] { return !m_holder->peerIds().contains(takerId); }, kWait));
        if (fault == QLatin1String("empty")) {
            m_taker = std::make_unique<peernode::Node>();
            m_taker->setEnvironment(environment);
            QVERIFY(m_taker->start(QStringLiteral(NV_PEER_NODE_HELPER), "taker-" + tag, 2, kTakerAddress,
                                   folders.filePath(QStringLiteral("emptied"))));
        } else {
            QVERIFY(m_taker->restart());
        }
        QVERIFY(linked());
    }

    const QString whole = QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid LIKE 'ds-%' AND "
                                         "ready_at IS NOT NULL AND receipt_item_uuid IS NOT NULL");
    QElapsedTimer clock;
    clock.start();
    const bool all = QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            return moved == kDishes && m_taker->count(orders) == kOrders && m_taker->count(readyMoves) == kDishes;
        },
        testsupport::paced(3 * kWait));
    std::fprintf(stderr, "%s: %d of %d orders and %d whole records of %d %lld ms after the fault; %d rows sent\n",
                 qPrintable(fault), m_taker->count(orders), kOrders, m_taker->count(whole), kDishes,
                 clock.elapsed(), rowsCaughtUp());
    QVERIFY(all);
    const QJsonArray taken =
        QJsonDocument::fromJson(m_taker
                                    ->ask(QStringLiteral("rows SELECT uuid, receipt_item_uuid, preparing_at, ready_at, "
                                                         "created_by, created_at, updated_at FROM "
                                                         "receipt_item_status_at WHERE uuid LIKE 'ds-%' ORDER BY "
                                                         "preparing_at"),
                                          QStringLiteral("rows"))
                                    .toUtf8())
            .array();
    QCOMPARE(taken.size(), kDishes);
    for (int i = 0; i < kDishes; ++i) {
        const QJsonArray expected{QStringLiteral("ds-%1").arg(i), QStringLiteral("ri-%1").arg(i), preparingAt + i,
                                  readyAt + i,  41,  preparingAt, readyAt + i};
        QJsonArray row = taken.at(i).toArray();
        for (qsizetype column = 2; column < row.size(); ++column)
            row[column] = row.at(column).toInteger();
        QCOMPARE(row, expected);
    }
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

QTEST_MAIN(TstDroppedCatchUp)
#include "tst_droppedcatchup.moc"

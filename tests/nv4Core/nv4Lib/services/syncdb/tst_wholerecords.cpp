#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "mqttterminalsupport.h"
#include "peernodesupport.h"
#include "slowrelay.h"
#include "testsupport.h"

namespace {

// Receipts of dishes: the first dish of each is moved, so that one
// command makes or changes one status record.
constexpr int receipts = 60;
constexpr int perReceipt = 2;
// Receipts whose dishes the cooks start and finish while the third
// terminal is catching up (live batches, the master's relay, live sets).
constexpr int liveReceipts = 6;
// Unsent rows ahead of the status records in the master's outbox, about
// 480 bytes each as sent: its catch-up (or round) reaches the records
// that were made on it well after the other's rows of them have arrived.
constexpr int fillerRows = 5000;
// And after them, so that the other's changes that the master queued
// for the back office lie in another batch (or set) than the whole rows:
// within one the applier merges the rows of a record first.
constexpr int afterRows = 1000;
// The acceptance's relay rate.
constexpr qint64 slowRate = 300 * 1024;

constexpr int heartbeatMs = 500;
constexpr int stallMs = 3000;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString dishOf(int receipt, int k)
{
    return QStringLiteral("wd-%1-%2").arg(receipt, 2, 10, QLatin1Char('0')).arg(k);
}

QString receiptOf(int receipt)
{
    return QStringLiteral("wr-%1").arg(receipt, 2, 10, QLatin1Char('0'));
}

// Whole order rows straight into the outbox, as a terminal gathers them
// while a terminal is away.
QString fillerSql(int from, int count)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                          "INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                          "SELECT 'wf-row-' || i, 'wf-' || i, 'order', "
                          "json_object('uuid', 'wf-' || i, 'comment', "
                          "replace(hex(zeroblob(200)), '0', 'x') || ' ' || i, 'created_at', 100, "
                          "'updated_at', 100), 0 FROM n")
        .arg(from)
        .arg(from + count - 1);
}

QProcessEnvironment overBroker(const mqtttest::Broker &broker, const QString &host, quint16 port)
{
    return mqtttest::linkedTo(broker, host, port, heartbeatMs, stallMs);
}

// Starts the terminals numbered 1, 2, 3 as <prefix><number>, on
// 127.0.0.<first> and after, each on its own folder.
bool startAll(const QList<peernode::Node *> &nodes, const QString &prefix, int first, const QTemporaryDir &folders)
{
    for (int i = 0; i < nodes.size(); ++i) {
        if (!nodes.at(i)->start(QStringLiteral(NV_PEER_NODE_HELPER), prefix + QString::number(i + 1), i + 1,
                                QStringLiteral("127.0.0.%1").arg(first + i), folders.filePath(QString::number(i + 1))))
            return false;
    }
    return true;
}

const QString kStatusRows = QStringLiteral(
    "rows SELECT uuid, receipt_item_uuid, preparing_at, ready_at, created_by, created_at, updated_at, deleted_at "
    "FROM receipt_item_status_at ORDER BY uuid");
const QString kDishRows = QStringLiteral(
    "rows SELECT uuid, receipt_uuid, menu_id, status, in_work, created_at, updated_at FROM receipt_item "
    "WHERE uuid LIKE 'wd-%' ORDER BY uuid");
const QString kHalfRecords =
    QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE receipt_item_uuid IS NULL");

} // namespace

// Three terminals of one point, each a process of its own on its own
// database (the tests' peer node), over the peer network (127.0.0.90-94)
// or a real broker (mosquitto; its relay on 127.0.0.98): while the third
// is away, dishes are started on the master (their status records made
// there) and finished on the other (a change of each record that carries
// its ready time only). The third comes back, with no slow link or through
// a slow relay to either holder, after the holders have been as one for a
// while, or with the other killed and started again in the middle of its
// catch-up, while the cooks on both go on; or the master is the one away
// and back, the other two holding the rows. Every record ends whole on all
// three, column for column, whichever holder's rows reach it first.
class TstWholeRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordMadeOnOneAndChangedOnAnotherArrivesWhole_data();
    void recordMadeOnOneAndChangedOnAnotherArrivesWhole();
    void recordMadeOnOneAndChangedOnAnotherArrivesWholeOverMqtt();

private:
    // Writes the dishes of receipts [from, to) on `node` and queues them.
    void seed(peernode::Node &node, int from, int to);
    // Moves the first dish of `receipt` one step on `node`.
    void move(peernode::Node &node, int receipt);
    // Waits until `node` holds `count` status records.
    bool holdsRecords(peernode::Node &node, int count, int waitMs);
    // The moves while `away` is away (records made on `maker`, changed on
    // `changer`), then its return and the live moves during it; every
    // record whole on all three. With `converged` the holders are as one
    // some seconds before it comes back; `midway` runs between the
    // changer's live moves.
    void awayAndBack(peernode::Node &maker, peernode::Node &changer, peernode::Node &away,
                     const std::function<bool()> &back, bool converged = false,
                     const std::function<bool()> &midway = {});
};

void TstWholeRecords::seed(peernode::Node &node, int from, int to)
{
    QStringList values;
    for (int r = from; r < to; ++r) {
        for (int k = 0; k < perReceipt; ++k) {
            const QString uuid = dishOf(r, k);
            values << QStringLiteral("('%1', '%2', 5, 'pending', 1, 10, 10)").arg(uuid, receiptOf(r));
            const QJsonObject body{{"uuid", uuid},       {"receipt_uuid", receiptOf(r)}, {"menu_id", 5},
                                   {"status", "pending"}, {"in_work", true},             {"created_at", 10},
                                   {"updated_at", 10}};
            node.send("queue receipt_item " + compact(body));
        }
    }
    QVERIFY(node.exec("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, created_at, "
                      "updated_at) VALUES " + values.join(',')));
}

void TstWholeRecords::move(peernode::Node &node, int receipt)
{
    const QJsonObject args{{"uuid", dishOf(receipt, 0)}, {"receipt_uuid", receiptOf(receipt)}, {"menu_id", 5}};
    QCOMPARE(node.ask("dispatch receipt_item_status " + compact(args), QStringLiteral("dispatched")),
             QStringLiteral("ok"));
}

bool TstWholeRecords::holdsRecords(peernode::Node &node, int count, int waitMs)
{
    return QTest::qWaitFor(
        [&] { return node.count(QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at")) == count; }, waitMs);
}

void TstWholeRecords::awayAndBack(peernode::Node &maker, peernode::Node &changer, peernode::Node &away,
                                  const std::function<bool()> &back, bool converged,
                                  const std::function<bool()> &midway)
{
    const int dishes = (receipts + liveReceipts) * perReceipt;
    seed(maker, 0, receipts + liveReceipts);
    if (QTest::currentTestFailed())
        return;
    for (peernode::Node *node : {&changer, &away})
        QVERIFY(QTest::qWaitFor(
            [&] { return node->count(QStringLiteral("SELECT COUNT(*) FROM receipt_item WHERE uuid LIKE 'wd-%'")) == dishes; },
            testsupport::paced(30000)));
    away.kill();

    // While it is away: the maker gathers other changes first, then starts
    // a dish of every receipt (its status record made there) and gathers
    // more; the changer, once it holds them, finishes each a second later
    // at least (times are whole seconds).
    QVERIFY(maker.exec(fillerSql(1, fillerRows)));
    for (int r = 0; r < receipts; ++r) {
        move(maker, r);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(maker.exec(fillerSql(fillerRows + 1, afterRows)));
    QVERIFY2(holdsRecords(changer, receipts, testsupport::paced(30000)),
             qPrintable(QStringLiteral("the maker holds %1 records, the changer %2")
                            .arg(maker.count(QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at")))
                            .arg(changer.count(QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at")))));
    QTest::qWait(1100);
    for (int r = 0; r < receipts; ++r) {
        move(changer, r);
        if (QTest::currentTestFailed())
            return;
    }
    if (converged) {
        // The holders as one, and for some seconds, before it comes back.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return maker.ask(kStatusRows, QStringLiteral("rows"))
                                    == changer.ask(kStatusRows, QStringLiteral("rows"))
                             && changer.count(QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at "
                                                             "WHERE ready_at > 0")) == receipts;
                     },
                     testsupport::paced(30000)),
                 "the holders are not as one");
        QTest::qWait(3000);
    }

    QVERIFY(back());
    // The cooks go on while it catches up: dishes started on the maker
    // and finished on the changer, 250 ms apart.
    for (int r = receipts; r < receipts + liveReceipts; ++r) {
        move(maker, r);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(250);
    }
    QVERIFY(holdsRecords(changer, receipts + liveReceipts, testsupport::paced(30000)));
    QTest::qWait(1100);
    for (int r = receipts; r < receipts + liveReceipts; ++r) {
        if (midway && r == receipts + liveReceipts / 2)
            QVERIFY(midway());
        move(changer, r);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(250);
    }

    // Every record and dish on all three as the one who changed it last
    // left it, column for column.
    // (The maker takes the last moves a moment after they are made.)
    const QString finished = QStringLiteral("SELECT COUNT(*) FROM receipt_item_status_at WHERE ready_at > 0 "
                                            "AND receipt_item_uuid IS NOT NULL");
    const bool same = QTest::qWaitFor(
        [&] {
            if (maker.count(finished) != receipts + liveReceipts)
                return false;
            const QString records = maker.ask(kStatusRows, QStringLiteral("rows"));
            const QString dishRows = maker.ask(kDishRows, QStringLiteral("rows"));
            for (peernode::Node *node : {&changer, &away}) {
                if (node->ask(kStatusRows, QStringLiteral("rows")) != records
                    || node->ask(kDishRows, QStringLiteral("rows")) != dishRows)
                    return false;
            }
            return true;
        },
        testsupport::paced(60000));
    if (!same) {
        // The first rows that differ, on each.
        QStringList differing;
        for (peernode::Node *node : {&changer, &away}) {
            for (const QString &query : {kStatusRows, kDishRows}) {
                const QJsonArray want = QJsonDocument::fromJson(maker.ask(query, QStringLiteral("rows")).toUtf8()).array();
                const QJsonArray got = QJsonDocument::fromJson(node->ask(query, QStringLiteral("rows")).toUtf8()).array();
                for (qsizetype i = 0; i < std::max(want.size(), got.size()) && differing.size() < 6; ++i) {
                    if (want.at(i) != got.at(i))
                        differing << QStringLiteral("%1: %2 / %3")
                                         .arg(node == &changer ? "changer" : "back",
                                              QString::fromUtf8(QJsonDocument(want.at(i).toArray()).toJson(QJsonDocument::Compact)),
                                              QString::fromUtf8(QJsonDocument(got.at(i).toArray()).toJson(QJsonDocument::Compact)));
                }
            }
        }
        QFAIL(qPrintable(QStringLiteral("the maker holds %1 of %2 records finished; the one back %3 without their "
                                        "dish, the changer %4; %5")
                             .arg(maker.count(finished))
                             .arg(receipts + liveReceipts)
                             .arg(away.count(kHalfRecords))
                             .arg(changer.count(kHalfRecords))
                             .arg(differing.join(QStringLiteral("; ")))));
    }
}

void TstWholeRecords::recordMadeOnOneAndChangedOnAnotherArrivesWhole_data()
{
    // Which of the third's links goes through a slow relay.
    QTest::addColumn<QString>("slow");
    // Who is away: the third (records made on the master, changed on the
    // other) or the master (made on the other, changed on the third).
    QTest::addColumn<QString>("away");
    // What else happens: the holders as one before it comes back, or the
    // other killed (SIGKILL) in the middle of the third's catch-up and
    // started again on its own database.
    QTest::addColumn<QString>("fault");
    QTest::newRow("no slow link") << QString() << QStringLiteral("third") << QString();
    QTest::newRow("slow to the master") << QStringLiteral("master") << QStringLiteral("third") << QString();
    QTest::newRow("slow to the other") << QStringLiteral("other") << QStringLiteral("third") << QString();
    QTest::newRow("holders as one before") << QStringLiteral("master") << QStringLiteral("third")
                                           << QStringLiteral("converged");
    QTest::newRow("holder killed midway") << QStringLiteral("master") << QStringLiteral("third")
                                          << QStringLiteral("killed");
    QTest::newRow("the master back") << QString() << QStringLiteral("master") << QString();
}

void TstWholeRecords::recordMadeOnOneAndChangedOnAnotherArrivesWhole()
{
    QFETCH(QString, slow);
    QFETCH(QString, away);
    QFETCH(QString, fault);
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    peernode::Node master;
    peernode::Node other;
    peernode::Node third;
    QVERIFY(startAll({&master, &other, &third}, QStringLiteral("whole-"), 90, folders));
    // The third's links are its own dials (through the relays where they
    // are slow), so that the others never dial it straight.
    nettest::SlowRelay toMaster(slowRate, QHostAddress(master.address()), master.port());
    nettest::SlowRelay toOther(slowRate, QHostAddress(other.address()), other.port());
    QVERIFY(toMaster.listen(QHostAddress(QStringLiteral("127.0.0.93"))));
    QVERIFY(toOther.listen(QHostAddress(QStringLiteral("127.0.0.94"))));
    const auto dialMaster = [&] {
        third.send(slow == QLatin1String("master")
                       ? QStringLiteral("dial 127.0.0.93 %1").arg(toMaster.port())
                       : QStringLiteral("dial %1 %2").arg(master.address()).arg(master.port()));
    };
    const auto dialOther = [&] {
        third.send(slow == QLatin1String("other")
                       ? QStringLiteral("dial 127.0.0.94 %1").arg(toOther.port())
                       : QStringLiteral("dial %1 %2").arg(other.address()).arg(other.port()));
    };
    other.dial(master);
    QVERIFY(other.said(QStringLiteral("peers 1")));
    dialMaster();
    dialOther();
    QVERIFY(third.said(QStringLiteral("peers 2")));
    QVERIFY(master.said(QStringLiteral("peers 2")));

    if (away == QLatin1String("master")) {
        // The other two keep their link and hold the rows; the master,
        // back on its database, is dialled again by both.
        awayAndBack(other, third, master, [&] {
            if (!master.restart())
                return false;
            other.dial(master);
            dialMaster();
            return master.said(QStringLiteral("peers 2"));
        });
        return;
    }
    const auto killOther = [&] {
        // In the middle of the third's catch-up: the master's rows still
        // on their way to it.
        const int taken = third.count(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid LIKE 'wf-%'"));
        if (taken < 0 || taken >= fillerRows + afterRows) {
            qWarning("the third had taken %d of %d of the master's rows", taken, fillerRows + afterRows);
            return false;
        }
        other.kill();
        if (!other.restart())
            return false;
        other.dial(master);
        dialOther();
        return other.said(QStringLiteral("peers 2"));
    };
    awayAndBack(
        master, other, third,
        [&] {
            if (!third.restart())
                return false;
            if (slow == QLatin1String("other")) {
                // Behind its slow link the other's rows would mostly come
                // after the master's: the third takes them first, and then
                // links the master.
                dialOther();
                if (!third.said(QStringLiteral("peers 1")) || !holdsRecords(third, receipts, testsupport::paced(30000)))
                    return false;
            } else {
                dialOther();
            }
            dialMaster();
            return third.said(QStringLiteral("peers 2"));
        },
        fault == QLatin1String("converged"),
        fault == QLatin1String("killed") ? std::function<bool()>(killOther) : std::function<bool()>());
}

void TstWholeRecords::recordMadeOnOneAndChangedOnAnotherArrivesWholeOverMqtt()
{
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    mqtttest::Broker broker;
    QVERIFY(broker.start());
    nettest::SlowRelay relay(slowRate, QHostAddress::LocalHost, broker.port());
    QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.98"))));
    peernode::Node master;
    peernode::Node other;
    peernode::Node third;
    master.setEnvironment(overBroker(broker, QStringLiteral("127.0.0.1"), broker.port()));
    other.setEnvironment(overBroker(broker, QStringLiteral("127.0.0.1"), broker.port()));
    // The third is behind the slow relay.
    third.setEnvironment(overBroker(broker, QStringLiteral("127.0.0.98"), relay.port()));
    QVERIFY(startAll({&master, &other, &third}, QStringLiteral("whole-m"), 95, folders));
    for (peernode::Node *node : {&master, &other, &third})
        QVERIFY(node->said(QStringLiteral("mqtt 1")));
    awayAndBack(master, other, third, [&] { return third.restart() && third.said(QStringLiteral("mqtt 1")); });
}

QTEST_GUILESS_MAIN(TstWholeRecords)
#include "tst_wholerecords.moc"

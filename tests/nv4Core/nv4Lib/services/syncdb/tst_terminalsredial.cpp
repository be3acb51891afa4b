#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <vector>

#include "peernodesupport.h"

using peernode::Node;

// Two terminals of one point (127.0.0.68 and 127.0.0.69), each its own
// process with its own database and the protocol's intervals, that dialled
// each other and announce themselves on no network (no beacon finds them
// again): one of them is killed and started again on its database and port
// 3 s later, and the other dials it again within 30 s of its listening,
// whichever of the two links the pair had kept. The restarted terminal
// itself knows nobody, so only that dial can link the two; the link then
// carries a change made on either side into the other's database.
//
// Then three terminals in a full mesh (127.0.0.70-72), a waiter device on
// each (127.0.0.73-75, the project's own client in a process of its own),
// and a rush of dish moves made on every terminal and device: the master is
// killed and started again 3 s later, and afterwards every terminal and
// device holds the same dishes, each as the newest move answered "ok" left
// it.
class TstTerminalsRedial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lostTerminalIsDialledAgain_data();
    void lostTerminalIsDialledAgain();
    void meshWithDevicesEndsAsOne();
};

namespace {

constexpr int kWait = 20000;
// The longest the terminal that lost its link may take to dial the other
// again once that one listens.
constexpr int kRedialMs = 30000;

// "links" of a terminal: peers, pending links, the link ports.
QStringList links(Node &node)
{
    return node.ask(QStringLiteral("links"), QStringLiteral("links")).split(' ');
}

// Whether `dialler` holds one link, to `dialled` only, and it is the one
// that `dialler` dialled (its far port is where `dialled` listens), with
// nothing pending on either side.
bool linkedBy(Node &dialler, Node &dialled, QString &seen)
{
    const QStringList from = links(dialler);
    const QStringList to = links(dialled);
    seen = from.join(' ') + " / " + to.join(' ');
    if (from.size() != 3 || to.size() != 3 || from.at(0) != "1" || to.at(0) != "1" || from.at(1) != "0"
        || to.at(1) != "0")
        return false;
    const QStringList portsFrom = from.at(2).split(':');
    const QStringList portsTo = to.at(2).split(':');
    return portsFrom.size() == 2 && portsTo.size() == 2 && portsFrom.at(0) == portsTo.at(1)
           && portsFrom.at(1) == portsTo.at(0) && portsFrom.at(1) == QString::number(dialled.port());
}

// A new dish written on `writer` and put in its outbox.
bool writeDish(Node &writer, const QString &uuid)
{
    if (!writer.exec("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, created_at, "
                     "updated_at) VALUES ('" + uuid + "', 'r-redial', 1, 'pending', 1, 10, 10)"))
        return false;
    const QJsonObject body{{"uuid", uuid}, {"receipt_uuid", "r-redial"}, {"menu_id", 1}, {"status", "pending"},
                           {"in_work", true}, {"created_at", 10}, {"updated_at", 10}};
    writer.send("queue receipt_item " + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    return true;
}

bool holdsDish(Node &node, const QString &uuid)
{
    return QTest::qWaitFor(
        [&] { return node.count("SELECT COUNT(*) FROM receipt_item WHERE uuid = '" + uuid + "'") == 1; }, kWait);
}

} // namespace

void TstTerminalsRedial::lostTerminalIsDialledAgain_data()
{
    // Which terminal is killed (the one whose id sorts first, whose dial
    // both keep, or the other), and whether the first dials before the
    // other (so that the other's own dial is the one closed) or both dial
    // at once.
    QTest::addColumn<bool>("killFirst");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("first killed, it dialled first") << true << false;
    QTest::newRow("first killed, both dialled at once") << true << true;
    QTest::newRow("other killed, first dialled first") << false << false;
    QTest::newRow("other killed, both dialled at once") << false << true;
}

void TstTerminalsRedial::lostTerminalIsDialledAgain()
{
    QFETCH(bool, killFirst);
    QFETCH(bool, atOnce);
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    QProcessEnvironment environment;
    environment.insert("NV_PEER_NODE_INTERVALS", "protocol");
    Node first;
    Node other;
    first.setEnvironment(environment);
    other.setEnvironment(environment);
    QVERIFY(first.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("redial-a"), 1,
                        QStringLiteral("127.0.0.68"), folders.filePath("a")));
    QVERIFY(other.start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("redial-b"), 2,
                        QStringLiteral("127.0.0.69"), folders.filePath("b")));

    // Both dial; both ends keep the link that "redial-a" dialled. A node
    // answers "links" after the dials it was given before, so a link
    // settled with nothing pending has settled both dials.
    QString seen;
    first.dial(other);
    if (!atOnce)
        QVERIFY2(QTest::qWaitFor([&] { return linkedBy(first, other, seen); }, kWait), qPrintable(seen));
    other.dial(first);
    QVERIFY2(QTest::qWaitFor([&] { return linkedBy(first, other, seen); }, kWait), qPrintable(seen));

    Node &lost = killFirst ? first : other;
    Node &kept = killFirst ? other : first;
    lost.kill();
    QTest::qWait(3000);
    QVERIFY(lost.restart());
    QElapsedTimer listening;
    listening.start();
    const bool dialled = QTest::qWaitFor([&] { return linkedBy(kept, lost, seen); }, kRedialMs);
    QVERIFY2(dialled, qPrintable(QStringLiteral("not dialled again in %1 ms: %2").arg(kRedialMs).arg(seen)));
    qInfo() << "dialled again" << listening.elapsed() << "ms after the restarted terminal listened";

    // A real link: a change made on either side reaches the other's database.
    QVERIFY(writeDish(kept, QStringLiteral("d-from-kept")));
    QVERIFY(holdsDish(lost, QStringLiteral("d-from-kept")));
    QVERIFY(writeDish(lost, QStringLiteral("d-from-lost")));
    QVERIFY(holdsDish(kept, QStringLiteral("d-from-lost")));
}

void TstTerminalsRedial::meshWithDevicesEndsAsOne()
{
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    QProcessEnvironment environment;
    environment.insert("NV_PEER_NODE_INTERVALS", "protocol");
    std::array<Node, 3> terminals;
    std::array<Node, 3> devices;
    for (int n = 0; n < 3; ++n) {
        terminals[n].setEnvironment(environment);
        QVERIFY(terminals[n].start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("mesh-%1").arg(n + 1), n + 1,
                                   QStringLiteral("127.0.0.%1").arg(70 + n), folders.filePath(QString::number(n))));
    }
    // The same dishes waiting on every terminal, of a receipt of an order
    // (a device keeps no dish of no receipt).
    constexpr int dishes = 72;
    QStringList values;
    for (int i = 0; i < dishes; ++i)
        values << QStringLiteral("('ms-%1', 'ms-r', %2, 'pending', 1, 10, 10)")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .arg(i % 8 + 1);
    for (Node &terminal : terminals) {
        QVERIFY(terminal.exec(QStringLiteral("INSERT INTO `order` (uuid, number, created_at, updated_at) VALUES "
                                             "('ms-o', 901, 10, 10)")));
        QVERIFY(terminal.exec(QStringLiteral("INSERT INTO receipt (uuid, shift_uuid, order_uuid, type, is_printed, "
                                             "is_paid, waiting_correction, discount_base_sum, discount_base_percent, "
                                             "created_at, updated_at) VALUES ('ms-r', 's1', 'ms-o', 'full', 0, 0, 0, "
                                             "0, 0, 10, 10)")));
        QVERIFY(terminal.exec("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, created_at, "
                              "updated_at) VALUES " + values.join(',')));
    }
    // Every terminal dials every other at once.
    for (Node &from : terminals) {
        for (Node &to : terminals) {
            if (&from != &to)
                from.dial(to);
        }
    }
    for (Node &terminal : terminals)
        QVERIFY(QTest::qWaitFor([&] { return links(terminal).mid(0, 2) == QStringList{"2", "0"}; }, kWait));

    const QString dishRows = QStringLiteral("SELECT uuid, status, updated_at FROM receipt_item WHERE uuid LIKE "
                                            "'ms-%' ORDER BY uuid");
    const auto rowsOf = [&](Node &node) {
        return QJsonDocument::fromJson(node.ask("rows " + dishRows, QStringLiteral("rows")).toUtf8()).array();
    };
    const auto linkedDevice = [](const Node &device) {
        const QStringList said = device.heardLines(QStringLiteral("device "));
        return !said.isEmpty() && said.last() == QLatin1String("device 1");
    };
    for (int n = 0; n < 3; ++n) {
        QProcessEnvironment ofDevice;
        ofDevice.insert("NV_PEER_NODE_DEVICE",
                        QStringLiteral("%1:%2").arg(terminals[n].address()).arg(terminals[n].port()));
        devices[n].setEnvironment(ofDevice);
        QVERIFY(devices[n].start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("mesh-device-%1").arg(n + 1),
                                 10 + n, QStringLiteral("127.0.0.%1").arg(73 + n),
                                 folders.filePath(QStringLiteral("d%1").arg(n))));
    }
    for (Node &device : devices) {
        QVERIFY(QTest::qWaitFor([&] { return linkedDevice(device); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return rowsOf(device).size() == dishes; }, kWait));
    }

    // The rush: each dish takes up to two moves, on any terminal or device
    // that is up (also one whose copy is behind: its move is then the
    // newest), at least 1.1 s apart (times are whole seconds). The master
    // is killed a third of the way in and started again 3 s later; no one
    // dials it but the terminals that had reached it.
    struct Dish
    {
        int moves = 0;
        qint64 lastAt = -100000;
        QJsonArray expected;
    };
    std::vector<Dish> state(dishes);
    for (int i = 0; i < dishes; ++i)
        state[i].expected = QJsonArray{QStringLiteral("ms-%1").arg(i, 2, 10, QLatin1Char('0')), "pending", 10};
    // One move every 100 ms at most, so that the rush goes on well after
    // the master is back.
    constexpr qint64 rushMs = 18000;
    constexpr qint64 killAt = 5000;
    constexpr qint64 moveEveryMs = 100;
    QRandomGenerator random(1905);
    QElapsedTimer clock;
    clock.start();
    bool masterDown = false;
    bool restarted = false;
    qint64 downSince = 0;
    std::array<int, 6> answeredOk{};
    int refused = 0;
    int whileDown = 0;
    int afterRestart = 0;
    int next = 0;
    qint64 movedAt = -moveEveryMs;
    while (clock.elapsed() < rushMs) {
        const qint64 now = clock.elapsed();
        if (now - movedAt < moveEveryMs) {
            QTest::qWait(int(moveEveryMs - (now - movedAt)));
            continue;
        }
        if (!restarted && !masterDown && now >= killAt) {
            terminals[0].kill();
            masterDown = true;
            downSince = now;
        } else if (masterDown && now - downSince >= 3000) {
            QVERIFY(terminals[0].restart());
            masterDown = false;
            restarted = true;
        }
        int dish = -1;
        for (int tried = 0; tried < dishes && dish < 0; ++tried) {
            const int candidate = (next + tried) % dishes;
            if (state[candidate].moves < 2 && now - state[candidate].lastAt >= 1100)
                dish = candidate;
        }
        if (dish < 0) {
            QTest::qWait(50);
            continue;
        }
        next = dish + 1;
        movedAt = now;
        // Movers 0-2 are the terminals, 3-5 their devices.
        QList<int> movers;
        for (int m = 0; m < 6; ++m) {
            const int host = m % 3;
            if (host == 0 && masterDown)
                continue;
            if (m >= 3 && !linkedDevice(devices[host]))
                continue;
            movers << m;
        }
        const int mover = movers.at(random.bounded(int(movers.size())));
        Node &host = terminals[mover % 3];
        Node &moving = mover < 3 ? host : devices[mover % 3];
        const QString uuid = state[dish].expected.at(0).toString();
        const QJsonObject args{{"uuid", uuid}, {"receipt_uuid", "ms-r"}, {"menu_id", dish % 8 + 1}};
        const QString answer = moving.ask(
            "dispatch receipt_item_status " + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)),
            QStringLiteral("dispatched"));
        QVERIFY2(!answer.isEmpty(), "a terminal or device did not answer");
        if (answer != QLatin1String("ok")) {
            ++refused;
            state[dish].lastAt = clock.elapsed();
            continue;
        }
        ++answeredOk[mover];
        whileDown += masterDown;
        afterRestart += restarted;
        ++state[dish].moves;
        state[dish].lastAt = clock.elapsed();
        // The move as its terminal stored it (a device's move is answered
        // "ok" after its terminal's commit).
        const QJsonArray after = QJsonDocument::fromJson(
            host.ask("rows SELECT uuid, status, updated_at FROM receipt_item WHERE uuid = '" + uuid + "'",
                     QStringLiteral("rows")).toUtf8()).array();
        QCOMPARE(after.size(), 1);
        state[dish].expected = after.first().toArray();
    }
    QVERIFY(restarted);
    qInfo() << "moves answered ok (terminals 1-3, devices 1-3)" << answeredOk[0] << answeredOk[1] << answeredOk[2]
            << answeredOk[3] << answeredOk[4] << answeredOk[5] << "refused" << refused << "while the master was down"
            << whileDown << "after it was back" << afterRestart;
    for (int ok : answeredOk)
        QVERIFY(ok > 0);
    QVERIFY(whileDown > 0 && afterRestart > 0);

    QJsonArray expected;
    for (const Dish &dish : state)
        expected.append(dish.expected);
    QElapsedTimer converging;
    converging.start();
    QString apart;
    const bool agreed = QTest::qWaitFor(
        [&] {
            apart.clear();
            for (int n = 0; n < 6; ++n) {
                Node &node = n < 3 ? terminals[n] : devices[n - 3];
                const QJsonArray held = rowsOf(node);
                int differ = 0;
                for (qsizetype i = 0; i < expected.size(); ++i)
                    differ += held.at(i) != expected.at(i);
                if (differ > 0)
                    apart += QStringLiteral(" %1 %2: %3 apart")
                                 .arg(n < 3 ? "terminal" : "device")
                                 .arg(n % 3 + 1)
                                 .arg(differ);
            }
            return apart.isEmpty();
        },
        30000);
    qInfo() << "every terminal and device agreed" << converging.elapsed() << "ms after the rush";
    QVERIFY2(agreed, qPrintable(apart));
}

QTEST_MAIN(TstTerminalsRedial)
#include "tst_terminalsredial.moc"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

#include "httptestsupport.h"
#include "mqttbrokersupport.h"
#include "peernodesupport.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::Request;
using peernode::Node;

// Three terminals of one point, each its own process with its own database,
// linked over the peer network on 127.0.0.51-53, the back-office stand-in
// on 127.0.0.1; the clock of terminal 2 is set minutes off the others'
// through the terminal's own clock. The kitchen moves one dish on two
// terminals in turn: the later move is what every terminal shows, with its
// ready time, also after all three started again; rows refused for being
// dated too far ahead raise the clock warning on the terminal that refuses
// them, which applies them once its clock comes near them, without a
// restart.
class TstTerminalClocks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void theLaterMoveIsShownEverywhere_data();
    void theLaterMoveIsShownEverywhere();
    void refusedRowsRaiseTheClockWarning_data();
    void refusedRowsRaiseTheClockWarning();
    void keptMovesAreShownOnceTheClockComesNear_data();
    void keptMovesAreShownOnceTheClockComesNear();

private:
    // Starts the three terminals (again, on their folders) and links them
    // (over the broker, when one runs).
    bool startAll();
    bool linkAll();
    void quitAll();
    // The dish every terminal knows, waiting.
    bool seedDish(Node &node);
    // The kitchen's command: the dish one status further.
    bool moveDish(Node &node);
    // [status, ready_at] of the dish as the terminal holds it.
    QJsonArray dish(Node &node);
    bool serverPass(Node &node);

    std::unique_ptr<QTemporaryDir> m_folders;
    std::array<Node, 3> m_nodes;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<mqtttest::Broker> m_broker;
    QList<QJsonObject> m_uploads;
};

namespace {

constexpr int kWait = 20000;
const QString kDish = QStringLiteral("dish-1");
const QStringList kAddresses{"127.0.0.51", "127.0.0.52", "127.0.0.53"};

} // namespace

void TstTerminalClocks::init()
{
    // Each test's terminals start on databases of their own.
    m_folders = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folders->isValid());
    m_uploads.clear();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_server->route("POST", "/terminal/v1/oauth/token",
                    Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}}));
    m_server->route("POST", "/terminal/v2/sync-db", httptest::Handler([this](const Request &request) {
                        for (const QJsonValue &row : request.json().array())
                            m_uploads << row.toObject();
                        return Reply::json(200, QJsonObject{{"timestamp", QDateTime::currentSecsSinceEpoch()},
                                                            {"tables", QJsonObject()}});
                    }));
    QVERIFY(startAll());
    for (Node &node : m_nodes)
        QVERIFY(seedDish(node));
}

void TstTerminalClocks::cleanup()
{
    quitAll();
    qunsetenv("NV_PEER_NODE_MQTT");
    m_broker.reset();
    m_server.reset();
    m_folders.reset();
}

bool TstTerminalClocks::startAll()
{
    for (int i = 0; i < 3; ++i) {
        if (!m_nodes[i].start(QStringLiteral(NV_PEER_NODE_HELPER), QStringLiteral("node%1").arg(i + 1), i + 1,
                              kAddresses.at(i), m_folders->filePath(QString::number(i + 1))))
            return false;
    }
    if (!m_broker)
        return linkAll();
    for (Node &node : m_nodes) {
        if (!QTest::qWaitFor([&] { return node.heard(QStringLiteral("mqtt 1")) > 0; }, kWait))
            return false;
    }
    return true;
}

bool TstTerminalClocks::linkAll()
{
    // Dialled again only after a long wait: a pair dialled twice while its
    // first link is still being set up (a loaded machine) has two links,
    // one of which goes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_nodes[2].dial(m_nodes[0]);
        m_nodes[2].dial(m_nodes[1]);
        m_nodes[1].dial(m_nodes[0]);
        const bool linked = QTest::qWaitFor(
            [&] {
                for (Node &node : m_nodes) {
                    if (node.ask(QStringLiteral("links"), QStringLiteral("links")).section(' ', 0, 0) != "2")
                        return false;
                }
                return true;
            },
            kWait);
        if (linked)
            return true;
    }
    return false;
}

void TstTerminalClocks::quitAll()
{
    for (Node &node : m_nodes)
        node.quit();
}

bool TstTerminalClocks::seedDish(Node &node)
{
    return node.exec(QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                    "updated_at) VALUES ('%1', 'r-%1', 5, 'pending', 1, 10)")
                         .arg(kDish));
}

bool TstTerminalClocks::moveDish(Node &node)
{
    const QJsonObject args{{"uuid", kDish}, {"receipt_uuid", "r-" + kDish}, {"menu_id", 5}};
    return node.ask("dispatch receipt_item_status " + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)),
                    QStringLiteral("dispatched"))
           == QLatin1String("ok");
}

QJsonArray TstTerminalClocks::dish(Node &node)
{
    const QString answer = node.ask(
        QStringLiteral("rows SELECT i.status, s.ready_at FROM receipt_item i LEFT JOIN receipt_item_status_at s "
                       "ON s.receipt_item_uuid = i.uuid WHERE i.uuid = '%1'")
            .arg(kDish),
        QStringLiteral("rows"));
    return QJsonDocument::fromJson(answer.toUtf8()).array().at(0).toArray();
}

bool TstTerminalClocks::serverPass(Node &node)
{
    if (node.ask("server " + m_server->host(), QStringLiteral("server")) != QLatin1String("ok"))
        return false;
    return node.ask(QStringLiteral("serverpass"), QStringLiteral("serverpass")) == QLatin1String("done");
}

void TstTerminalClocks::theLaterMoveIsShownEverywhere_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("restart");
    // Terminal 2's clock, in seconds off the others'; the terminals (0-2)
    // that move the dish to "preparing" and then, 30 s later, to "ready".
    QTest::newRow("true clocks") << 0 << 0 << 1 << false;
    QTest::newRow("terminal 2 two minutes behind") << -120 << 0 << 1 << false;
    QTest::newRow("terminal 2 ten minutes behind") << -600 << 0 << 1 << true;
    QTest::newRow("terminal 2 ten minutes ahead") << 600 << 1 << 0 << false;
}

void TstTerminalClocks::theLaterMoveIsShownEverywhere()
{
    QFETCH(int, offset);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, restart);
    QCOMPARE(m_nodes[1].ask(QStringLiteral("clock %1").arg(offset), QStringLiteral("clock")), QStringLiteral("ok"));

    QVERIFY(moveDish(m_nodes[first]));
    // The second terminal moves it on once it holds the first move.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return dish(m_nodes[second]).at(0).toString() == QLatin1String("preparing")
                   && dish(m_nodes[second]).size() == 2;
        },
        kWait));
    // Thirty seconds pass on every terminal. The clocks move one after the
    // other, so the one that moves first must be the one behind: a clock
    // ahead moved first would be, until the others follow, thirty seconds
    // further from them than the row says (630 s, and its rows refused).
    const QList<int> order = offset > 0 ? QList<int>{0, 2, 1} : QList<int>{1, 0, 2};
    for (int i : order) {
        const int clock = (i == 1 ? offset : 0) + 30;
        QCOMPARE(m_nodes[i].ask(QStringLiteral("clock %1").arg(clock), QStringLiteral("clock")), QStringLiteral("ok"));
    }
    QVERIFY(moveDish(m_nodes[second]));
    const QJsonArray made = dish(m_nodes[second]);
    QCOMPARE(made.at(0).toString(), QStringLiteral("ready"));
    QVERIFY(!made.at(1).isNull());

    // Every terminal shows the later move, with its ready time.
    for (Node &node : m_nodes)
        QVERIFY2(QTest::qWaitFor([&] { return dish(node) == made; }, kWait),
                 qPrintable(QJsonDocument(dish(node)).toJson(QJsonDocument::Compact)));
    // Nothing was refused.
    for (const Node &node : m_nodes)
        QCOMPARE(node.heard(QStringLiteral("warning ")), 0);

    // The server gets the ready time from the terminal that made it.
    QVERIFY(serverPass(m_nodes[second]));
    bool uploaded = false;
    for (const QJsonObject &row : std::as_const(m_uploads)) {
        const QJsonObject fields = row.value("fields").toObject();
        if (row.value("table").toString() == QLatin1String("receipt_item_status_at") && fields.contains("ready_at"))
            uploaded = fields.value("ready_at").toInteger() == made.at(1).toInteger();
    }
    QVERIFY(uploaded);

    if (!restart)
        return;
    quitAll();
    QVERIFY(startAll());
    for (Node &node : m_nodes)
        QCOMPARE(dish(node), made);
}

void TstTerminalClocks::refusedRowsRaiseTheClockWarning_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("mover");
    QTest::addColumn<QList<int>>("refusing");
    // Fifteen minutes ahead: the others refuse terminal 2's rows. Fifteen
    // minutes behind: terminal 2 refuses the others'.
    QTest::newRow("terminal 2 fifteen minutes ahead") << 900 << 1 << QList<int>{0, 2};
    QTest::newRow("terminal 2 fifteen minutes behind") << -900 << 0 << QList<int>{1};
}

void TstTerminalClocks::refusedRowsRaiseTheClockWarning()
{
    QFETCH(int, offset);
    QFETCH(int, mover);
    QFETCH(QList<int>, refusing);
    QCOMPARE(m_nodes[1].ask(QStringLiteral("clock %1").arg(offset), QStringLiteral("clock")), QStringLiteral("ok"));

    QVERIFY(moveDish(m_nodes[mover]));
    const QString moverId = QStringLiteral("kt-node%1").arg(mover + 1);
    for (int index : refusing) {
        Node &node = m_nodes[index];
        QVERIFY2(QTest::qWaitFor([&] { return node.heard(QStringLiteral("warning ")) > 0; }, kWait),
                 qPrintable(QStringLiteral("terminal %1 showed no warning; its dish: %2")
                                .arg(index + 1)
                                .arg(QString::fromUtf8(QJsonDocument(dish(node)).toJson(QJsonDocument::Compact)))));
        const QString line = node.heardLines(QStringLiteral("warning ")).first();
        QVERIFY2(line.startsWith(QStringLiteral("warning Неправильно установлено время!|")), qPrintable(line));
        QVERIFY2(line.contains(moverId), qPrintable(line));
        QCOMPARE(dish(node).at(0).toString(), QStringLiteral("pending"));
    }
    for (int index = 0; index < 3; ++index) {
        if (index != mover && !refusing.contains(index))
            QCOMPARE(m_nodes[index].heard(QStringLiteral("warning ")), 0);
    }
    if (mover != 1)
        return;

    // Terminal 1 leads and hands every set it takes on for the server: once
    // it has handled the next set of terminal 2, refused as well, it still
    // has shown the warning once.
    Node &master = m_nodes[0];
    QVERIFY(QTest::qWaitFor([&] { return master.heard(QStringLiteral("backsync ")) > 0; }, kWait));
    const int handled = master.heard(QStringLiteral("backsync "));
    QVERIFY(moveDish(m_nodes[mover]));
    QVERIFY(QTest::qWaitFor([&] { return master.heard(QStringLiteral("backsync ")) > handled; }, kWait));
    QCOMPARE(master.heard(QStringLiteral("warning ")), 1);
    QCOMPARE(dish(master).at(0).toString(), QStringLiteral("pending"));
}

void TstTerminalClocks::keptMovesAreShownOnceTheClockComesNear_data()
{
    QTest::addColumn<bool>("overMqtt");
    QTest::newRow("peer network") << false;
    QTest::newRow("mqtt") << true;
}

void TstTerminalClocks::keptMovesAreShownOnceTheClockComesNear()
{
    QFETCH(bool, overMqtt);
    if (overMqtt) {
        // The same terminals, on their databases, linked over the broker.
        quitAll();
        m_broker = std::make_unique<mqtttest::Broker>();
        QVERIFY(m_broker->start());
        qputenv("NV_PEER_NODE_MQTT", QStringLiteral("%1:%2:%3")
                                         .arg(m_broker->port())
                                         .arg(m_broker->user(), m_broker->password())
                                         .toUtf8());
        QVERIFY(startAll());
    }
    // Terminal 2 ten minutes ahead, terminal 3 two minutes behind: terminal
    // 3 keeps the moves of terminals 2 and 1, twelve minutes ahead of it.
    QCOMPARE(m_nodes[2].ask(QStringLiteral("clock -120"), QStringLiteral("clock")), QStringLiteral("ok"));
    QCOMPARE(m_nodes[1].ask(QStringLiteral("clock 600"), QStringLiteral("clock")), QStringLiteral("ok"));
    QVERIFY(moveDish(m_nodes[1]));
    QVERIFY(QTest::qWaitFor([&] { return dish(m_nodes[0]).at(0).toString() == QLatin1String("preparing"); }, kWait));
    QVERIFY(moveDish(m_nodes[0]));
    QVERIFY(QTest::qWaitFor([&] { return m_nodes[2].heard(QStringLiteral("warning ")) > 0; }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return dish(m_nodes[1]).at(0).toString() == QLatin1String("ready"); }, kWait));
    // Its cook, still seeing the dish waiting, moves it too: a change older
    // than the others'.
    QCOMPARE(dish(m_nodes[2]).at(0).toString(), QStringLiteral("pending"));
    QVERIFY(moveDish(m_nodes[2]));

    // Two minutes pass on every terminal, the one behind first: terminal 3
    // takes the kept moves, and every terminal shows the dish ready.
    for (int i : {2, 0, 1}) {
        const int clock = (i == 1 ? 600 : i == 2 ? -120 : 0) + 130;
        QCOMPARE(m_nodes[i].ask(QStringLiteral("clock %1").arg(clock), QStringLiteral("clock")), QStringLiteral("ok"));
    }
    for (Node &node : m_nodes)
        QVERIFY2(QTest::qWaitFor([&] { return dish(node).at(0).toString() == QLatin1String("ready"); }, kWait),
                 qPrintable(QJsonDocument(dish(node)).toJson(QJsonDocument::Compact)));

    quitAll();
    QVERIFY(startAll());
    for (Node &node : m_nodes)
        QCOMPARE(dish(node).at(0).toString(), QStringLiteral("ready"));
}

QTEST_GUILESS_MAIN(TstTerminalClocks)
#include "tst_terminalclocks.moc"

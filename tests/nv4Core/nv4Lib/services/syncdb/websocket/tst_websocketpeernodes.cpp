#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "httptestsupport.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::Request;

// Terminals of one point, each its own process with its own database,
// linked over distinct loopback addresses, with the back-office test server
// on 127.0.0.1: the election, a change made on one terminal reaching the
// others' databases and, by each terminal's own server pass, the server; a
// terminal killed while changes are on their way; and the relay of
// terminals that all lead.
class TstWebSocketPeerNodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void changeReachesEveryTerminal();
    void killedNodeLosesNoRow();
    void equalNumbersInARingRelayOnce();
    void rushOfKillsEndsInOneState();

private:
    struct Node
    {
        std::unique_ptr<QProcess> process;
        QString uuid;
        int number = 0;
        QString address;
        QString folder;
        quint16 port = 0;
        QStringList lines;
    };

    // Starts a terminal (again, when it has run before on `folder`).
    bool start(Node &node);
    Node &add(const QString &uuid, int number, const QString &address, const QString &folder = QString());
    void dial(Node &from, const Node &to);
    // Links the first three nodes with each other; false when they do not.
    bool linkThree();
    // Starts node `index` of the three again and has it dial the other two
    // (again while they still hold its old link); false when it is not
    // linked to both.
    bool restartAndLink(int index);
    // Waits until the node has said `line`.
    static bool said(Node &node, const QString &line);
    // How many lines the node has said that start with `prefix`.
    static int saidCount(const Node &node, const QString &prefix);
    // Sends a command and waits for the answer line starting with `word`.
    static QString ask(Node &node, const QString &command, const QString &word);
    static int count(Node &node, const QString &sql);
    static QJsonArray rows(Node &node, const QString &sql);
    // A waiting dish of an order known to the node.
    static bool seedDish(Node &node, const QString &item);
    // The kitchen's command moves the dish on to "preparing": two changed
    // records, one each of receipt_item and receipt_item_status_at.
    static bool startCooking(Node &node, const QString &item);
    bool serverPass(Node &node);
    // The entity uuids the server has received rows of, per table.
    QStringList uploaded(const QString &table) const;

    std::vector<std::unique_ptr<Node>> m_nodes;
    std::unique_ptr<HttpServer> m_server;
    QList<QJsonObject> m_uploads;
};

namespace {

constexpr int kWait = 20000;
const QByteArray kSyncPath = "/terminal/v2/sync-db";

quint16 freePort(const QHostAddress &address)
{
    QTcpServer probe;
    probe.listen(address, 0);
    return probe.serverPort();
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

QString sqlList(const QStringList &values)
{
    QStringList quoted;
    for (const QString &value : values)
        quoted << "'" + value + "'";
    return quoted.join(',');
}

QStringList column(const QJsonArray &rows, int index = 0)
{
    QStringList values;
    for (const QJsonValue &row : rows)
        values << row.toArray().at(index).toVariant().toString();
    return values;
}

} // namespace

void TstWebSocketPeerNodes::init()
{
    m_uploads.clear();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_server->route("POST", "/terminal/v1/oauth/token",
                    Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}}));
    m_server->route("POST", kSyncPath, httptest::Handler([this](const Request &request) {
                        for (const QJsonValue &row : request.json().array())
                            m_uploads << row.toObject();
                        return Reply::json(200, QJsonObject{{"timestamp", QDateTime::currentSecsSinceEpoch()},
                                                            {"tables", QJsonObject()}});
                    }));
}

void TstWebSocketPeerNodes::cleanup()
{
    for (auto &node : m_nodes) {
        if (node->process->state() == QProcess::NotRunning)
            continue;
        node->process->write("quit\n");
        if (!node->process->waitForFinished(5000)) {
            node->process->kill();
            node->process->waitForFinished(5000);
        }
    }
    m_nodes.clear();
    m_server.reset();
}

bool TstWebSocketPeerNodes::start(Node &node)
{
    node.lines.clear();
    node.process = std::make_unique<QProcess>();
    node.process->setProcessChannelMode(QProcess::SeparateChannels);
    node.process->setStandardErrorFile(qEnvironmentVariableIsSet("NV_PEER_NODE_LOG")
                                           ? qEnvironmentVariable("NV_PEER_NODE_LOG") + "-" + node.uuid
                                           : QProcess::nullDevice());
    QProcess *process = node.process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, [&node, process] {
        while (process->canReadLine())
            node.lines << QString::fromUtf8(process->readLine()).trimmed();
    });
    const quint16 port = freePort(QHostAddress(node.address));
    QStringList arguments{node.uuid, QString::number(node.number), node.address, QString::number(port),
                          QString::number(freeUdpPort())};
    if (!node.folder.isEmpty())
        arguments << node.folder;
    process->start(QStringLiteral(NV_PEER_NODE_HELPER), arguments);
    if (!said(node, QStringLiteral("listening %1").arg(port)))
        return false;
    node.port = port;
    return true;
}

TstWebSocketPeerNodes::Node &TstWebSocketPeerNodes::add(const QString &uuid, int number, const QString &address,
                                                         const QString &folder)
{
    m_nodes.push_back(std::make_unique<Node>());
    Node &node = *m_nodes.back();
    node.uuid = uuid;
    node.number = number;
    node.address = address;
    node.folder = folder;
    return node;
}

void TstWebSocketPeerNodes::dial(Node &from, const Node &to)
{
    from.process->write(QStringLiteral("dial %1 %2\n").arg(to.address).arg(to.port).toUtf8());
}

bool TstWebSocketPeerNodes::linkThree()
{
    Node &one = *m_nodes.at(0);
    Node &two = *m_nodes.at(1);
    Node &three = *m_nodes.at(2);
    dial(three, one);
    dial(three, two);
    dial(two, one);
    for (int i = 0; i < 3; ++i) {
        if (!said(*m_nodes.at(i), QStringLiteral("peers 2"))) {
            for (auto &each : m_nodes)
                qWarning().noquote() << each->lines.join("\n");
            return false;
        }
    }
    return true;
}

bool TstWebSocketPeerNodes::restartAndLink(int index)
{
    Node &back = *m_nodes.at(index);
    if (!start(back))
        return false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        for (int other = 0; other < 3; ++other) {
            if (other != index)
                dial(back, *m_nodes.at(other));
        }
        if (QTest::qWaitFor([&] { return back.lines.contains(QStringLiteral("peers 2")); }, 2000))
            return true;
    }
    return false;
}

bool TstWebSocketPeerNodes::said(Node &node, const QString &line)
{
    return QTest::qWaitFor([&] { return node.lines.contains(line); }, kWait);
}

int TstWebSocketPeerNodes::saidCount(const Node &node, const QString &prefix)
{
    int n = 0;
    for (const QString &line : node.lines)
        n += line.startsWith(prefix);
    return n;
}

QString TstWebSocketPeerNodes::ask(Node &node, const QString &command, const QString &word)
{
    const qsizetype from = node.lines.size();
    node.process->write((command + '\n').toUtf8());
    QString answer;
    (void)QTest::qWaitFor(
        [&] {
            for (qsizetype i = from; i < node.lines.size() && answer.isEmpty(); ++i) {
                if (node.lines.at(i).startsWith(word + ' '))
                    answer = node.lines.at(i).mid(word.size() + 1);
            }
            return !answer.isEmpty();
        },
        kWait);
    return answer;
}

int TstWebSocketPeerNodes::count(Node &node, const QString &sql)
{
    const QString answer = ask(node, "count " + sql, QStringLiteral("count"));
    return answer.isEmpty() ? -2 : answer.toInt();
}

QJsonArray TstWebSocketPeerNodes::rows(Node &node, const QString &sql)
{
    return QJsonDocument::fromJson(ask(node, "rows " + sql, QStringLiteral("rows")).toUtf8()).array();
}

bool TstWebSocketPeerNodes::seedDish(Node &node, const QString &item)
{
    const QString seed = QStringLiteral("exec INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                                        "updated_at) VALUES ('%1', 'r-%1', 5, 'pending', 1, 10)")
                             .arg(item);
    return ask(node, seed, QStringLiteral("exec")) == QLatin1String("ok");
}

bool TstWebSocketPeerNodes::startCooking(Node &node, const QString &item)
{
    if (!seedDish(node, item))
        return false;
    const QJsonObject args{{"uuid", item}, {"receipt_uuid", "r-" + item}, {"menu_id", 5}};
    const QString command = "dispatch receipt_item_status "
                            + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    return ask(node, command, QStringLiteral("dispatched")) == QLatin1String("ok");
}

bool TstWebSocketPeerNodes::serverPass(Node &node)
{
    if (ask(node, "server " + m_server->host(), QStringLiteral("server")) != QLatin1String("ok"))
        return false;
    return ask(node, QStringLiteral("serverpass"), QStringLiteral("serverpass")) == QLatin1String("done");
}

QStringList TstWebSocketPeerNodes::uploaded(const QString &table) const
{
    QStringList uuids;
    for (const QJsonObject &row : m_uploads) {
        if (row.value("table").toString() == table)
            uuids << row.value("fields").toObject().value("uuid").toString();
    }
    return uuids;
}

void TstWebSocketPeerNodes::changeReachesEveryTerminal()
{
    const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 3; ++i)
        QVERIFY(start(add(QStringLiteral("node%1").arg(i + 1), i + 1, addresses.at(i))));
    Node &one = *m_nodes.at(0);
    Node &two = *m_nodes.at(1);
    Node &three = *m_nodes.at(2);
    QVERIFY(linkThree());

    // The lowest number leads; the others say so once.
    QVERIFY(said(two, QStringLiteral("master 0")));
    QVERIFY(said(three, QStringLiteral("master 0")));
    QVERIFY(!one.lines.contains(QStringLiteral("master 0")));

    // The kitchen of terminal 3 starts cooking a dish that every terminal
    // knows: two records change, each announced by the outbox on its own.
    QVERIFY(seedDish(one, QStringLiteral("ri-9")));
    QVERIFY(seedDish(two, QStringLiteral("ri-9")));
    QVERIFY(startCooking(three, QStringLiteral("ri-9")));
    const QJsonArray own = rows(three, QStringLiteral("SELECT uuid, entity_uuid, name FROM sync ORDER BY name"));
    QCOMPARE(own.size(), 2);
    const QStringList ownUuids = column(own);
    const QString statusAt = own.at(1).toArray().at(1).toString();
    QCOMPARE(own.at(0).toArray().at(2).toString(), QStringLiteral("receipt_item"));
    QCOMPARE(own.at(1).toArray().at(2).toString(), QStringLiteral("receipt_item_status_at"));
    QVERIFY(said(three, QStringLiteral("announced 1")));

    const QString stored = QStringLiteral("SELECT COUNT(*) FROM receipt_item WHERE uuid = 'ri-9' AND status = "
                                          "'preparing'");
    const QString storedAt = "SELECT COUNT(*) FROM receipt_item_status_at WHERE uuid = '" + statusAt
                             + "' AND receipt_item_uuid = 'ri-9'";
    for (Node *node : {&one, &two}) {
        QVERIFY(QTest::qWaitFor([&] { return count(*node, stored) == 1; }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return count(*node, storedAt) == 1; }, kWait));
    }

    // Both records went as one change set, grouped by table, each naming
    // the user who made it; the master hands that set on for the server.
    QVERIFY(QTest::qWaitFor([&] { return saidCount(one, "backsync ") > 0; }, kWait));
    const QString queued = QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0 AND updated_by = 73 AND "
                                          "entity_uuid IN ('ri-9', '%1')")
                               .arg(statusAt);
    QVERIFY(QTest::qWaitFor([&] { return count(one, queued) == 2; }, kWait));
    QCOMPARE(saidCount(one, "backsync "), 1);
    const QString line = one.lines.filter(QRegularExpression("^backsync ")).first();
    const QJsonObject set = QJsonDocument::fromJson(line.mid(9).toUtf8()).object();
    QCOMPARE(set.keys(), (QStringList{"receipt_item", "receipt_item_status_at"}));
    for (const QString &table : set.keys()) {
        QCOMPARE(set.value(table).toArray().size(), 1);
        QCOMPARE(set.value(table).toArray().first().toObject().value("updated_by").toInt(), 73);
    }
    // The master's copies are rows of its own (fresh uuids), not announced
    // to its peers; the other terminal queues nothing.
    QCOMPARE(count(one, QStringLiteral("SELECT COUNT(*) FROM sync")), 2);
    QCOMPARE(count(one, "SELECT COUNT(*) FROM sync WHERE uuid IN (" + sqlList(ownUuids) + ")"), 0);
    QCOMPARE(saidCount(one, "announced "), 0);
    QCOMPARE(count(two, QStringLiteral("SELECT COUNT(*) FROM sync")), 0);
    QCOMPARE(saidCount(two, "backsync "), 0);

    // Acknowledged, but the sender's rows wait for its own server pass...
    QVERIFY(QTest::qWaitFor([&] { return ask(three, QStringLiteral("pending"), QStringLiteral("pending")) == "0"; },
                            kWait));
    QCOMPARE(count(three, QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")), 2);
    QVERIFY(m_uploads.isEmpty());

    // ...which uploads and marks them.
    QVERIFY(serverPass(three));
    QCOMPARE(uploaded("receipt_item"), QStringList{"ri-9"});
    QCOMPARE(uploaded("receipt_item_status_at"), QStringList{statusAt});
    for (const QJsonObject &row : std::as_const(m_uploads))
        QCOMPARE(row.value("fields").toObject().value("updated_by").toInt(), 73);
    QCOMPARE(count(three, QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 1")), 2);

    // The master's pass sends its copies too; the server's upsert takes both.
    QVERIFY(serverPass(one));
    QCOMPARE(uploaded("receipt_item"), (QStringList{"ri-9", "ri-9"}));
    QCOMPARE(count(one, QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")), 0);
    // Each terminal applied the change set once, relay or not.
    QCOMPARE(count(two, stored), 1);
}

void TstWebSocketPeerNodes::killedNodeLosesNoRow()
{
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 3; ++i)
        QVERIFY(start(add(QStringLiteral("kill%1").arg(i + 1), i + 1, addresses.at(i),
                          folders.filePath(QString::number(i + 1)))));
    Node &one = *m_nodes.at(0);
    Node &two = *m_nodes.at(1);
    Node &three = *m_nodes.at(2);
    QVERIFY(linkThree());

    // Terminals 2 and 3 change a dish each; the master is killed while
    // their change sets are on their way.
    QVERIFY(startCooking(two, QStringLiteral("ri-2")));
    QVERIFY(startCooking(three, QStringLiteral("ri-3")));
    one.process->kill();
    QVERIFY(one.process->waitForFinished(kWait));

    // Whoever acknowledged them, every sender's rows are still unsent.
    const QString unsentOwn = QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0 AND updated_by = %1");
    const QString sentAny = QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 1");
    for (Node *node : {&two, &three}) {
        QVERIFY(QTest::qWaitFor([&] { return ask(*node, QStringLiteral("pending"), QStringLiteral("pending")) == "0"; },
                                kWait));
        QCOMPARE(count(*node, unsentOwn.arg(70 + node->number)), 2);
        QCOMPARE(count(*node, sentAny), 0);
    }

    // Terminal 3 is killed too, with a change still in its quiet period.
    three.process->write("quiet 60000\n");
    QVERIFY(startCooking(three, QStringLiteral("ri-3b")));
    three.process->kill();
    QVERIFY(three.process->waitForFinished(kWait));
    QVERIFY(m_uploads.isEmpty());

    // Started again on its database, its own server pass takes all of it;
    // so does terminal 2's.
    QVERIFY(start(three));
    QCOMPARE(count(three, unsentOwn.arg(73)), 4);
    QVERIFY(serverPass(three));
    QVERIFY(serverPass(two));
    QStringList items = uploaded("receipt_item");
    items.removeDuplicates();
    items.sort();
    QCOMPARE(items, (QStringList{"ri-2", "ri-3", "ri-3b"}));
    QCOMPARE(count(three, unsentOwn.arg(73)), 0);
    QCOMPARE(count(two, unsentOwn.arg(72)), 0);
    const QStringList records = uploaded("receipt_item_status_at");
    for (Node *node : {&two, &three}) {
        const QStringList own = column(rows(
            *node, QStringLiteral("SELECT entity_uuid FROM sync WHERE name = 'receipt_item_status_at' AND updated_by = "
                                  "%1")
                       .arg(70 + node->number)));
        QCOMPARE(own.size(), node == &three ? 2 : 1);
        for (const QString &uuid : own)
            QVERIFY2(records.contains(uuid), qPrintable(uuid));
    }
}

void TstWebSocketPeerNodes::equalNumbersInARingRelayOnce()
{
    // Four terminals all numbered 1 each count themselves master and relay;
    // linked in a ring, a change set would go round without end.
    const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (int i = 0; i < 4; ++i)
        QVERIFY(start(add(QStringLiteral("ring%1").arg(i + 1), 1, addresses.at(i))));
    for (int i = 0; i < 4; ++i)
        dial(*m_nodes.at(i), *m_nodes.at((i + 1) % 4));
    for (auto &node : m_nodes)
        QVERIFY(said(*node, QStringLiteral("peers 2")));

    Node &first = *m_nodes.at(0);
    first.process->write(QByteArrayLiteral("queue order {\"uuid\":\"o-7\",\"updated_at\":50}\n"));
    const QString stored = QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = 'o-7'");
    const QString queued = QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'o-7'");
    for (int i = 1; i < 4; ++i) {
        Node &node = *m_nodes.at(i);
        QVERIFY(QTest::qWaitFor([&] { return count(node, stored) == 1; }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return count(node, queued) == 1; }, kWait));
    }
    // Given time to go round again, nothing more is applied or queued.
    QTest::qWait(500);
    for (int i = 1; i < 4; ++i) {
        Node &node = *m_nodes.at(i);
        QCOMPARE(count(node, queued), 1);
    }
    QCOMPARE(count(first, queued), 1);
}

void TstWebSocketPeerNodes::rushOfKillsEndsInOneState()
{
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 3; ++i)
        QVERIFY(start(add(QStringLiteral("rush%1").arg(i + 1), i + 1, addresses.at(i),
                          folders.filePath(QString::number(i + 1)))));
    QVERIFY(linkThree());

    // 150 waiting dishes every terminal knows; dish i is worked on terminal
    // i % 3 only, so that its newest change is the last command sent for it.
    constexpr int dishes = 150;
    QStringList values;
    for (int i = 0; i < dishes; ++i)
        values << QStringLiteral("('d-%1', 'r-d-%1', 5, 'pending', 1, 10)").arg(i);
    for (auto &node : m_nodes)
        QCOMPARE(ask(*node, "exec INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                            "updated_at) VALUES " + values.join(','),
                     QStringLiteral("exec")),
                 QStringLiteral("ok"));

    // 300 kitchen commands; every 33 commands one terminal is killed, and it
    // is started again (and dials the others) 12 commands later. A dish's
    // second step comes a second after its first at the earliest, since
    // times are whole seconds.
    std::vector<int> steps(dishes, 0);
    std::vector<qint64> firstAt(dishes, 0);
    QElapsedTimer clock;
    clock.start();
    int down = -1;
    int restartAt = -1;
    int kills = 0;
    int next = 0;
    for (int command = 0; command < 300;) {
        if (down < 0 && command % 33 == 20) {
            down = kills % 3;
            Node &victim = *m_nodes.at(down);
            victim.process->kill();
            QVERIFY(victim.process->waitForFinished(kWait));
            ++kills;
            restartAt = command + 12;
        } else if (down >= 0 && command >= restartAt) {
            Node &back = *m_nodes.at(down);
            QVERIFY(restartAndLink(down));
            down = -1;
        }
        // The next dish whose terminal is up and which may take a step.
        int dish = -1;
        for (int tried = 0; tried < dishes && dish < 0; ++tried) {
            const int candidate = (next + tried) % dishes;
            if (candidate % 3 == down || steps[candidate] >= 2)
                continue;
            if (steps[candidate] == 1 && clock.elapsed() - firstAt[candidate] < 1100)
                continue;
            dish = candidate;
        }
        if (dish < 0) {
            // Only the stopped terminal's dishes are left: it comes back now.
            if (down >= 0 && std::all_of(steps.begin(), steps.end(), [&, i = 0](int taken) mutable {
                    return (i++ % 3) == down || taken >= 2;
                }))
                restartAt = command;
            QTest::qWait(50);
            continue;
        }
        next = dish + 1;
        Node &owner = *m_nodes.at(dish % 3);
        const QJsonObject args{{"uuid", QStringLiteral("d-%1").arg(dish)},
                               {"receipt_uuid", QStringLiteral("r-d-%1").arg(dish)},
                               {"menu_id", 5}};
        QCOMPARE(ask(owner,
                     "dispatch receipt_item_status "
                         + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)),
                     QStringLiteral("dispatched")),
                 QStringLiteral("ok"));
        if (steps[dish]++ == 0)
            firstAt[dish] = clock.elapsed();
        ++command;
    }
    if (down >= 0) {
        QVERIFY(restartAndLink(down));
    }
    QVERIFY(kills >= 8);

    // Once the links settle every terminal holds the same dishes, each as
    // its last command left it.
    const QString dishRows = QStringLiteral("SELECT uuid, status, updated_at FROM receipt_item ORDER BY uuid");
    QJsonArray first;
    const bool agreed = QTest::qWaitFor(
        [&] {
            first = rows(*m_nodes.at(0), dishRows);
            return first.size() == dishes && rows(*m_nodes.at(1), dishRows) == first
                   && rows(*m_nodes.at(2), dishRows) == first;
        },
        60000);
    if (!agreed) {
        for (int n = 0; n < 3; ++n) {
            int differ = 0;
            const QJsonArray other = rows(*m_nodes.at(n), dishRows);
            for (qsizetype i = 0; i < qMin(other.size(), first.size()); ++i) {
                if (other.at(i) == first.at(i))
                    continue;
                ++differ;
                const QString uuid = first.at(i).toArray().at(0).toString();
                qWarning().noquote() << "terminal" << n + 1 << QJsonDocument(other.at(i).toArray()).toJson()
                                     << "terminal 1" << QJsonDocument(first.at(i).toArray()).toJson();
                for (int m = 0; m < 3; ++m)
                    qWarning().noquote() << "outbox of" << m + 1
                                         << QJsonDocument(rows(*m_nodes.at(m), "SELECT id, name, body, updated_by FROM sync "
                                                                               "WHERE entity_uuid = '" + uuid + "'"))
                                                .toJson(QJsonDocument::Compact);
            }
            qWarning() << "terminal" << n + 1 << "differs from terminal 1 in" << differ << "dishes";
        }
    }
    QVERIFY(agreed);
    for (const QJsonValue &row : std::as_const(first)) {
        const int dish = row.toArray().at(0).toString().mid(2).toInt();
        const QString expected = steps[dish] == 0 ? "pending" : steps[dish] == 1 ? "preparing" : "ready";
        QCOMPARE(row.toArray().at(1).toString(), expected);
    }
    // The master holds each received row once in its outbox.
    QCOMPARE(count(*m_nodes.at(0), QStringLiteral("SELECT COUNT(*) FROM (SELECT name, body FROM sync WHERE is_sync = 0 "
                                                  "AND updated_by <> 71 GROUP BY name, body HAVING COUNT(*) > 1)")),
             0);
    QVERIFY(count(*m_nodes.at(0), QStringLiteral("SELECT COUNT(*) FROM sync WHERE updated_by <> 71")) > 0);
}

QTEST_MAIN(TstWebSocketPeerNodes)
#include "tst_websocketpeernodes.moc"

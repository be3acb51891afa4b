#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

#include "mqttbrokersupport.h"
#include "peernodesupport.h"

// Three terminals of one point, each its own process with its own database
// and the protocol's own intervals, linked over the peer network (on
// 127.0.0.31-33) or over MQTT (a broker on 127.0.0.1): a long kitchen rush
// with terminals killed and started again ends with every terminal holding
// the same dishes, each as its newest change left it. And two terminals
// that dial each other at once keep exactly one link between them.
class TstTerminalsConverge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void crossDiallingKeepsOneLink();
    void rushEndsInOneState_data();
    void rushEndsInOneState();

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
        bool up() const { return process && process->state() == QProcess::Running; }
    };

    Node &add(const QString &uuid, int number, const QString &address, const QString &folder = QString());
    bool start(Node &node);
    void kill(Node &node);
    void dial(Node &from, const Node &to);
    bool linkAll();
    QString ask(Node &node, const QString &command, const QString &word, int wait = kWait);
    QJsonArray rows(Node &node, const QString &sql);
    // "links" of the node: peers, pending links, the link ports.
    QStringList links(Node &node);

    static constexpr int kWait = 20000;

    std::vector<std::unique_ptr<Node>> m_nodes;
    QProcessEnvironment m_environment;
};

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The protocol's ping cycle: the rows must agree within it.
constexpr int kPingCycleMs = 15000;
// A terminal linked to the broker again asks for what it missed: after its
// first heartbeat it leaves out two (5 s apart), and the others publish it
// again once they hear it after that silence.
constexpr int kMqttAskingMs = 3 * 5000;

} // namespace

void TstTerminalsConverge::cleanup()
{
    for (auto &node : m_nodes) {
        if (!node->up())
            continue;
        node->process->write("quit\n");
        if (!node->process->waitForFinished(5000)) {
            node->process->kill();
            node->process->waitForFinished(5000);
        }
    }
    m_nodes.clear();
    m_environment = QProcessEnvironment();
}

TstTerminalsConverge::Node &TstTerminalsConverge::add(const QString &uuid, int number, const QString &address,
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

bool TstTerminalsConverge::start(Node &node)
{
    node.lines.clear();
    node.process = std::make_unique<QProcess>();
    node.process->setProcessChannelMode(QProcess::SeparateChannels);
    node.process->setStandardErrorFile(qEnvironmentVariableIsSet("NV_PEER_NODE_LOG")
                                           ? qEnvironmentVariable("NV_PEER_NODE_LOG") + "-" + node.uuid
                                           : QProcess::nullDevice(),
                                       QIODevice::Append);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(m_environment);
    node.process->setProcessEnvironment(environment);
    QProcess *process = node.process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, [&node, process] {
        while (process->canReadLine())
            node.lines << QString::fromUtf8(process->readLine()).trimmed();
    });
    // A terminal started again listens where it listened before.
    const quint16 port = node.port ? node.port : peernode::freePort(QHostAddress(node.address));
    QStringList arguments{node.uuid, QString::number(node.number), node.address, QString::number(port),
                          QString::number(peernode::freeUdpPort())};
    if (!node.folder.isEmpty())
        arguments << node.folder;
    process->start(QStringLiteral(NV_PEER_NODE_HELPER), arguments);
    if (!QTest::qWaitFor([&] { return node.lines.contains(QStringLiteral("listening %1").arg(port)); }, kWait))
        return false;
    node.port = port;
    return true;
}

void TstTerminalsConverge::kill(Node &node)
{
    node.process->kill();
    node.process->waitForFinished(kWait);
}

void TstTerminalsConverge::dial(Node &from, const Node &to)
{
    from.process->write(QStringLiteral("dial %1 %2\n").arg(to.address).arg(to.port).toUtf8());
}

bool TstTerminalsConverge::linkAll()
{
    for (auto &from : m_nodes) {
        for (auto &to : m_nodes) {
            if (from != to && from->up() && to->up())
                dial(*from, *to);
        }
    }
    return true;
}

QString TstTerminalsConverge::ask(Node &node, const QString &command, const QString &word, int wait)
{
    const qsizetype from = node.lines.size();
    node.process->write((command + '\n').toUtf8());
    QString answer;
    bool found = false;
    (void)QTest::qWaitFor(
        [&] {
            for (qsizetype i = from; i < node.lines.size() && !found; ++i) {
                const QString &line = node.lines.at(i);
                if (line == word || line.startsWith(word + ' ')) {
                    answer = line.mid(word.size() + 1);
                    found = true;
                }
            }
            return found || !node.up();
        },
        wait);
    return found ? (answer.isEmpty() ? QStringLiteral(" ") : answer) : QString();
}

QJsonArray TstTerminalsConverge::rows(Node &node, const QString &sql)
{
    return QJsonDocument::fromJson(ask(node, "rows " + sql, QStringLiteral("rows")).toUtf8()).array();
}

QStringList TstTerminalsConverge::links(Node &node)
{
    return ask(node, QStringLiteral("links"), QStringLiteral("links")).trimmed().split(' ');
}

void TstTerminalsConverge::crossDiallingKeepsOneLink()
{
    // The protocol's intervals: a pair left without a link would wait a
    // re-link interval (5 s) or for good, longer than a round may take.
    m_environment.insert("NV_PEER_NODE_INTERVALS", "protocol");
    Node &a = add(QStringLiteral("cross-a"), 1, QStringLiteral("127.0.0.34"));
    Node &b = add(QStringLiteral("cross-b"), 2, QStringLiteral("127.0.0.35"));
    QVERIFY(start(a));
    QVERIFY(start(b));

    // Both ends keep the link that the terminal whose id sorts first
    // dialled ("cross-a"): a link that b dialled may be the only one for a
    // moment, until a's own link reaches both ends and takes its place.
    QString seen;
    const auto oneSharedLink = [&] {
        const QStringList ofA = links(a);
        const QStringList ofB = links(b);
        seen = ofA.join(' ') + " / " + ofB.join(' ');
        if (ofA.size() != 3 || ofB.size() != 3 || ofA.at(0) != "1" || ofB.at(0) != "1" || ofA.at(1) != "0"
            || ofB.at(1) != "0")
            return false;
        // The same link: each end's own port is the other's far port; a
        // dialled it, so its far port is b's listening port.
        const QStringList portsA = ofA.at(2).split(':');
        const QStringList portsB = ofB.at(2).split(':');
        return portsA.size() == 2 && portsB.size() == 2 && portsA.at(0) == portsB.at(1)
               && portsA.at(1) == portsB.at(0) && portsA.at(1) == QString::number(b.port);
    };
    for (int round = 0; round < 50; ++round) {
        // Both dial at once (and, after the first round, the side that lost
        // its link dials on its own too).
        const QByteArray toB = QStringLiteral("dial %1 %2\n").arg(b.address).arg(b.port).toUtf8();
        const QByteArray toA = QStringLiteral("dial %1 %2\n").arg(a.address).arg(a.port).toUtf8();
        a.process->write(toB);
        b.process->write(toA);
        QElapsedTimer settle;
        settle.start();
        // Within the re-link interval: the dials themselves link the pair.
        const bool linked = QTest::qWaitFor(oneSharedLink, 4500);
        QVERIFY2(linked, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(seen)));
        // And it stays the one link.
        QTest::qWait(100);
        QVERIFY2(oneSharedLink(), qPrintable(QStringLiteral("round %1 after settling: %2").arg(round).arg(seen)));
        // One side goes off the network and comes back on the same port;
        // the other notices its link gone.
        Node &restarting = round % 2 ? a : b;
        Node &other = round % 2 ? b : a;
        QCOMPARE(ask(restarting, QStringLiteral("relisten"), QStringLiteral("relisten")), QStringLiteral("ok"));
        QVERIFY(QTest::qWaitFor([&] { return links(other).value(0) == "0"; }, kWait));
    }

    // Both were listened again: each still sends its new changes live, once
    // linked and caught up (their outboxes are empty, so the catch-ups end
    // at once).
    dial(a, b);
    dial(b, a);
    QVERIFY2(QTest::qWaitFor(oneSharedLink, kWait), qPrintable(seen));
    QTest::qWait(500);
    for (Node *node : {&a, &b}) {
        node->process->write(QStringLiteral("queue order {\"uuid\":\"live-%1\",\"number\":1,\"created_at\":1,"
                                            "\"updated_at\":500}\n")
                                 .arg(node->uuid)
                                 .toUtf8());
    }
    const auto heard = [&](Node &node, const Node &from) {
        return ask(node, QStringLiteral("count SELECT COUNT(*) FROM `order` WHERE uuid = 'live-%1'").arg(from.uuid),
                   QStringLiteral("count"))
               == QLatin1String("1");
    };
    QVERIFY(QTest::qWaitFor([&] { return heard(a, b) && heard(b, a); }, kPingCycleMs));
}

void TstTerminalsConverge::rushEndsInOneState_data()
{
    QTest::addColumn<bool>("overMqtt");
    QTest::addColumn<int>("seconds");
    QTest::newRow("peer network") << false << 120;
    QTest::newRow("mqtt") << true << 90;
}

void TstTerminalsConverge::rushEndsInOneState()
{
    QFETCH(bool, overMqtt);
    QFETCH(int, seconds);
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    mqtttest::Broker broker;
    m_environment.insert("NV_PEER_NODE_INTERVALS", "protocol");
    if (overMqtt) {
        QVERIFY(broker.start());
        m_environment.insert("NV_PEER_NODE_MQTT",
                             QStringLiteral("%1:%2:%3").arg(broker.port()).arg(broker.user(), broker.password()));
    }
    const QStringList addresses = overMqtt ? QStringList{"127.0.0.36", "127.0.0.37", "127.0.0.38"}
                                           : QStringList{"127.0.0.31", "127.0.0.32", "127.0.0.33"};
    const QString tag = overMqtt ? QStringLiteral("mq") : QStringLiteral("ws");
    for (int i = 0; i < 3; ++i)
        QVERIFY(start(add(QStringLiteral("%1-rush%2").arg(tag).arg(i + 1), i + 1, addresses.at(i),
                          folders.filePath(QString::number(i + 1)))));
    if (overMqtt) {
        for (auto &node : m_nodes)
            QVERIFY(QTest::qWaitFor([&] { return node->lines.contains(QStringLiteral("mqtt 1")); }, kWait));
    } else {
        linkAll();
        for (auto &node : m_nodes)
            QVERIFY(QTest::qWaitFor([&] { return node->lines.contains(QStringLiteral("peers 2")); }, kWait));
    }

    // 640 dishes in four waves of 20 receipts of 8 dishes: each wave is
    // written on one terminal and reaches the others as whole new rows;
    // every dish then takes up to two kitchen steps, each on any terminal
    // that is up (also one whose copy is behind: its step is then the
    // newest change). A dish's steps come at least 1.1 s apart, since
    // times are whole seconds.
    constexpr int waves = 4;
    constexpr int perWave = 160;
    constexpr int dishes = waves * perWave;
    struct Dish
    {
        int steps = 0;
        qint64 lastAt = -100000;
        QJsonArray expected;
    };
    std::vector<Dish> state(dishes);
    for (int i = 0; i < dishes; ++i)
        state[i].expected = QJsonArray{QStringLiteral("d-%1").arg(i, 3, 10, QLatin1Char('0')), "pending", 10};
    QRandomGenerator random(overMqtt ? 1789 : 1917);
    const qint64 rushMs = qint64(seconds) * 1000;
    const qint64 waveMs = rushMs / waves;
    // No kill in the last 20 s: every terminal is up for the last commands.
    const qint64 lastKillMs = rushMs - 20000;
    QElapsedTimer clock;
    clock.start();
    int seeded = 0;
    int down = -1;
    qint64 nextKillAt = 15000 + random.bounded(10000);
    qint64 restartAt = 0;
    int kills = 0;
    int commands = 0;
    int refused = 0;
    qint64 lastCommandAt = 0;
    qint64 lastLinkAt = 0;

    const auto upNodes = [&] {
        QList<int> up;
        for (int n = 0; n < 3; ++n) {
            if (n != down)
                up << n;
        }
        return up;
    };
    const auto seedWave = [&](int wave) {
        const QList<int> up = upNodes();
        Node &writer = *m_nodes.at(up.at(random.bounded(int(up.size()))));
        QStringList values;
        QByteArray queue;
        for (int k = 0; k < perWave; ++k) {
            const int i = wave * perWave + k;
            const QString uuid = state[i].expected.at(0).toString();
            const QString receipt = QStringLiteral("r-%1-%2").arg(wave).arg(k / 8);
            const int menu = k % 8 + 1;
            values << QStringLiteral("('%1', '%2', %3, 'pending', 1, 10, 10)").arg(uuid, receipt).arg(menu);
            const QJsonObject body{{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", menu},
                                   {"status", "pending"}, {"in_work", true}, {"created_at", 10}, {"updated_at", 10}};
            queue += ("queue receipt_item " + compact(body) + '\n').toUtf8();
        }
        QCOMPARE(ask(writer, "exec INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, status, in_work, "
                             "created_at, updated_at) VALUES " + values.join(','),
                     QStringLiteral("exec")),
                 QStringLiteral("ok"));
        writer.process->write(queue);
    };
    const auto restart = [&] {
        Node &back = *m_nodes.at(down);
        QVERIFY(start(back));
        if (overMqtt) {
            QVERIFY(QTest::qWaitFor([&] { return back.lines.contains(QStringLiteral("mqtt 1")); }, kWait));
            lastLinkAt = clock.elapsed();
        } else {
            // Both ways at once: it dials the others and they dial it.
            for (int n = 0; n < 3; ++n) {
                if (n == down)
                    continue;
                dial(back, *m_nodes.at(n));
                dial(*m_nodes.at(n), back);
            }
            QVERIFY2(QTest::qWaitFor([&] { return back.lines.contains(QStringLiteral("peers 2")); }, kWait),
                     qPrintable(back.lines.join('\n')));
        }
        down = -1;
    };

    int next = 0;
    while (clock.elapsed() < rushMs) {
        const qint64 now = clock.elapsed();
        if (seeded < waves && now >= seeded * waveMs) {
            seedWave(seeded);
            if (QTest::currentTestFailed())
                return;
            ++seeded;
        }
        if (down < 0 && now >= nextKillAt && now < lastKillMs) {
            down = random.bounded(3);
            kill(*m_nodes.at(down));
            ++kills;
            // Down for 6-9 s (longer than a heartbeat interval and a half,
            // so that the MQTT terminals notice it gone).
            restartAt = now + 6000 + random.bounded(3000);
            nextKillAt = restartAt + 15000 + random.bounded(10000);
        } else if (down >= 0 && now >= restartAt) {
            restart();
            if (QTest::currentTestFailed())
                return;
        }
        // The next dish of the waves written so far that may take a step.
        int dish = -1;
        const int open = seeded * perWave;
        for (int tried = 0; tried < open && dish < 0; ++tried) {
            const int candidate = (next + tried) % open;
            if (state[candidate].steps < 2 && now - state[candidate].lastAt >= 1100)
                dish = candidate;
        }
        if (dish < 0) {
            QTest::qWait(50);
            continue;
        }
        next = dish + 1;
        const QList<int> up = upNodes();
        Node &kitchen = *m_nodes.at(up.at(random.bounded(int(up.size()))));
        const int menu = (dish % perWave) % 8 + 1;
        const QString uuid = state[dish].expected.at(0).toString();
        const QJsonObject args{{"uuid", uuid},
                               {"receipt_uuid", QStringLiteral("r-%1-%2").arg(dish / perWave).arg((dish % perWave) / 8)},
                               {"menu_id", menu}};
        const QString answer = ask(kitchen, "dispatch receipt_item_status " + compact(args), "dispatched");
        QVERIFY2(!answer.isEmpty(), "a terminal did not answer");
        if (answer != QLatin1String("ok")) {
            // The dish has not reached that terminal yet.
            ++refused;
            state[dish].lastAt = now;
            continue;
        }
        ++commands;
        ++state[dish].steps;
        state[dish].lastAt = clock.elapsed();
        lastCommandAt = state[dish].lastAt;
        const QJsonArray after = rows(kitchen, "SELECT uuid, status, updated_at FROM receipt_item WHERE uuid = '"
                                                   + uuid + "'");
        QCOMPARE(after.size(), 1);
        state[dish].expected = after.first().toArray();
    }
    if (down >= 0) {
        restart();
        if (QTest::currentTestFailed())
            return;
        // Linked only now: the wait counts from here.
        lastCommandAt = clock.elapsed();
    }
    qInfo() << "commands" << commands << "refused" << refused << "kills" << kills << "last command at"
            << lastCommandAt << "last link at" << lastLinkAt << "ms of" << clock.elapsed();
    QVERIFY(kills >= 2);
    QVERIFY(commands > dishes / 2);

    // Within one ping cycle after the last command (over MQTT: and after
    // the asking of the terminal linked last) every terminal holds the same
    // dishes, each as its newest change left it.
    QJsonArray expected;
    for (const Dish &dish : state)
        expected.append(dish.expected);
    const QString dishRows = QStringLiteral("SELECT uuid, status, updated_at FROM receipt_item ORDER BY uuid");
    const qint64 settledAt = overMqtt ? qMax(lastCommandAt, lastLinkAt + kMqttAskingMs) : lastCommandAt;
    QElapsedTimer converging;
    converging.start();
    const bool agreed = QTest::qWaitFor(
        [&] {
            for (auto &node : m_nodes) {
                if (rows(*node, dishRows) != expected)
                    return false;
            }
            return true;
        },
        int(qMax<qint64>(1, kPingCycleMs - (clock.elapsed() - settledAt))));
    qInfo() << "converged after" << converging.elapsed() << "ms";
    if (!agreed) {
        for (int n = 0; n < 3; ++n) {
            const QJsonArray held = rows(*m_nodes.at(n), dishRows);
            int differ = 0;
            for (qsizetype i = 0; i < expected.size(); ++i) {
                if (held.at(i) == expected.at(i))
                    continue;
                if (++differ <= 5)
                    qWarning().noquote() << "terminal" << n + 1 << "holds"
                                         << QJsonDocument(held.at(i).toArray()).toJson(QJsonDocument::Compact)
                                         << "newest"
                                         << QJsonDocument(expected.at(i).toArray()).toJson(QJsonDocument::Compact);
            }
            qWarning() << "terminal" << n + 1 << "holds" << held.size() << "dishes," << differ << "apart";
        }
    }
    QVERIFY(agreed);
}

QTEST_MAIN(TstTerminalsConverge)
#include "tst_terminalsconverge.moc"

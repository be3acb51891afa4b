#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

// Three terminals of one point, each its own process with its own database,
// linked over distinct loopback addresses: the election, an outbox row of
// one terminal reaching the others' databases, and the relay of terminals
// that all lead.
class TstWebSocketPeerNodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void changeReachesEveryTerminal();
    void equalNumbersInARingRelayOnce();

private:
    struct Node
    {
        std::unique_ptr<QProcess> process;
        QString address;
        quint16 port = 0;
        QStringList lines;
    };

    bool start(Node &node, const QString &uuid, int number, const QString &address);
    // Waits until the node has said `line`.
    static bool said(Node &node, const QString &line);
    // Sends a command and waits for the answer line starting with `word`.
    static QString ask(Node &node, const QString &command, const QString &word);
    static int count(Node &node, const QString &sql);

    std::vector<std::unique_ptr<Node>> m_nodes;
};

namespace {

constexpr int kWait = 20000;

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

} // namespace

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
}

bool TstWebSocketPeerNodes::start(Node &node, const QString &uuid, int number, const QString &address)
{
    node.address = address;
    node.process = std::make_unique<QProcess>();
    node.process->setProcessChannelMode(QProcess::SeparateChannels);
    node.process->setStandardErrorFile(qEnvironmentVariableIsSet("NV_PEER_NODE_LOG") ? qEnvironmentVariable("NV_PEER_NODE_LOG") + "-" + uuid : QProcess::nullDevice());
    connect(node.process.get(), &QProcess::readyReadStandardOutput, this, [&node] {
        while (node.process->canReadLine())
            node.lines << QString::fromUtf8(node.process->readLine()).trimmed();
    });
    const quint16 port = freePort(QHostAddress(address));
    node.process->start(QStringLiteral(NV_PEER_NODE_HELPER),
                        {uuid, QString::number(number), address, QString::number(port),
                         QString::number(freeUdpPort())});
    if (!said(node, QStringLiteral("listening %1").arg(port)))
        return false;
    node.port = port;
    return true;
}

bool TstWebSocketPeerNodes::said(Node &node, const QString &line)
{
    return QTest::qWaitFor([&] { return node.lines.contains(line); }, kWait);
}

QString TstWebSocketPeerNodes::ask(Node &node, const QString &command, const QString &word)
{
    node.lines.clear();
    node.process->write((command + '\n').toUtf8());
    QString answer;
    QTest::qWaitFor(
        [&] {
            for (const QString &line : node.lines) {
                if (line.startsWith(word + ' '))
                    answer = line.mid(word.size() + 1);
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

void TstWebSocketPeerNodes::changeReachesEveryTerminal()
{
    const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 3; ++i) {
        m_nodes.push_back(std::make_unique<Node>());
        QVERIFY(start(*m_nodes.back(), QStringLiteral("node%1").arg(i + 1), i + 1, addresses.at(i)));
    }
    Node &one = *m_nodes.at(0);
    Node &two = *m_nodes.at(1);
    Node &three = *m_nodes.at(2);

    const auto dial = [](Node &from, const Node &to) {
        from.process->write(QStringLiteral("dial %1 %2\n").arg(to.address).arg(to.port).toUtf8());
    };
    dial(three, one);
    dial(three, two);
    dial(two, one);
    for (auto &node : m_nodes) {
        if (!said(*node, QStringLiteral("peers 2"))) {
            for (auto &each : m_nodes)
                qWarning().noquote() << each->lines.join("\n");
            QFAIL("not linked");
        }
    }

    // The lowest number leads; the others say so once.
    QVERIFY(said(two, QStringLiteral("master 0")));
    QVERIFY(said(three, QStringLiteral("master 0")));
    QVERIFY(!one.lines.contains(QStringLiteral("master 0")));

    const QString item = QStringLiteral(R"({"uuid":"ri-9","receipt_uuid":"r-9","updated_at":40})");
    three.process->write(("queue receipt_item " + item + '\n').toUtf8());
    const QString stored = QStringLiteral("SELECT COUNT(*) FROM receipt_item WHERE uuid = 'ri-9'");
    QVERIFY(QTest::qWaitFor([&] { return count(one, stored) == 1; }, kWait));
    QVERIFY(QTest::qWaitFor([&] { return count(two, stored) == 1; }, kWait));
    QCOMPARE(count(three, stored), 0);

    // Acknowledged, but the sender's row waits for its own server upload.
    QVERIFY(QTest::qWaitFor([&] { return ask(three, QStringLiteral("pending"), QStringLiteral("pending")) == "0"; },
                            kWait));
    QCOMPARE(count(three, QStringLiteral("SELECT COUNT(*) FROM sync WHERE is_sync = 0")), 1);

    // The master queues the change for the server once, under a fresh row
    // uuid, with the sender's user; the other terminal does not.
    const QString queued = QStringLiteral("SELECT COUNT(*) FROM sync WHERE name = 'receipt_item' AND entity_uuid = "
                                          "'ri-9' AND is_sync = 0 AND updated_by = 7");
    QVERIFY(QTest::qWaitFor([&] { return count(one, queued) == 1; }, kWait));
    QCOMPARE(count(two, QStringLiteral("SELECT COUNT(*) FROM sync")), 0);
    QTest::qWait(300);
    QCOMPARE(count(one, QStringLiteral("SELECT COUNT(*) FROM sync")), 1);
    // Each terminal applied the change set once, relay or not.
    QCOMPARE(count(two, stored), 1);
}

void TstWebSocketPeerNodes::equalNumbersInARingRelayOnce()
{
    // Four terminals all numbered 1 each count themselves master and relay;
    // linked in a ring, a change set would go round without end.
    const QStringList addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (int i = 0; i < 4; ++i) {
        m_nodes.push_back(std::make_unique<Node>());
        QVERIFY(start(*m_nodes.back(), QStringLiteral("ring%1").arg(i + 1), 1, addresses.at(i)));
    }
    for (int i = 0; i < 4; ++i) {
        Node &from = *m_nodes.at(i);
        const Node &to = *m_nodes.at((i + 1) % 4);
        from.process->write(QStringLiteral("dial %1 %2\n").arg(to.address).arg(to.port).toUtf8());
    }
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

QTEST_MAIN(TstWebSocketPeerNodes)
#include "tst_websocketpeernodes.moc"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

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
class TstTerminalsRedial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lostTerminalIsDialledAgain_data();
    void lostTerminalIsDialledAgain();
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

QTEST_MAIN(TstTerminalsRedial)
#include "tst_terminalsredial.moc"

// Terminal to terminal during a rush. Three terminals of one point run as
// child processes (this program with --rush-node), each an application core
// on its own data folder with the same generated kitchen and a peer node
// listening on its own loopback address (127.0.0.2 to 127.0.0.4); their
// beacons go to 127.0.0.1 only, and they are linked by dialling each other as
// if heard. During the rush every terminal sends a dish status command every
// `intervalMs`, each on the dishes of receipts of its own (every dish twice:
// to "preparing" in the first half of the rush, to "ready" in the second),
// and every terminal reads its database every few
// milliseconds and says when a dish's stored status changed. The delay of a
// change is the time from the command's answer on its terminal to the new
// status stored on another terminal, read on the machine's monotonic clock
// (the same for all processes). The protocol publishes a terminal's changes
// in batches at most 1,500 ms after their first row: the baseline.
//
// A node reads lines on stdin and writes lines on stdout:
//   in:  "dial <host> <port>"   dial a terminal as if it were heard
//        "go <first> <step> <count> <interval ms>"
//                               the rush: commands on the open dishes of
//                               the receipts first, first + step, ... (in
//                               the order of the open dishes) to
//                               "preparing", then on the same dishes to
//                               "ready"
//        "quit"
//   out: "listening <port>", "peers <n>", "ready <open dishes>",
//        "answered <dish> <status after> <ms> <status before>",
//        "failed <dish> <message>",
//        "stored <dish> <status> <ms>", "done"

#include "rushbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "entities/shift.h"
#include "flows/flowresult.h"
#include "kitchengenerator.h"
#include "services/db/messagepresenter.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncconfig.h"
#include "services/syncdb/waiterconfig.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/appexception.h"

namespace rushbench {

// The machine's monotonic clock in ms: the same in every process.
double monotonicMs()
{
    return double(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count())
        / 1000.0;
}

void line(const QString &text)
{
    std::fputs(qPrintable(text + '\n'), stdout);
    std::fflush(stdout);
}

class QuietPresenter : public IMessagePresenter
{
public:
    void critical(const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "database error: %s: %s\n", qPrintable(title), qPrintable(text));
    }
};

quint16 freeTcpPort(const QHostAddress &address)
{
    QTcpServer probe;
    probe.listen(address, 0);
    return probe.serverPort();
}

quint16 freeDiscoveryPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

double quantileOf(QList<double> values, double q)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min<qsizetype>(values.size() - 1, qsizetype(q * double(values.size() - 1) + 0.5));
    return values.at(i);
}

void say(const QString &key, double value)
{
    static QTextStream stream(stdout);
    stream << key << '\t' << QString::number(value, 'f', 3) << '\n';
    stream.flush();
}

// ---- the parent: starts three nodes, links them, runs the rush, reads the
// delays.

struct RushNode
{
    std::unique_ptr<QProcess> process;
    QString address;
    quint16 port = 0;
    QStringList lines;
    qsizetype read = 0;
};

bool heard(RushNode &node, const QString &prefix, int timeoutMs, QString *found = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (const QString &l : std::as_const(node.lines)) {
            if (l.startsWith(prefix)) {
                if (found)
                    *found = l;
                return true;
            }
        }
        if (node.process->state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

int rush(int seconds, int intervalMs, int orders)
{
    std::vector<std::unique_ptr<RushNode>> nodes;
    const auto stopAll = [&nodes] {
        for (auto &node : nodes) {
            if (node->process->state() == QProcess::NotRunning)
                continue;
            node->process->write("quit\n");
            if (!node->process->waitForFinished(10000)) {
                node->process->kill();
                node->process->waitForFinished(5000);
            }
        }
    };
    struct Guard
    {
        std::function<void()> f;
        ~Guard() { f(); }
    } guard{stopAll};

    const quint16 discovery = freeDiscoveryPort();
    for (int i = 0; i < 3; ++i) {
        auto node = std::make_unique<RushNode>();
        node->address = QStringLiteral("127.0.0.%1").arg(i + 2);
        node->port = freeTcpPort(QHostAddress(node->address));
        node->process = std::make_unique<QProcess>();
        node->process->setStandardErrorFile(QProcess::nullDevice());
        RushNode *raw = node.get();
        QObject::connect(raw->process.get(), &QProcess::readyReadStandardOutput, [raw] {
            while (raw->process->canReadLine())
                raw->lines << QString::fromUtf8(raw->process->readLine()).trimmed();
        });
        raw->process->start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--rush-node"), QUuid::createUuid().toString(QUuid::WithoutBraces),
                             QString::number(i + 1), raw->address, QString::number(raw->port),
                             QString::number(discovery), QString::number(orders)});
        nodes.push_back(std::move(node));
    }
    int openDishes = 0;
    for (auto &node : nodes) {
        QString ready;
        if (!heard(*node, QStringLiteral("listening "), 120000) || !heard(*node, QStringLiteral("ready "), 300000, &ready)) {
            std::fprintf(stderr, "a terminal of the rush did not start\n");
            return 1;
        }
        openDishes = ready.section(' ', 1, 1).toInt();
    }
    const auto dial = [](RushNode &from, const RushNode &to) {
        from.process->write(QStringLiteral("dial %1 %2\n").arg(to.address).arg(to.port).toUtf8());
    };
    dial(*nodes[2], *nodes[0]);
    dial(*nodes[2], *nodes[1]);
    dial(*nodes[1], *nodes[0]);
    for (auto &node : nodes) {
        if (!heard(*node, QStringLiteral("peers 2"), 30000)) {
            std::fprintf(stderr, "the terminals of the rush did not link\n");
            return 1;
        }
    }
    // Let the link's first catch-up settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const int count = seconds * 1000 / intervalMs;
    if ((count + 1) / 2 > openDishes / 3) {
        std::fprintf(stderr, "too few open dishes for the rush\n");
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        nodes[size_t(i)]->process->write(QStringLiteral("go %1 3 %2 %3\n").arg(i).arg(count).arg(intervalMs).toUtf8());
    for (auto &node : nodes) {
        if (!heard(*node, QStringLiteral("done"), seconds * 1000 + 120000)) {
            std::fprintf(stderr, "a terminal did not finish its rush\n");
            return 1;
        }
    }
    // The answers: (dish, status) -> time, per terminal.
    struct Answer
    {
        int node;
        QString dish;
        QString status;
        double at;
    };
    QList<Answer> answers;
    int failures = 0;
    int unchanged = 0;
    for (int i = 0; i < 3; ++i) {
        for (const QString &l : std::as_const(nodes[size_t(i)]->lines)) {
            if (l.startsWith(QLatin1String("answered "))) {
                // A command that found its dish already moved on by a like
                // dish's command changed nothing of its own.
                if (l.section(' ', 2, 2) == l.section(' ', 4, 4))
                    ++unchanged;
                else
                    answers.append({i, l.section(' ', 1, 1), l.section(' ', 2, 2), l.section(' ', 3, 3).toDouble()});
            }
            else if (l.startsWith(QLatin1String("failed ")))
                ++failures;
        }
    }
    // Waits until every change is stored everywhere, or 10 s after the last
    // answer at most.
    const auto storedAt = [&](int i, const QString &dish, const QString &status) -> double {
        const QString key = QStringLiteral("stored %1 %2 ").arg(dish, status);
        for (const QString &l : std::as_const(nodes[size_t(i)]->lines)) {
            if (l.startsWith(key))
                return l.section(' ', 3, 3).toDouble();
        }
        return -1;
    };
    const auto missing = [&] {
        int n = 0;
        for (const Answer &a : std::as_const(answers)) {
            for (int i = 0; i < 3; ++i) {
                if (i != a.node && storedAt(i, a.dish, a.status) < 0)
                    ++n;
            }
        }
        return n;
    };
    QElapsedTimer wait;
    wait.start();
    while (missing() > 0 && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);

    QList<double> delays;
    int lost = 0;
    QMap<QString, int> lostBy;
    int overtaken = 0;
    for (const Answer &a : std::as_const(answers)) {
        for (int i = 0; i < 3; ++i) {
            if (i == a.node)
                continue;
            const double at = storedAt(i, a.dish, a.status);
            // A like dish's command (on any terminal) may move the dish on to
            // "ready" before its "preparing" was seen there: the change then
            // arrived inside a newer row (counted, not timed).
            if (at < 0 && a.status == QLatin1String("preparing")
                && storedAt(i, a.dish, QStringLiteral("ready")) >= 0) {
                ++overtaken;
                continue;
            }
            if (at < 0) {
                ++lost;
                ++lostBy[QStringLiteral("rush.lost.%1_to_%2.%3").arg(a.node + 1).arg(i + 1).arg(a.status)];
            }
            else
                delays.append(std::max(0.0, at - a.at));
        }
    }
    say(QStringLiteral("rush.commands"), double(answers.size()));
    say(QStringLiteral("rush.failed_commands"), failures);
    say(QStringLiteral("rush.unchanged_commands"), unchanged);
    say(QStringLiteral("rush.deliveries"), double(delays.size()));
    say(QStringLiteral("rush.lost"), lost);
    say(QStringLiteral("rush.overtaken"), overtaken);
    say(QStringLiteral("rush.p50"), quantileOf(delays, 0.5));
    say(QStringLiteral("rush.p95"), quantileOf(delays, 0.95));
    say(QStringLiteral("rush.max"), delays.isEmpty() ? 0 : *std::max_element(delays.cbegin(), delays.cend()));
    say(QStringLiteral("rush.baseline"), 1500);
    for (auto it = lostBy.cbegin(); it != lostBy.cend(); ++it)
        say(it.key(), it.value());
    return 0;
}

// ---- a node.

template<typename T, typename F>
void afterFinish(QFuture<T> future, F done)
{
    auto *watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcher<T>::finished, [watcher, future, done] {
        watcher->deleteLater();
        done(future);
    });
    watcher->setFuture(future);
}

int node(const QStringList &args)
{
    // <uuid> <number> <address> <port> <discovery port> <orders>
    if (args.size() < 6)
        return 2;
    std::ios::sync_with_stdio(false);
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    const int number = args.at(1).toInt();
    AppCore core(nullptr, std::make_shared<QuietPresenter>());
    AppEnv *env = core.env();
    // Only the node below links terminals; no server.
    env->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
    QObject::disconnect(core.services().syncDBService, &ISyncDBService::firstSyncFinished, &core, nullptr);
    env->uuid.set(args.at(0));
    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = number;
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = args.at(3).toInt();
    env->waiterConfig.set(waiter);
    User user;
    user.id = 70 + number;
    env->user.set(user);
    QCoreApplication::processEvents();

    // The same kitchen on every terminal (the generator is deterministic).
    kitchenbench::KitchenVolume volume;
    volume.orders = args.at(5).toInt();
    volume.openOrders = std::min(200, volume.orders);
    const kitchenbench::KitchenData data = kitchenbench::generateKitchen(QSqlDatabase::database(), volume);
    kitchenbench::resetOpenDishes(QSqlDatabase::database(), data);
    Shift shift;
    shift.uuid = data.currentShift;
    shift.type = QStringLiteral("general");
    shift.number = 11;
    shift.created_at = 1;
    env->generalShift.set(shift);
    QCoreApplication::processEvents();

    WebSocketPeer peer(env, core.services().logicService);
    peer.setListenAddress(QHostAddress(args.at(2)));
    // Beacons to 127.0.0.1 only.
    peer.setDiscovery(quint16(args.at(4).toUInt()), QList<WebSocketBeacon::Interface>{});
    QObject::connect(&peer, &ILocalSyncDbService::connectedChanged,
                     [&peer] { line(QStringLiteral("peers %1").arg(peer.peerIds().size())); });
    peer.run();
    if (!peer.isListening())
        return 3;
    line(QStringLiteral("listening %1").arg(peer.port()));

    // Every few ms: the stored status of every open dish.
    QStringList quoted;
    for (const kitchenbench::OpenDish &dish : data.openDishes)
        quoted << QLatin1Char('\'') + dish.uuid + QLatin1Char('\'');
    const QString watchSql =
        QStringLiteral("SELECT uuid, status FROM receipt_item WHERE uuid IN (%1)").arg(quoted.join(QLatin1Char(',')));
    QHash<QString, QString> seen;
    const auto look = [&](bool quietly) {
        QSqlQuery q(QSqlDatabase::database());
        q.setForwardOnly(true);
        if (!q.exec(watchSql))
            return;
        const double now = monotonicMs();
        while (q.next()) {
            const QString uuid = q.value(0).toString();
            const QString status = q.value(1).toString();
            QString &last = seen[uuid];
            if (last != status) {
                last = status;
                if (!quietly)
                    line(QStringLiteral("stored %1 %2 %3").arg(uuid, status, QString::number(now, 'f', 3)));
            }
        }
    };
    look(true);
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] { look(false); });
    watch.start();
    line(QStringLiteral("ready %1").arg(data.openDishes.size()));

    const auto statusOf = [](const QString &uuid) {
        QSqlQuery q(QSqlDatabase::database());
        q.prepare(QStringLiteral("SELECT status FROM receipt_item WHERE uuid = ?"));
        q.addBindValue(uuid);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    };

    // The rush.
    QTimer pace;
    int next = 0, count = 0, answered = 0;
    // This terminal's dishes: those of every step-th receipt from the
    // first. A command on a card moves every like dish of its receipt, so
    // terminals sharing a receipt would move each other's dishes on stale
    // rows, and a dish's change would then give way to another terminal's
    // later one instead of travelling.
    QList<kitchenbench::OpenDish> mine;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (next >= count) {
            pace.stop();
            return;
        }
        // The first half moves its dishes to "preparing", the second half the
        // same dishes to "ready": a dish's two changes are half the rush
        // apart, so that every change is seen on its own.
        const int half = (count + 1) / 2;
        const kitchenbench::OpenDish &dish = mine.at(next % half);
        const QString status = next < half ? QStringLiteral("preparing") : QStringLiteral("ready");
        ++next;
        const QJsonObject arguments{{"uuid", dish.uuid}, {"receipt_uuid", dish.receiptUuid}, {"menu_id", dish.menuId}};
        const QString uuid = dish.uuid;
        // A command on a card moves every like dish of its receipt: a dish
        // may have moved on before its own command. What the command
        // changed is read before and after it.
        const QString before = statusOf(uuid);
        afterFinish(core.dispatch(QStringLiteral("receipt_item_status"), arguments),
                    [&, uuid, status, before](QFuture<FlowResult> f) {
                        const double at = monotonicMs();
                        try {
                            f.waitForFinished();
                            line(QStringLiteral("answered %1 %2 %3 %4")
                                     .arg(uuid, statusOf(uuid), QString::number(at, 'f', 3), before));
                        } catch (const AppException &e) {
                            line(QStringLiteral("failed %1 %2").arg(uuid, e.message()));
                        } catch (...) {
                            line(QStringLiteral("failed %1").arg(uuid));
                        }
                        if (++answered == count)
                            line(QStringLiteral("done"));
                    });
    });

    QSocketNotifier input(0, QSocketNotifier::Read);
    const auto handle = [&](const QString &text) {
        const QString word = text.section(' ', 0, 0);
        if (word == QLatin1String("dial")) {
            QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, text.section(' ', 1, 1)),
                                      Q_ARG(ushort, ushort(text.section(' ', 2, 2).toUInt())));
        } else if (word == QLatin1String("go")) {
            const int first = text.section(' ', 1, 1).toInt();
            const int step = std::max(1, text.section(' ', 2, 2).toInt());
            count = text.section(' ', 3, 3).toInt();
            next = 0;
            answered = 0;
            mine.clear();
            QHash<QString, int> receipts;
            for (const kitchenbench::OpenDish &dish : std::as_const(data.openDishes)) {
                auto ordinal = receipts.find(dish.receiptUuid);
                if (ordinal == receipts.end())
                    ordinal = receipts.insert(dish.receiptUuid, int(receipts.size()));
                if (ordinal.value() % step == first)
                    mine.append(dish);
            }
            if (count <= 0 || (count + 1) / 2 > mine.size()) {
                line(QStringLiteral("done"));
                return;
            }
            pace.start(text.section(' ', 4, 4).toInt());
        } else if (word == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        do {
            std::string raw;
            if (!std::getline(std::cin, raw)) {
                input.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            handle(QString::fromStdString(raw).trimmed());
        } while (std::cin.rdbuf()->in_avail() > 0);
    });
    const int code = QCoreApplication::exec();
    watch.stop();
    pace.stop();
    peer.stop();
    core.services().syncDBService->stop();
    QThreadPool::globalInstance()->waitForDone();
    return code;
}

} // namespace rushbench

int runRushBench(int seconds, int intervalMs, int orders)
{
    try {
        return rushbench::rush(seconds, intervalMs, orders);
    } catch (const AppException &e) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 1;
    }
}

int runRushNode(const QStringList &arguments)
{
    try {
        return rushbench::node(arguments);
    } catch (const AppException &e) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 1;
    }
}

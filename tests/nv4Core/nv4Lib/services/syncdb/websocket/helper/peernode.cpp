// One terminal of a test point: an application core on its own data folder
// with a peer node listening on a given loopback address. The test drives it
// by lines on stdin and reads what happens from lines on stdout:
//   in:  "dial <host> <port>"            dial a terminal as if it were heard
//        "queue <table> <json body>"     queue one outbox row and announce it
//        "exec <sql>"                    answers "exec ok" or "exec error"
//        "count <SELECT COUNT(*) ...>"   answers "count <n>"
//        "rows <SELECT ...>"             answers "rows <json array of rows>"
//        "dispatch <command> <json>"     runs a command as the window would;
//                                        answers "dispatched ok" or
//                                        "dispatched error <message>"
//        "quiet <ms>"                    sets the publishing quiet period
//                                        (also over MQTT)
//        "clock <seconds>"               sets the terminal's clock that many
//                                        seconds off the system's (AppEnv's
//                                        clock; negative: behind)
//        "server <host>"                 signs in at the back-office server
//                                        over plain HTTP; "server ok|error"
//        "serverpass"                    one server pass; "serverpass done"
//        "pending"                       answers "pending <unacknowledged batches>"
//        "links"                         answers "links <peers> <pending links>
//                                        [<own port>:<other port> ...]"
//        "relisten"                      stops the node (its links close) and
//                                        runs it again on the same port;
//                                        answers "relisten ok|error"
//        "quit"
//   out: "listening <port>", "master <0|1>", "peers <n>", "backsync <json>",
//        "announced <rows>" (rows the outbox announced to the node),
//        "warning <title>|<message>" (a warning the core would show: the
//        clock warning of a refusal for time),
//        "mqtt <0|1>" (the broker link, in the MQTT mode)
// Arguments: <uuid> <terminal number> <address> <port> <discovery port>
//            [<data folder>]
// Environment: NV_PEER_NODE_INTERVALS=protocol runs the peer node with the
// protocol's own intervals (quiet period 1500 ms, ping cycle 15 s, re-link
// 5 s) instead of the short test ones. NV_PEER_NODE_MQTT=<port>:<login>:
// <password>[:<host>] links the terminal over MQTT with the broker on
// 127.0.0.1 (or the host given) instead (terminal 1 is the master); no peer
// node then listens, and "listening <port>" only says the terminal is up.
// NV_PEER_NODE_HEARTBEAT=<ms> sets its MQTT heartbeat interval (5 s unless
// set), NV_PEER_NODE_STALL=<ms> its MQTT stall time. NV_PEER_NODE_PING=
// <ms> sets the peer node's ping cycle (15 s unless set).
// NV_PEER_NODE_DEVICE=<host>:<port> runs a waiter device instead (short name
// "wt", the project's own client) linked to the terminal listening there:
// it asks for the terminal's tables on every link it makes, "dispatch"
// sends the command to that terminal and answers with the terminal's
// answer, and it says "device <0|1>" as its link comes and goes; no peer
// node listens, and "listening <port>" only says the device is up.
// The signed-in user's id is 70 + the terminal number, so every outbox row
// names the terminal it was written on.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "dbtestsupport.h"

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "flows/flowresult.h"
#include "services/nvapi.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/clockrefusalwarning.h"
#include "services/syncdb/mqttsyncdbservice.h"
#include "services/syncdb/waitersyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "shared/appexception.h"

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

QString compact(const QJsonValue &value)
{
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Calls `done` on this thread once the future has finished.
template<typename T, typename F>
void whenFinishedHere(QFuture<T> future, F done)
{
    auto *watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcher<T>::finished, [watcher, future, done] {
        watcher->deleteLater();
        done(future);
    });
    watcher->setFuture(future);
}

} // namespace

int main(int argc, char **argv)
{
    // Lets the input stream buffer, so that lines arriving together are seen.
    std::ios::sync_with_stdio(false);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("peernode"));
    const QStringList deviceOf = qEnvironmentVariable("NV_PEER_NODE_DEVICE").split(QLatin1Char(':'));
    const bool device = deviceOf.size() == 2;
    app.setProperty("SHORT_APP_NAME", device ? QStringLiteral("wt") : QStringLiteral("kt"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        std::fputs(qPrintable("log " + text + '\n'), stderr);
    });

    // A named folder outlives the process, so a terminal can be started
    // again on its database; otherwise a temporary one.
    std::optional<dbtest::DataFolder> temporary;
    if (args.size() > 6)
        qputenv("XDG_DATA_HOME", QDir(args.at(6)).absolutePath().toUtf8());
    else
        temporary.emplace();

    const int number = args.at(2).toInt();
    AppCore core(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    AppEnv *env = core.env();
    BackSyncDBService *server = core.services().syncDBService;
    // Only the node below links terminals, and a finished server pass
    // starts none of the core's other services.
    env->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
    QObject::disconnect(server, &ISyncDBService::firstSyncFinished, &core, nullptr);
    env->uuid.set(args.at(1));
    const QStringList mqttArgs = qEnvironmentVariable("NV_PEER_NODE_MQTT").split(QLatin1Char(':'));
    const bool overMqtt = mqttArgs.size() == 3 || mqttArgs.size() == 4;
    const bool protocolIntervals = qEnvironmentVariable("NV_PEER_NODE_INTERVALS") == QLatin1String("protocol");
    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = number;
    terminal.is_master = overMqtt && number == 1;
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = device ? deviceOf.at(1).toInt() : args.at(4).toInt();
    if (device)
        waiter.host_ip = deviceOf.at(0);
    env->waiterConfig.set(waiter);
    User user;
    user.id = 70 + number;
    env->user.set(user);
    QObject::connect(&env->syncModel, &SyncModel::inserted,
                     [](const QList<Sync> &rows) { say(QStringLiteral("announced %1").arg(rows.size())); });

    // As the local synchronisation service shows a refusal for time.
    ClockRefusalWarning clockWarning(env);
    QObject::connect(&clockWarning, &ClockRefusalWarning::warning,
                     [](const QString &title, const QString &message) { say("warning " + title + '|' + message); });

    std::unique_ptr<MqttSyncDBService> mqtt;
    if (overMqtt) {
        env->domain.set(QStringLiteral("peernodes"));
        PointConfig point;
        point.id = 9;
        env->pointConfig.set(point);
        MqttConfig config;
        config.enabled = true;
        config.host = mqttArgs.size() == 4 ? mqttArgs.at(3) : QStringLiteral("127.0.0.1");
        config.port = mqttArgs.at(0).toInt();
        config.login = mqttArgs.at(1);
        config.password = mqttArgs.at(2);
        config.offline_check_timeout = 1000;
        env->mqttConfig.set(config);
        mqtt = std::make_unique<MqttSyncDBService>(env, core.services().logicService);
        if (const int heartbeatMs = qEnvironmentVariableIntValue("NV_PEER_NODE_HEARTBEAT"); heartbeatMs > 0)
            mqtt->setHeartbeatInterval(heartbeatMs);
        if (const int stallMs = qEnvironmentVariableIntValue("NV_PEER_NODE_STALL"); stallMs > 0)
            mqtt->setStallTimeout(stallMs);
        QObject::connect(mqtt.get(), &ILocalSyncDbService::needBackSync, server, &BackSyncDBService::queueBackSync);
        QObject::connect(mqtt.get(), &ILocalSyncDbService::needBackSync,
                         [](const QJsonObject &rows) { say("backsync " + compact(rows)); });
        QObject::connect(mqtt.get(), &ILocalSyncDbService::futureRowsRefused, &clockWarning,
                         &ClockRefusalWarning::report);
        QObject::connect(mqtt.get(), &ILocalSyncDbService::connectedChanged,
                         [&mqtt] { say(QStringLiteral("mqtt %1").arg(mqtt->isConnect() ? 1 : 0)); });
        mqtt->run();
    }
    WebSocketPeer peer(env, core.services().logicService);
    peer.setListenAddress(QHostAddress(args.at(3)));
    const int pingMs = qEnvironmentVariableIntValue("NV_PEER_NODE_PING") > 0
                           ? qEnvironmentVariableIntValue("NV_PEER_NODE_PING")
                           : 15000;
    if (protocolIntervals)
        peer.setIntervals(1500, pingMs, 5000);
    else
        peer.setIntervals(300, pingMs, 1000);
    peer.setDiscovery(quint16(args.at(5).toUInt()), QList<WebSocketBeacon::Interface>{});
    // As the core wires the local synchronisation service: a waiter
    // device's set is answered once it is in the outbox.
    QObject::connect(&peer, &ILocalSyncDbService::needBackSync, server, &BackSyncDBService::queueBackSync);
    peer.setBackSyncQueue([server](const QJsonObject &rows) { return server->insertBackSync(rows); });
    QObject::connect(&peer, &ILocalSyncDbService::needBackSync,
                     [](const QJsonObject &rows) { say("backsync " + compact(rows)); });
    QObject::connect(server, &BackSyncDBService::rowsStored, &peer, &WebSocketPeer::handToDevices);
    // Commands from waiter devices run as the core runs other terminals' commands.
    QObject::connect(&peer, SIGNAL(runFlow(QString, QJsonObject, QSharedPointer<QPromise<FlowResult>>)), &core,
                     SLOT(runRemoteDispatch(QString, QJsonObject, QSharedPointer<QPromise<FlowResult>>)));
    QObject::connect(&peer, &ILocalSyncDbService::futureRowsRefused, &clockWarning, &ClockRefusalWarning::report);
    QObject::connect(&peer, &ILocalSyncDbService::masterChanged,
                     [](bool master) { say(QStringLiteral("master %1").arg(master ? 1 : 0)); });
    QObject::connect(&peer, &ILocalSyncDbService::connectedChanged,
                     [&peer] { say(QStringLiteral("peers %1").arg(peer.peerIds().size())); });
    WaiterSyncDBService *waiterLink = core.waiterSyncDBService();
    if (device) {
        WebSocketClient::Intervals intervals;
        intervals.debounceMs = 300;
        intervals.reconnectMs = 1000;
        // A command lost with its link is answered well within a test's wait.
        intervals.answerTimeoutMs = 10000;
        waiterLink->setClientIntervals(intervals);
        QObject::connect(waiterLink, &ILocalSyncDbService::connectedChanged, [waiterLink] {
            const bool linked = waiterLink->isConnect();
            if (linked)
                waiterLink->initDb();
            say(QStringLiteral("device %1").arg(linked ? 1 : 0));
        });
        // The peer node stays idle: its outbox signal goes nowhere.
        QObject::disconnect(&env->syncModel, nullptr, &peer, nullptr);
        waiterLink->run();
        say(QStringLiteral("listening %1").arg(args.at(4)));
    } else if (overMqtt) {
        // The peer node stays idle: its outbox signal goes nowhere.
        QObject::disconnect(&env->syncModel, nullptr, &peer, nullptr);
        say(QStringLiteral("listening %1").arg(args.at(4)));
    } else {
        peer.run();
        if (!peer.isListening())
            return 3;
        say(QStringLiteral("listening %1").arg(peer.port()));
    }

    const auto signIn = [&](const QString &host) {
        NVAPI *api = core.api();
        api->useHttps(false);
        api->setHost(host);
        SyncConfig sync = env->syncConfig.value();
        sync.enabled = true;
        env->syncConfig.set(sync);
        whenFinishedHere(api->requestToken(QStringLiteral("127"), QStringLiteral("fp")), [](QFuture<QJsonObject> f) {
            try {
                f.waitForFinished();
                say(QStringLiteral("server ok"));
            } catch (...) {
                say(QStringLiteral("server error"));
            }
        });
    };

    QSocketNotifier input(0, QSocketNotifier::Read);
    const auto handle = [&](const QString &line) {
        const QString word = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1);
        if (word == QLatin1String("dial")) {
            QMetaObject::invokeMethod(&peer, "onPeerDiscovered", Q_ARG(QString, line.section(' ', 1, 1)),
                                      Q_ARG(ushort, ushort(line.section(' ', 2, 2).toUInt())));
        } else if (word == QLatin1String("queue")) {
            Sync row;
            row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            row.name = line.section(' ', 1, 1);
            row.body = QJsonDocument::fromJson(line.section(' ', 2).toUtf8()).object();
            row.entity_uuid = row.body.value(QLatin1String("uuid")).toString();
            row.updated_by = 7;
            env->syncModel.insert(QList<Sync>{row}).waitForFinished();
            Q_EMIT env->syncModel.inserted({row});
        } else if (word == QLatin1String("exec")) {
            QSqlQuery query(QSqlDatabase::database());
            say(query.exec(rest) ? QStringLiteral("exec ok") : "exec error " + query.lastError().text());
        } else if (word == QLatin1String("count")) {
            QSqlQuery query(QSqlDatabase::database());
            const bool ok = query.exec(rest) && query.next();
            say(QStringLiteral("count %1").arg(ok ? query.value(0).toInt() : -1));
        } else if (word == QLatin1String("rows")) {
            QSqlQuery query(QSqlDatabase::database());
            QJsonArray rows;
            if (query.exec(rest)) {
                while (query.next()) {
                    QJsonArray row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row.append(QJsonValue::fromVariant(query.value(i)));
                    rows.append(row);
                }
            }
            say("rows " + compact(rows));
        } else if (word == QLatin1String("dispatch") && device) {
            const QJsonObject arguments = QJsonDocument::fromJson(line.section(' ', 2).toUtf8()).object();
            auto answered = std::make_shared<QMetaObject::Connection>();
            const QString id = waiterLink->runFlow(line.section(' ', 1, 1), arguments);
            if (id.isEmpty()) {
                say(QStringLiteral("dispatched error no link"));
                return;
            }
            *answered = QObject::connect(waiterLink, &ILocalSyncDbService::flowResult,
                                         [answered, id](const QJsonObject &answer) {
                                             if (answer.value(QLatin1String("request_id")).toString() != id)
                                                 return;
                                             QObject::disconnect(*answered);
                                             const QString error =
                                                 answer.value(QLatin1String("error_message")).toString();
                                             say(error.isEmpty() ? QStringLiteral("dispatched ok")
                                                                 : "dispatched error " + error);
                                         });
        } else if (word == QLatin1String("dispatch")) {
            const QJsonObject arguments = QJsonDocument::fromJson(line.section(' ', 2).toUtf8()).object();
            whenFinishedHere(core.dispatch(line.section(' ', 1, 1), arguments), [](QFuture<FlowResult> f) {
                try {
                    f.waitForFinished();
                    say(QStringLiteral("dispatched ok"));
                } catch (const AppException &e) {
                    say("dispatched error " + e.message());
                } catch (...) {
                    say(QStringLiteral("dispatched error"));
                }
            });
        } else if (word == QLatin1String("clock")) {
            const qint64 offset = rest.toLongLong();
            env->setClock([offset] { return QDateTime::currentDateTime().addSecs(offset); });
            say(QStringLiteral("clock ok"));
        } else if (word == QLatin1String("quiet")) {
            peer.setIntervals(rest.toInt(), pingMs, 1000);
            if (mqtt)
                mqtt->setDebounceInterval(rest.toInt());
        } else if (word == QLatin1String("server")) {
            signIn(rest);
        } else if (word == QLatin1String("serverpass")) {
            whenFinishedHere(server->terminalSync(true), [](QFuture<void>) { say(QStringLiteral("serverpass done")); });
        } else if (word == QLatin1String("pending")) {
            say(QStringLiteral("pending %1").arg(peer.pendingRequestIds().size()));
        } else if (word == QLatin1String("links")) {
            QStringList ports;
            for (const QString &id : peer.peerIds()) {
                const QPair<quint16, quint16> link = peer.peerLinkPorts(id);
                ports << QStringLiteral("%1:%2").arg(link.first).arg(link.second);
            }
            say(QStringLiteral("links %1 %2 %3")
                    .arg(peer.peerIds().size())
                    .arg(peer.pendingLinkCount())
                    .arg(ports.join(QLatin1Char(' ')))
                    .trimmed());
        } else if (word == QLatin1String("relisten")) {
            peer.stop();
            peer.run();
            say(peer.isListening() ? QStringLiteral("relisten ok") : QStringLiteral("relisten error"));
        } else if (word == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    };
    // Several lines may arrive at once: all that the stream holds are handled.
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
    const int code = app.exec();
    waiterLink->stop();
    if (mqtt)
        mqtt->stop();
    peer.stop();
    server->stop();
    return code;
}

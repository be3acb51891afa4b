// One terminal of a test point: an application core on its own data folder
// with a peer node listening on a given loopback address. The test drives it
// by lines on stdin and reads what happens from lines on stdout:
//   in:  "dial <host> <port>"            dial a terminal as if it were heard
//        "queue <table> <json body>"     queue one outbox row and announce it
//        "count <SELECT COUNT(*) ...>"   answers "count <n>"
//        "exec <SQL>"                    runs one statement, answers "exec <0|1>"
//        "pending"                       answers "pending <unacknowledged batches>"
//        "quit"
//   out: "listening <port>", "master <0|1>", "peers <n>", "backsync <json>"
// Arguments: <uuid> <terminal number> <address> <port> <discovery port>

#include <QApplication>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "dbtestsupport.h"

#include "appcore/appcore.h"
#include "appcore/appservices.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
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
    app.setProperty("SHORT_APP_NAME", QStringLiteral("kt"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        std::fputs(qPrintable("log " + text + '\n'), stderr);
    });

    dbtest::DataFolder folder;
    AppCore core(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    AppEnv *env = core.env();
    env->uuid.set(args.at(1));
    TermianlConfig terminal = env->terminalConfig.value();
    terminal.user_id = args.at(2).toInt();
    env->terminalConfig.set(terminal);
    WaiterConfig waiter = env->waiterConfig.value();
    waiter.port = args.at(4).toInt();
    env->waiterConfig.set(waiter);

    WebSocketPeer peer(env, core.services().logicService);
    peer.setListenAddress(QHostAddress(args.at(3)));
    peer.setIntervals(300, 15000, 1000);
    peer.setDiscovery(quint16(args.at(5).toUInt()), QList<WebSocketBeacon::Interface>{});
    // As the core wires the local synchronisation service.
    QObject::connect(&peer, &ILocalSyncDbService::needBackSync, core.services().syncDBService,
                     &BackSyncDBService::insertBackSync);
    QObject::connect(&peer, &ILocalSyncDbService::needBackSync, [](const QJsonObject &rows) {
        say("backsync " + QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    });
    // Commands from waiter devices run as the core runs other terminals' commands.
    QObject::connect(&peer, SIGNAL(runFlow(QString, QJsonObject, QSharedPointer<QPromise<FlowResult>>)), &core,
                     SLOT(runRemoteDispatch(QString, QJsonObject, QSharedPointer<QPromise<FlowResult>>)));
    QObject::connect(&peer, &ILocalSyncDbService::masterChanged,
                     [](bool master) { say(QStringLiteral("master %1").arg(master ? 1 : 0)); });
    QObject::connect(&peer, &ILocalSyncDbService::connectedChanged,
                     [&peer] { say(QStringLiteral("peers %1").arg(peer.peerIds().size())); });
    peer.run();
    if (!peer.isListening())
        return 3;
    say(QStringLiteral("listening %1").arg(peer.port()));

    QSocketNotifier input(0, QSocketNotifier::Read);
    const auto handle = [&](const QString &line) {
        const QString word = line.section(' ', 0, 0);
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
        } else if (word == QLatin1String("count")) {
            QSqlQuery query(QSqlDatabase::database());
            const bool ok = query.exec(line.section(' ', 1)) && query.next();
            say(QStringLiteral("count %1").arg(ok ? query.value(0).toInt() : -1));
        } else if (word == QLatin1String("exec")) {
            QSqlQuery query(QSqlDatabase::database());
            say(QStringLiteral("exec %1").arg(query.exec(line.section(' ', 1)) ? 1 : 0));
        } else if (word == QLatin1String("pending")) {
            say(QStringLiteral("pending %1").arg(peer.pendingRequestIds().size()));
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
    peer.stop();
    return code;
}

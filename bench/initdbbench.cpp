/*
 * Times how a host answers waiter devices that ask for the whole kitchen at once, and prints the
 * results as key and value lines. Host, devices and the measuring timer share one thread, so
 * nothing moves unless the event loop is turned; each wait is therefore a loop around
 * processEvents with a time limit. A device first connects, upgrades to WebSocket and introduces
 * itself, and asks only after the host lists all devices. From then on it just counts the bytes of
 * what arrives, and the run ends when each device has noted the size of its answer.
 */
#include "initdbbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "kitchengenerator.h"
#include "peernodesupport.h"
#include "websocketframe.h"
#include "services/db/messagepresenter.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "services/syncdb/websocket/websockettaskbuilder.h"
#include "shared/appexception.h"

namespace initdbbench {

// Sends database errors to stderr, which leaves stdout to the measured lines.
class QuietPresenter : public IMessagePresenter
{
public:
    void critical(const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "database error: %s: %s\n", qPrintable(title), qPrintable(text));
    }
};

void say(const QString &key, double value)
{
    static QTextStream stream(stdout);
    stream << key << '\t' << QString::number(value, 'f', 3) << '\n';
    stream.flush();
}

double peakMb()
{
    // On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls: the later
    // reading shows growth only where it exceeds the peak reached while the kitchen was generated.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// A device that links, asks and reads what comes as fast as it comes,
// counting the bytes of each text message without keeping them.
class Device
{
public:
    // Needs a host that already listens and runs on the calling thread. Connecting and the HTTP
    // upgrade share one limit of 10 s. True means that the handshake message was queued, not that
    // the host has handled it.
    bool open(quint16 port, const QString &id)
    {
        m_id = id;
        // The host runs on this thread: its event loop turns while waiting.
        QElapsedTimer timer;
        timer.start();
        const auto turnUntil = [&timer](const std::function<bool()> &done) {
            while (!done() && timer.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Asked once more, so that a condition met in the very last turn still counts.
            return done();
        };
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!turnUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }))
            return false;
        m_socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray head;
        turnUntil([&] {
            head += m_socket.readAll();
            return head.contains("\r\n\r\n");
        });
        if (!head.startsWith("HTTP/1.1 101"))
            return false;
        send(compact(QJsonObject{{"type", "handshake"},
                                 {"from", id},
                                 {"role", "client"},
                                 {"terminal_user_id", -1},
                                 {"long_name", "waiter"},
                                 {"terminal_name", id}}));
        // Connected only after the HTTP head has been taken, because read() treats whatever it
        // finds as WebSocket frames.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
        return true;
    }
    void ask(const QStringList &tables)
    {
        send(compact(QJsonObject{{"type", "request"},
                                 {"request_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"from", m_id},
                                 {"cmd", "initDB"},
                                 {"payload", QJsonObject{{"tables", QJsonArray::fromStringList(tables)}}}}));
    }
    // Stays -1 until an answer has been taken whole, which is what the waiting loop tests.
    qint64 answerBytes = -1;

private:
    void send(const QByteArray &payload)
    {
        m_socket.write(websockettest::clientFrame(0x1, payload));
    }
    // Parses frames from a stream that may break anywhere: m_head gathers the header and m_left
    // counts the payload bytes still to drop, and both keep their state from one readyRead to the
    // next.
    void read()
    {
        while (m_socket.bytesAvailable() > 0) {
            if (m_left > 0) {
                // skip() may drop fewer bytes than asked, so the rest waits for the next pass.
                m_left -= m_socket.skip(m_left);
                if (m_left == 0 && m_text)
                    answerBytes = m_size;
                continue;
            }
            if (m_head.size() < 2) {
                m_head += m_socket.read(2 - m_head.size());
                continue;
            }
            // The low seven bits are the length itself up to 125; 126 announces two more length
            // bytes and 127 eight more, giving headers of 4 and 10 bytes. A server's frames carry
            // no mask key, so the payload follows directly.
            qint64 length = quint8(m_head.at(1)) & 0x7f;
            const int header = length == 126 ? 4 : length == 127 ? 10 : 2;
            if (m_head.size() < header) {
                m_head += m_socket.read(header - m_head.size());
                continue;
            }
            if (header == 4) {
                // The length comes high byte first: 0x01 0x00 is 256.
                length = (quint8(m_head.at(2)) << 8) | quint8(m_head.at(3));
            } else if (header == 10) {
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | quint8(m_head.at(2 + i));
            }
            // Only a text frame above 1 MiB (1048576 bytes) is taken for the answer; smaller
            // messages are skipped uncounted. The kitchen must therefore be large enough for its
            // answer to pass that size.
            m_text = (m_head.at(0) & 0x0f) == 0x1 && length > 1024 * 1024;
            m_size = length;
            m_left = length;
            m_head.clear();
            if (m_left == 0 && m_text)
                answerBytes = m_size;
        }
    }

    QTcpSocket m_socket;
    QString m_id;
    QByteArray m_head;
    qint64 m_left = 0;
    qint64 m_size = 0;
    bool m_text = false;
};

} // namespace initdbbench

// Needs at least one device, as the first link's answer size is reported. Returns 1 on an
// application exception, 3 when the peer does not listen, 4 when a device cannot link, 5 when the
// host does not list them all and 6 when an answer is not complete in time.
int runInitDbBench(int orders, int devices)
{
    using namespace initdbbench;
    QTemporaryDir folder;
    // Set before the core is created, so that paths derived from the data home lead into the
    // temporary folder, which outlives the core.
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    try {
        AppCore core(nullptr, std::make_shared<QuietPresenter>());
        AppEnv *env = core.env();
        env->localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));
        // The null slot drops all of the core's connections to this signal, so its reaction to a
        // first sync cannot run during the measurement.
        QObject::disconnect(core.services().syncDBService, &ISyncDBService::firstSyncFinished, &core, nullptr);
        env->uuid.set(QStringLiteral("host"));
        WaiterConfig waiter = env->waiterConfig.value();
        waiter.port = peernode::freePort(QHostAddress::LocalHost);
        env->waiterConfig.set(waiter);
        QCoreApplication::processEvents();

        kitchenbench::KitchenVolume volume;
        volume.orders = orders;
        // 50 orders are all open; of 1000 only 200 are.
        volume.openOrders = std::min(200, orders);
        const kitchenbench::KitchenData data = kitchenbench::generateKitchen(QSqlDatabase::database(), volume);
        say(QStringLiteral("initdb.dishes"), double(data.dishes));

        WebSocketPeer peer(env, core.services().logicService);
        peer.setListenAddress(QHostAddress::LocalHost);
        peer.setDiscovery(peernode::freeUdpPort(), QList<WebSocketBeacon::Interface>{});
        peer.run();
        if (!peer.isListening())
            return 3;

        // Held by pointer because a socket cannot be moved and the readyRead handler keeps the
        // device's address. Declared after the peer, the links are destroyed before it.
        std::vector<std::unique_ptr<Device>> links;
        for (int d = 0; d < devices; ++d) {
            links.push_back(std::make_unique<Device>());
            if (!links.back()->open(peer.port(), QStringLiteral("wt-bench-%1").arg(d)))
                return 4;
        }
        // A link is complete only once the host has handled the handshake; waiting here keeps that
        // work out of the measured time.
        QElapsedTimer wait;
        wait.start();
        while (peer.clientIds().size() < devices && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (peer.clientIds().size() < devices)
            return 5;
        QCoreApplication::processEvents();
        say(QStringLiteral("initdb.peak-before-mb"), peakMb());

        // The host's event loop: the longest gap between two turns of a
        // 5 ms timer from the first request to the last byte taken.
        QElapsedTimer clock;
        double last = 0;
        double longest = 0;
        double built = -1;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Ticks at 5, 10 and 48 ms give a longest gap of 38. The timer's own interval is
            // included, so an idle loop reads about 5, not 0.
            const double now = double(clock.nsecsElapsed()) / 1e6;
            longest = std::max(longest, now - last);
            last = now;
            // Sampled on ticks and for the first device only, so the value can be late by a tick
            // or by a stall; it stays -1 if no tick sees the sending.
            if (built < 0 && peer.isSendingInitDb(QStringLiteral("wt-bench-0")))
                built = now;
        });
        const QStringList tables = WebSocketTaskBuilder(env).initTables();
        const int builds = peer.initDbBuilds();
        // Started before the timer, whose handler reads it; the first gap thus counts from the
        // requests.
        clock.start();
        tick.start();
        for (const auto &device : links)
            device->ask(tables);
        const auto allTaken = [&] {
            for (const auto &device : links) {
                if (device->answerBytes < 0)
                    return false;
            }
            return true;
        };
        // Gives up after ten minutes. The time taken includes the devices' own reading, which
        // happens in these same turns.
        while (!allTaken() && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double taken = double(clock.nsecsElapsed()) / 1e6;
        tick.stop();
        if (!allTaken())
            return 6;
        say(QStringLiteral("initdb.devices"), devices);
        say(QStringLiteral("initdb.answer-mb"), double(links.front()->answerBytes) / 1024.0 / 1024.0);
        // Subtracting the earlier count leaves only the builds made since the requests.
        say(QStringLiteral("initdb.builds"), peer.initDbBuilds() - builds);
        say(QStringLiteral("initdb.built-ms"), built);
        say(QStringLiteral("initdb.taken-ms"), taken);
        say(QStringLiteral("initdb.longest-stall-ms"), longest);
        say(QStringLiteral("initdb.peak-mb"), peakMb());
        peer.stop();
        QCoreApplication::processEvents();
    } catch (const AppException &e) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 1;
    }
    return 0;
}

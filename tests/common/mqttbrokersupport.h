#pragma once

// A real MQTT broker for the tests: Debian's mosquitto on 127.0.0.1 and a
// free port, anonymous clients refused, one user from a mosquitto_passwd
// file in a temporary folder. It is ended by its process id; every wait is
// bounded.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mqtttest {

class Broker
{
public:
    static constexpr const char *program = "/usr/sbin/mosquitto";
    static constexpr const char *passwdTool = "/usr/bin/mosquitto_passwd";

    Broker(QString user = QStringLiteral("kitchen"), QString password = QStringLiteral("s3cret-pw"))
        : m_user(std::move(user))
        , m_password(std::move(password))
    {
    }
    ~Broker() { stop(); }

    // The messages a client may have waiting (5,000 unless set): a test
    // that wants the broker to drop what a slow subscriber cannot take sets
    // it low before start().
    void setMaxQueuedMessages(int messages) { m_maxQueued = messages; }
    // Where the broker writes its log (none unless set before start()).
    void setLogFile(const QString &path) { m_logFile = path; }

    QString user() const { return m_user; }
    QString password() const { return m_password; }
    quint16 port() const { return m_port; }
    bool isRunning() const { return m_pid > 0; }

    // Writes the password file and the configuration and starts the broker
    // on a free port (the same port again after a stop()); true once it
    // accepts connections.
    bool start()
    {
        if (m_pid > 0)
            return true;
        if (!m_dir.isValid() || !writeFiles())
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (m_port == 0 || attempt > 0)
                m_port = freePort();
            if (m_port == 0)
                continue;
            if (!writeConfig())
                return false;
            if (launch())
                return true;
        }
        return false;
    }

    // Ends the broker by its process id (SIGTERM, SIGKILL after 5 s).
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!reap(5000)) {
            ::kill(m_pid, SIGKILL);
            reap(5000);
        }
        m_pid = -1;
    }

private:
    static quint16 freePort()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        return probe.serverPort();
    }

    bool writeFiles()
    {
        const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
        QFile::remove(passwords);
        QProcess tool;
        tool.start(QString::fromLatin1(passwdTool),
                   {QStringLiteral("-c"), QStringLiteral("-b"), passwords, m_user, m_password});
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
            qWarning("mosquitto_passwd failed: %s", tool.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    bool writeConfig()
    {
        // Started as root the broker would switch to its own user and could
        // not read the private folder: it keeps the current user.
        const struct passwd *pw = ::getpwuid(::getuid());
        QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // A flood test publishes more than the 1,000 messages a client may
        // have waiting by default: a subscriber that reads slower (in a
        // sanitizer build) would lose the rest.
        const QString log = m_logFile.isEmpty() ? QStringLiteral("log_dest none\n")
                                                : QStringLiteral("log_dest file %1\nlog_type all\n").arg(m_logFile);
        const QByteArray text = QStringLiteral("listener %1 127.0.0.1\n"
                                               "allow_anonymous false\n"
                                               "password_file %2\n"
                                               "persistence false\n"
                                               "max_queued_messages %4\n"
                                               "%5"
                                               "user %3\n")
                                    .arg(m_port)
                                    .arg(m_dir.filePath(QStringLiteral("passwords")))
                                    .arg(QString::fromLocal8Bit(pw ? pw->pw_name : "nobody"))
                                    .arg(m_maxQueued)
                                    .arg(log)
                                    .toLocal8Bit();
        return config.write(text) == text.size();
    }

    bool launch()
    {
        const QByteArray conf = m_dir.filePath(QStringLiteral("mosquitto.conf")).toLocal8Bit();
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            // The broker ends with the test, however the test ends, and
            // keeps none of its files: a test killed midway must not leave a
            // broker holding its port or a lock the test ran under.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The broker's own messages stay out of the test output.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::close_range(3, ~0U, 0);
            ::execl(program, program, "-c", conf.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        m_pid = pid;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // It ended at once (the port was taken meanwhile).
                m_pid = -1;
                return false;
            }
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200)) {
                socket.disconnectFromHost();
                return true;
            }
            QThread::msleep(20);
        }
        stop();
        return false;
    }

    bool reap(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid || r < 0)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    QTemporaryDir m_dir;
    QString m_user;
    QString m_password;
    int m_maxQueued = 5000;
    QString m_logFile;
    quint16 m_port = 0;
    pid_t m_pid = -1;
};

// What links a test terminal (peernode_helper) over MQTT with the broker
// reached at host:port (the broker itself, or a relay before it), with its
// heartbeat interval and stall time.
inline QProcessEnvironment peerNodeEnvironment(const Broker &broker, const QString &host, quint16 port,
                                               int heartbeatMs, int stallMs)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("NV_PEER_NODE_MQTT"),
                       QStringLiteral("%1:%2:%3:%4").arg(port).arg(broker.user(), broker.password(), host));
    environment.insert(QStringLiteral("NV_PEER_NODE_HEARTBEAT"), QString::number(heartbeatMs));
    environment.insert(QStringLiteral("NV_PEER_NODE_STALL"), QString::number(stallMs));
    return environment;
}

// A link between a client and the broker that can stop passing what the
// broker sends: while dropping, the broker's PUBLISH packets to the client
// are taken out (and go unacknowledged), every other packet (CONNACK,
// SUBACK, PUBACK, PINGRESP) still passes, and the client's own packets all
// reach the broker. The link stays up. Lives on the test's thread.
class Tap : public QObject
{
public:
    explicit Tap(quint16 brokerPort)
        : m_brokerPort(brokerPort)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                relay(client);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    void setDropping(bool dropping) { m_dropping = dropping; }
    // PUBLISH packets taken out so far, and the links made through the tap.
    int dropped() const { return m_dropped; }
    int connections() const { return m_connections; }

private:
    void relay(QTcpSocket *client)
    {
        ++m_connections;
        auto *broker = new QTcpSocket(client);
        auto *pending = new QByteArray;
        QObject::connect(client, &QObject::destroyed, [pending] { delete pending; });
        QObject::connect(client, &QTcpSocket::readyRead, client, [client, broker] { broker->write(client->readAll()); });
        QObject::connect(broker, &QTcpSocket::readyRead, client, [this, client, broker, pending] {
            pending->append(broker->readAll());
            // Whole packets only: a fixed header, the remaining length, the body.
            for (;;) {
                if (pending->size() < 2)
                    return;
                qsizetype length = 0;
                int shift = 0;
                qsizetype at = 1;
                bool whole = false;
                while (at < pending->size() && at < 5) {
                    const quint8 byte = quint8(pending->at(at++));
                    length |= qsizetype(byte & 0x7f) << shift;
                    shift += 7;
                    if (!(byte & 0x80)) {
                        whole = true;
                        break;
                    }
                }
                if (!whole || pending->size() < at + length)
                    return;
                const bool publish = (quint8(pending->at(0)) >> 4) == 3;
                if (publish && m_dropping)
                    ++m_dropped;
                else
                    client->write(pending->constData(), at + length);
                pending->remove(0, at + length);
            }
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, [client, broker] {
            broker->disconnectFromHost();
            client->deleteLater();
        });
        QObject::connect(broker, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        broker->connectToHost(QHostAddress::LocalHost, m_brokerPort);
    }

    QTcpServer m_server;
    quint16 m_brokerPort;
    bool m_dropping = false;
    int m_dropped = 0;
    int m_connections = 0;
};

} // namespace mqtttest

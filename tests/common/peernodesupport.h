#pragma once

// Drives the test terminal program (peernode_helper): one terminal of a test
// point in a process of its own, with its own data folder, listening on a
// loopback address. Commands go in as lines on its stdin; it answers with
// lines on its stdout.

#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace peernode {

inline quint16 freePort(const QHostAddress &address)
{
    QTcpServer probe;
    probe.listen(address, 0);
    return probe.serverPort();
}

inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

class Node
{
public:
    static constexpr int wait = 20000;

    ~Node() { quit(); }

    // Variables added to the program's environment from the next start()
    // on (NV_PEER_NODE_MQTT, NV_PEER_NODE_INTERVALS).
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }

    // Starts the program as terminal `uuid` with election number `number`,
    // listening on `address` (on the data folder `folder` when given, so
    // that it can be started again on its database); true once it listens.
    bool start(const QString &program, const QString &uuid, int number, const QString &address,
               const QString &folder = QString())
    {
        m_program = program;
        m_uuid = uuid;
        m_number = number;
        m_address = address;
        m_folder = folder;
        return launch(freePort(QHostAddress(address)));
    }

    // Starts the program again as the terminal it was last started as,
    // listening where it listened (a terminal started again after a crash);
    // true once it listens.
    bool restart() { return launch(m_port); }

    void quit()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->write("quit\n");
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    // Ends the program at once (SIGKILL), as a crash would.
    void kill()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->kill();
        m_process->waitForFinished(wait);
    }

    // The program's process id (0 when it does not run), for signals.
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    QString uuid() const { return m_uuid; }
    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    const QStringList &lines() const { return m_lines; }

    void send(const QString &line) { m_process->write((line + '\n').toUtf8()); }

    // Has the terminal dial another as if it had heard it.
    void dial(const Node &other) { send(QStringLiteral("dial %1 %2").arg(other.address()).arg(other.port())); }

    // How many lines starting with `prefix` the terminal has said since it
    // was started (ask() does not forget them).
    int heard(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : m_heard)
            n += line.startsWith(prefix);
        return n;
    }
    // Those lines.
    QStringList heardLines(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : m_heard) {
            if (line.startsWith(prefix))
                lines << line;
        }
        return lines;
    }

    bool said(const QString &line)
    {
        return QTest::qWaitFor([&] { return m_lines.contains(line); }, wait);
    }

    // Sends a command and waits for the answer line starting with `word`.
    QString ask(const QString &command, const QString &word)
    {
        m_lines.clear();
        send(command);
        QString answer;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString &line : std::as_const(m_lines)) {
                    if (line.startsWith(word + ' '))
                        answer = line.mid(word.size() + 1);
                }
                return !answer.isEmpty();
            },
            wait);
        return answer;
    }

    int count(const QString &sql)
    {
        const QString answer = ask("count " + sql, QStringLiteral("count"));
        return answer.isEmpty() ? -2 : answer.toInt();
    }

    bool exec(const QString &sql) { return ask("exec " + sql, QStringLiteral("exec")) == QLatin1String("ok"); }

private:
    bool launch(quint16 port)
    {
        m_lines.clear();
        m_heard.clear();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->setStandardErrorFile(QProcess::nullDevice());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(m_environment);
        m_process->setProcessEnvironment(environment);
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] {
            while (m_process->canReadLine()) {
                m_lines << QString::fromUtf8(m_process->readLine()).trimmed();
                m_heard << m_lines.last();
            }
        });
        QStringList arguments{m_uuid, QString::number(m_number), m_address, QString::number(port),
                              QString::number(freeUdpPort())};
        if (!m_folder.isEmpty())
            arguments << m_folder;
        m_process->start(m_program, arguments);
        if (!said(QStringLiteral("listening %1").arg(port)))
            return false;
        m_port = port;
        return true;
    }

    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_environment;
    QString m_program;
    QString m_uuid;
    int m_number = 0;
    QString m_address;
    QString m_folder;
    quint16 m_port = 0;
    QStringList m_lines;
    QStringList m_heard;
};

} // namespace peernode

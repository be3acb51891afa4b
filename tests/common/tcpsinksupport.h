#pragma once

// Stand-ins for network printers, on 127.0.0.1 only.
//
//   printtest::TcpSink sink;           // listens on a free port
//   sink.dropAfter = 2000;              // each connection closes after 2000 bytes
//   ... sink.connections()[0]           // the bytes one connection sent
//
// RawSink: a printer on a plain socket for what the Qt one cannot do: read
// N bytes and close (a reset when bytes are left unread), never read with a
// small receive buffer, read everything and keep its side open after the
// sender has ended its side, read slowly (a set number of bytes a second,
// with a small receive buffer: the window opens in bursts), or read
// everything and reset (SO_LINGER 0) right after the cut or once the sender
// has ended its side. It listens on 127.0.0.1 and a free port unless given
// an address and a port of its own.
//
// StalledPort: a listener whose accept queue is full, so that a connection
// to it never opens (the printer that does not answer). closedPort(): a port
// nobody listens on (the connection is refused).

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printtest {

class TcpSink
{
public:
    TcpSink()
    {
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const int index = int(m_bytes.size());
                m_bytes.append(QByteArray());
                m_open.append(true);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] { read(socket, index); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, index] {
                    read(socket, index);
                    m_open[index] = false;
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // Each connection is cut (reset) once it has sent this many bytes; -1
    // never.
    qsizetype dropAfter = -1;

    // The bytes of each connection, in the order they were accepted.
    QList<QByteArray> connections() const { return m_bytes; }
    int count() const { return int(m_bytes.size()); }
    int closedCount() const
    {
        int closed = 0;
        for (bool open : m_open)
            closed += open ? 0 : 1;
        return closed;
    }

    // Spins the event loop until `n` connections have been accepted and
    // closed.
    bool waitForClosed(int n, int timeoutMs = 10000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (closedCount() < n && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return closedCount() >= n;
    }

private:
    void read(QTcpSocket *socket, int index)
    {
        if (!m_open[index])
            return;
        QByteArray chunk = socket->readAll();
        if (dropAfter >= 0 && m_bytes[index].size() + chunk.size() >= dropAfter) {
            chunk.truncate(dropAfter - m_bytes[index].size());
            m_bytes[index].append(chunk);
            m_open[index] = false;
            // The close is a reset, as a printer that fails: whatever the
            // sender has still to send is refused.
            const linger reset{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_bytes[index].append(chunk);
    }

    QTcpServer m_server;
    QList<QByteArray> m_bytes;
    QList<bool> m_open;
};

class RawSink
{
public:
    enum Mode {
        // Reads everything and closes once the sender has ended its side.
        ReadAll,
        // Reads `closeAfter` bytes, then closes: a reset when more had come.
        ReadThenClose,
        // Takes the connection and never reads (nor closes).
        NeverRead,
        // Reads everything and keeps its side open, also after the sender's
        // end.
        ReadAllKeepOpen,
        // Reads `bytesPerSecond` bytes a second (catching up after a late
        // turn of the event loop) and closes once the sender has ended.
        SlowRead,
        // Reads everything and resets the connection as soon as what it
        // read ends with `resetAfter` (the cut).
        ReadAllResetAfterCut,
        // Reads everything and resets the connection once the sender has
        // ended its side.
        ReadAllResetAtEnd,
    };

    // `receiveBuffer` > 0 sets the sockets' receive buffer (the system
    // keeps a minimum of a few KB). `host` and `port` (0: a free one) are
    // where it listens.
    explicit RawSink(int receiveBuffer = 0, const char *host = "127.0.0.1", quint16 port = 0)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (receiveBuffer > 0)
            ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &address.sin_addr);
        address.sin_port = htons(port);
        m_listening = ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
                      && ::listen(m_listener, 16) == 0;
        socklen_t length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_accept = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
        QObject::connect(m_accept.get(), &QSocketNotifier::activated, m_accept.get(), [this] { accept(); });
    }
    ~RawSink()
    {
        m_accept.reset();
        for (auto &connection : m_connections) {
            connection->notifier.reset();
            connection->ticker.reset();
            if (connection->fd >= 0)
                ::close(connection->fd);
        }
        ::close(m_listener);
    }
    RawSink(const RawSink &) = delete;
    RawSink &operator=(const RawSink &) = delete;

    quint16 port() const { return m_port; }
    bool isListening() const { return m_listening; }
    // The mode of the connections accepted from now on.
    Mode mode = ReadAll;
    qsizetype closeAfter = 100;
    int bytesPerSecond = 200;
    QByteArray resetAfter = QByteArray::fromHex("0a0a1b69");

    int count() const { return int(m_connections.size()); }
    // The bytes read from each connection, in the order they were accepted.
    QList<QByteArray> connections() const
    {
        QList<QByteArray> all;
        for (const auto &connection : m_connections)
            all << connection->bytes;
        return all;
    }
    // Connections whose sender has ended its side (seen by the reading
    // modes only).
    int endedCount() const
    {
        int n = 0;
        for (const auto &connection : m_connections)
            n += connection->ended ? 1 : 0;
        return n;
    }
    // Connections this side reset.
    int resetCount() const
    {
        int n = 0;
        for (const auto &connection : m_connections)
            n += connection->reset ? 1 : 0;
        return n;
    }
    // Connections closed by this side.
    int closedCount() const
    {
        int n = 0;
        for (const auto &connection : m_connections)
            n += connection->fd < 0 ? 1 : 0;
        return n;
    }
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return condition();
    }

private:
    struct Connection
    {
        int fd = -1;
        Mode mode = ReadAll;
        QByteArray bytes;
        bool ended = false;
        bool reset = false;
        std::unique_ptr<QSocketNotifier> notifier;
        // SlowRead: the reading turns and the time since the connection.
        std::unique_ptr<QTimer> ticker;
        QElapsedTimer since;
    };

    void accept()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->mode = mode;
            Connection *c = connection.get();
            m_connections.push_back(std::move(connection));
            if (c->mode == NeverRead)
                continue;
            if (c->mode == SlowRead) {
                c->since.start();
                c->ticker = std::make_unique<QTimer>();
                QObject::connect(c->ticker.get(), &QTimer::timeout, c->ticker.get(), [this, c] { read(c); });
                c->ticker->start(50);
                continue;
            }
            c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(), [this, c] { read(c); });
        }
    }

    void read(Connection *c)
    {
        if (c->fd < 0 || c->ended)
            return;
        for (;;) {
            char buffer[4096];
            qsizetype want = qsizetype(sizeof buffer);
            if (c->mode == ReadThenClose)
                want = qMin(want, closeAfter - c->bytes.size());
            if (c->mode == SlowRead) {
                // What the reading speed allows by now.
                want = qMin(want, c->since.elapsed() * bytesPerSecond / 1000 - c->bytes.size());
                if (want <= 0)
                    return;
            }
            if (want <= 0)
                break;
            const ssize_t n = ::recv(c->fd, buffer, size_t(want), 0);
            if (n > 0) {
                c->bytes.append(buffer, qsizetype(n));
                if (c->mode == ReadAllResetAfterCut && c->bytes.endsWith(resetAfter)) {
                    resetConnection(c);
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // The sender's end (or an error).
            c->ended = true;
            if (c->notifier)
                c->notifier->setEnabled(false);
            if (c->mode == ReadAllResetAtEnd)
                resetConnection(c);
            else if (c->mode != ReadAllKeepOpen)
                closeConnection(c);
            return;
        }
        // ReadThenClose has read its bytes: the rest stays unread.
        closeConnection(c);
    }

    void closeConnection(Connection *c)
    {
        if (c->notifier)
            c->notifier->setEnabled(false);
        if (c->ticker)
            c->ticker->stop();
        ::close(c->fd);
        c->fd = -1;
    }

    // SO_LINGER 0: the close is a reset, whatever was read.
    void resetConnection(Connection *c)
    {
        const linger reset{1, 0};
        ::setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        c->reset = true;
        closeConnection(c);
    }

    int m_listener = -1;
    bool m_listening = false;
    quint16 m_port = 0;
    std::unique_ptr<QSocketNotifier> m_accept;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// A port on 127.0.0.1 whose listener never takes a connection: its queue
// is full, so a new connection is never opened (it times out).
class StalledPort
{
public:
    StalledPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(m_listener, 0);
        socklen_t length = sizeof(address);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // One connection fills the queue of a backlog of 0.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    }
    ~StalledPort()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    StalledPort(const StalledPort &) = delete;
    StalledPort &operator=(const StalledPort &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// A port on 127.0.0.1 that nobody listens on: connections are refused.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace printtest

#pragma once

// Stand-ins for network printers, on 127.0.0.1 only.
//
//   printtest::TcpSink sink;           // listens on a free port
//   sink.dropAfter = 2000;              // each connection closes after 2000 bytes
//   ... sink.connections()[0]           // the bytes one connection sent
//
// StalledPort: a listener whose accept queue is full, so that a connection
// to it never opens (the printer that does not answer). closedPort(): a port
// nobody listens on (the connection is refused).

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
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
            // Unread bytes make the close a reset, as a printer that fails.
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

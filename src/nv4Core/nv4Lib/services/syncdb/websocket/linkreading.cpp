#include "linkreading.h"

#include <QWebSocketServer>

LinkReading::LinkReading(QWebSocket *socket, const QWebSocketServer *server)
    : m_socket(socket)
{
    if (!socket)
        return;
    if (server) {
        // The accepted TCP socket with this link's two ends.
        const QList<QTcpSocket *> accepted = server->findChildren<QTcpSocket *>();
        for (QTcpSocket *tcp : accepted) {
            if (tcp->localPort() == socket->localPort() && tcp->peerPort() == socket->peerPort()
                && tcp->peerAddress() == socket->peerAddress()) {
                m_tcp = tcp;
                break;
            }
        }
    } else {
        m_tcp = socket->findChild<QTcpSocket *>();
    }
    if (m_tcp)
        m_tcp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kernelBufferSize);
    const QList<QTimer *> timers = socket->findChildren<QTimer *>();
    for (QTimer *timer : timers)
        m_timers << timer;
}

LinkReading::~LinkReading()
{
    release();
}

void LinkReading::block(bool blocked)
{
    for (const QPointer<QTimer> &timer : std::as_const(m_timers)) {
        if (timer)
            timer->blockSignals(blocked);
    }
    if (m_tcp)
        m_tcp->blockSignals(blocked);
}

void LinkReading::pause()
{
    if (m_paused || !m_tcp)
        return;
    m_paused = true;
    m_pausedSinceReadOn = true;
    block(true);
    // The socket stops reading once it holds this much; the kernel then
    // closes the sender's window.
    m_tcp->setReadBufferSize(qMax(m_tcp->bytesAvailable(), pausedBufferSize));
}

void LinkReading::release()
{
    if (!m_paused)
        return;
    m_paused = false;
    block(false);
}

void LinkReading::resume()
{
    release();
    readOn();
}

void LinkReading::readOn()
{
    const QPointer<QTcpSocket> tcp = m_tcp;
    if (m_paused || !m_pausedSinceReadOn || !tcp)
        return;
    m_pausedSinceReadOn = false;
    // What waits in the buffer: no new data comes to say so.
    if (tcp->bytesAvailable() > 0)
        Q_EMIT tcp->readyRead();
    // A message read just now may have paused the link again, or closed it.
    if (m_paused || !tcp || !m_socket)
        return;
    if (tcp->state() != QAbstractSocket::ConnectedState) {
        // Lost while its signals were blocked.
        Q_EMIT tcp->stateChanged(tcp->state());
        return;
    }
    // No bound (a frame is read only when all of it is in): this turns the
    // reading that a full buffer stopped on again.
    tcp->setReadBufferSize(0);
}

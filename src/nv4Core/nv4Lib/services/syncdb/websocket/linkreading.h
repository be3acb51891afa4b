#pragma once

#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

class QWebSocketServer;

// Pauses and resumes the reading of one WebSocket link with TCP's own flow
// control: while paused, the link's frames are not read, its TCP socket
// buffers at most pausedBufferSize bytes more than it held, and the kernel's
// window then stops the sender. Nothing is lost; the frames are read once
// reading goes on.
//
// The bound is set only while paused: QWebSocket (Qt 6.4) reads a frame only
// once all of it is in the socket's buffer, so a buffer smaller than a frame
// would stall the link for good. What one read takes from the kernel is
// bounded instead (the socket's receive buffer, kernelBufferSize): the
// messages that the read in progress still delivers once the link has
// paused are no more than that, and the one frame it completes.
//
// QWebSocket (Qt 6.4) has no pause of its own. It reads its TCP socket
// whenever the socket says readyRead, so a paused link blocks that socket's
// signals, and also those of the timer with which QWebSocket closes a link
// whose frame stays incomplete for five seconds (the frame it reads waits
// for us, not for the sender). While its signals are blocked a lost TCP
// link is not seen by the QWebSocket: resume() reports it, and release()
// unblocks without reading (before the link is closed or destroyed, so that
// closing is reported as usual). The TCP socket of a link accepted by a
// QWebSocketServer is the server's child; a link dialled here owns it.
// Without a TCP socket found, canPause() is false and nothing is paused.
//
// Used on the link's thread.
class LinkReading
{
public:
    // What a paused link's TCP socket may still take in.
    static constexpr qint64 pausedBufferSize = 64 * 1024;
    // The kernel's receive buffer of a link.
    static constexpr int kernelBufferSize = 256 * 1024;

    // `server`: the server that accepted the link; null for a link dialled
    // here.
    LinkReading(QWebSocket *socket, const QWebSocketServer *server);
    ~LinkReading();

    LinkReading(const LinkReading &) = delete;
    LinkReading &operator=(const LinkReading &) = delete;

    bool canPause() const { return !m_tcp.isNull(); }
    // The link's TCP socket (null when not found).
    QTcpSocket *tcpSocket() const { return m_tcp; }
    bool isPaused() const { return m_paused; }

    void pause();
    // release() and readOn().
    void resume();
    // Ends the pause without reading: for a link about to be closed or
    // destroyed, or whose held messages go first.
    void release();
    // Reads what waits in the socket (its messages are delivered before
    // this returns, unless one of them pauses again), then lets the socket
    // read on; a link lost meanwhile is reported as disconnected. Nothing
    // while paused.
    void readOn();

private:
    void block(bool blocked);

    QPointer<QWebSocket> m_socket;
    QPointer<QTcpSocket> m_tcp;
    QList<QPointer<QTimer>> m_timers;
    bool m_paused = false;
    // Paused since the last readOn(): its signals may have been missed.
    bool m_pausedSinceReadOn = false;
};

#pragma once

#include <QtGlobal>

// Whether a registered link, terminal or device, is still alive, told once
// a ping cycle. A link is alive while its peer answers the pings, or takes
// what it is sent, or sends. A peer slow to take (a handheld on a weak
// Wi-Fi link draining a large download, or one whose database applying has
// it stop reading a while) has its pong wait behind megabytes unsent, in
// the socket and in the kernel's buffers; a terminal taking a large set
// from another has the pong of its own ping wait behind that set. So the
// bytes the peer has taken since the last cycle of what the link held
// unsent then count as a pong would (the bytes the peer's end acknowledged
// where the system tells them, else the bytes written to the socket), and
// so do bytes received from it. What the peer takes when the link held
// nothing unsent at the last cycle does not count: it may be no more than
// that cycle's ping, taken by the kernel of a peer gone silent.
//
// A link that has neither answered, nor taken, nor sent anything for three
// cycles is dead: closed 30-45 s after it fell silent, at the default
// cycle.
//
// Used on the link's thread.
class LinkLiveness
{
public:
    // Cycles without a sign of life after which the link is closed.
    static constexpr int maxSilentCycles = 3;

    // The peer answered a ping.
    void ponged() { m_heard = true; }
    // Bytes were read from the link.
    void received() { m_heard = true; }
    // Bytes were written from the link's socket to the system.
    void written(qint64 bytes) { m_written += bytes; }
    // Counts the cycles from here, as if the peer had answered (a device
    // that has been written its "initDB" answer whole).
    void restart() { m_silent = 0; }

    // A ping cycle: `unsent`, the bytes the link's socket holds not written
    // yet; `descriptor`, its TCP socket's (-1 when unknown). False once the
    // link is dead (then it is closed, no ping is sent).
    bool cycle(qint64 unsent, qintptr descriptor);

    // What a link holds that its peer has not taken yet: `unsent`, its
    // socket's bytes not written, and what the system holds of the TCP
    // socket `descriptor` (-1 when unknown), unsent or unacknowledged.
    static qint64 held(qint64 unsent, qintptr descriptor);

private:
    int m_silent = 0;
    bool m_heard = false;
    qint64 m_written = 0;
    // At the last cycle: what the link held unsent (in the socket and the
    // system), and the bytes its peer had acknowledged in all (-1: not
    // known).
    qint64 m_unsentAtCycle = 0;
    qint64 m_takenAtCycle = -1;
};

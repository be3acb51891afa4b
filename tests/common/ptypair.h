#pragma once

// A pseudo-terminal pair for the tests of serial-port code: the code under
// test opens the slave by its path (as it would a serial device), the test
// plays the far end on the master. Both ends are closed by the destructor.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace ptytest {

class PtyPair
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        // Raw on both ends: bytes pass unchanged, nothing is echoed.
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        m_path = QString::fromLocal8Bit(name);
        // The code under test opens the slave itself; this process keeps its
        // own descriptor so that the master never sees a hang-up.
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    // The slave's path, e.g. /dev/pts/7.
    QString slavePath() const { return m_path; }

    // The far end sends bytes.
    bool send(const QByteArray &bytes) const
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What reached the far end within timeoutMs (all that is there then).
    QByteArray receive(int timeoutMs) const
    {
        QByteArray out;
        pollfd p{m_master, POLLIN, 0};
        while (::poll(&p, 1, out.isEmpty() ? timeoutMs : 20) > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }
    // The far end goes away: the slave then reads end of file or an error.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    // The line speed the terminal is set to now (Bxxx of termios).
    speed_t speed() const
    {
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        return ::cfgetospeed(&tio);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace ptytest

/*
 * Opens a raw pseudo-terminal and moves bytes through its master end, while the code under test
 * uses the slave by its path. Both ends stay open until closed explicitly or by the destructor.
 * The waits are bounded by the caller's time-out.
 */
#include "ptypair.h"

#include "fdwait.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kkttest {

PtyPair::PtyPair()
{
    termios raw{};
    cfmakeraw(&raw);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Without close-on-exec a child program would inherit the master, and closeMaster() would no
    // longer hang up the line.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = name;
}

PtyPair::~PtyPair()
{
    closeMaster();
    closeSlave();
}

bool PtyPair::writeMaster(const std::vector<std::uint8_t> &bytes)
{
    return writeFully(m_master, bytes);
}

std::vector<std::uint8_t> PtyPair::readMaster(std::size_t count, int timeoutMs)
{
    return readWithin(m_master, count, timeoutMs);
}

bool PtyPair::waitSlaveInput(int count, int timeoutMs)
{
    bool failed = false;
    const bool done = waitUntil(
        [&] {
            int waiting = 0;
            // A closed slave or a failed ioctl ends the wait early, and the result is then false.
            failed = m_slave < 0 || ::ioctl(m_slave, FIONREAD, &waiting) != 0;
            return failed || waiting >= count;
        },
        timeoutMs);
    return done && !failed;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void PtyPair::closeSlave()
{
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

} // namespace kkttest

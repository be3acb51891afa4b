#include "linkliveness.h"

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#endif

namespace {

struct SystemSide
{
    // Bytes the peer has acknowledged in all (-1: not known).
    qint64 taken = -1;
    // Bytes the system holds for the peer, unsent or unacknowledged.
    qint64 held = 0;
};

SystemSide systemSide(qintptr descriptor)
{
    SystemSide side;
#ifdef Q_OS_LINUX
    if (descriptor < 0)
        return side;
    const int fd = int(descriptor);
    tcp_info info{};
    socklen_t size = sizeof(info);
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
        && size >= socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)))
        side.taken = qint64(info.tcpi_bytes_acked);
    int held = 0;
    if (ioctl(fd, SIOCOUTQ, &held) == 0 && held > 0)
        side.held = held;
#else
    Q_UNUSED(descriptor);
#endif
    return side;
}

} // namespace

bool LinkLiveness::cycle(qint64 unsent, qintptr descriptor)
{
    const SystemSide side = systemSide(descriptor);
    // Bytes written to the system are taken by the peer only once it has
    // acknowledged them, where that is known.
    const bool took = m_unsentAtCycle > 0
                      && (side.taken >= 0 && m_takenAtCycle >= 0 ? side.taken > m_takenAtCycle : m_written > 0);
    if (m_heard || took)
        m_silent = 0;
    m_heard = false;
    m_written = 0;
    m_unsentAtCycle = qMax<qint64>(0, unsent) + side.held;
    m_takenAtCycle = side.taken;
    ++m_silent;
    return m_silent < maxSilentCycles;
}

qint64 LinkLiveness::held(qint64 unsent, qintptr descriptor)
{
    return qMax<qint64>(0, unsent) + systemSide(descriptor).held;
}

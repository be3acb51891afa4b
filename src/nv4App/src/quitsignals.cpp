#include "quitsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int quitSignalNumbers[] = {SIGTERM, SIGINT};

// The write end of the pipe of the object now installed; -1 without one.
std::atomic<int> quitSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onQuitSignal(int number)
{
    const int saved = errno;
    const int fd = quitSignalPipe.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe already holds a quit: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(qintptr(m_pipe[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    int expected = -1;
    if (!quitSignalPipe.compare_exchange_strong(expected, m_pipe[1]))
        return;
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (int number : quitSignalNumbers)
        m_installed = ::sigaction(number, &action, nullptr) == 0 && m_installed;
}

QuitSignals::~QuitSignals()
{
    int mine = m_pipe[1];
    if (mine >= 0 && quitSignalPipe.compare_exchange_strong(mine, -1)) {
        for (int number : quitSignalNumbers)
            std::signal(number, SIG_DFL);
    }
    delete m_notifier;
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

QString QuitSignals::name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QString::number(signalNumber);
    }
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        Q_EMIT received(int(byte));
}

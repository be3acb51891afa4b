#pragma once

// Window tests run the program's window on a virtual X display of their
// own: Xvfb chooses a free display itself (-displayfd) and reports it, so
// tests running side by side never meet. Start it in main() before the
// application object; it ends with the test program (also when that dies).
//
//   windowtest::VirtualDisplay display;
//   if (!display.start()) return 1;
//   QApplication app(argc, argv);   // on the xcb platform of that display

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace windowtest {

class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay() { stop(); }

    // Starts Xvfb at the window's design size and 96 dpi and points DISPLAY
    // and QT_QPA_PLATFORM at it; false (with a message on stderr) when it
    // does not report a display within 20 s.
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return fail("pipe");
        const pid_t pid = ::fork();
        if (pid < 0)
            return fail("fork");
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            char fd[16];
            std::snprintf(fd, sizeof fd, "%d", fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1280x776x24", "-dpi", "96", "-nolisten",
                     "tcp", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        m_pid = pid;
        ::close(fds[1]);
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && ::poll(&p, 1, 20000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number.append(c);
        }
        ::close(fds[0]);
        if (number.trimmed().isEmpty()) {
            stop();
            return fail("Xvfb reported no display (is the package xvfb installed?)");
        }
        qputenv("DISPLAY", ":" + number.trimmed());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    static bool fail(const char *what)
    {
        std::fprintf(stderr, "virtual display: %s\n", what);
        return false;
    }

    pid_t m_pid = -1;
};

// A loopback port that was free a moment ago, for a program whose command
// line must name the server's port before the server exists.
inline quint16 reserveLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

} // namespace windowtest

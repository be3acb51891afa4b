#include "faultlink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kkttest {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t START = 0x8F;
constexpr std::uint8_t ESCAPE = 0x9F;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t size, bool serial = false)
{
    while (size > 0) {
        const ssize_t n = serial ? ::write(fd, data, size) : ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// One whole frame at the start of `bytes` (after the bytes ahead of its
// start byte): the raw bytes it takes up to its end, and the unstuffed
// content (protocol 1: LEN and data; protocol 2: LEN, number and data).
// Nothing while it is incomplete.
struct Frame
{
    std::size_t end = 0;
    Bytes content;
};

std::optional<Frame> frameAt(const Bytes &bytes, LinkFraming framing)
{
    const std::uint8_t start = framing == LinkFraming::V1 ? STX : START;
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] != start)
        ++at;
    if (at == bytes.size())
        return std::nullopt;
    Frame frame;
    if (framing == LinkFraming::V1) {
        if (at + 1 >= bytes.size())
            return std::nullopt;
        const std::size_t length = bytes[at + 1];
        if (bytes.size() < at + 2 + length + 1)
            return std::nullopt;
        frame.content.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        frame.end = at + 2 + length + 1;
        return frame;
    }
    std::size_t need = 4; // LEN and CRC until LEN is known
    for (std::size_t i = at + 1; i < bytes.size(); ++i) {
        std::uint8_t value = bytes[i];
        if (value == ESCAPE) {
            if (i + 1 >= bytes.size())
                return std::nullopt;
            value = bytes[++i] == 0x81 ? START : ESCAPE;
        }
        frame.content.push_back(value);
        if (frame.content.size() == 2)
            need = 2 + static_cast<std::size_t>(frame.content[0] | (frame.content[1] << 8)) + 2;
        if (frame.content.size() == need) {
            frame.end = i + 1;
            frame.content.resize(need - 2); // without the CRC
            return frame;
        }
    }
    return std::nullopt;
}

// Protocol 2's CRC-16 (polynomial 1021, initial FFFF).
std::uint16_t crc16(const Bytes &bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const auto b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void stuffInto(Bytes &out, std::uint8_t b)
{
    if (b == START || b == ESCAPE) {
        out.push_back(ESCAPE);
        out.push_back(b == START ? 0x81 : 0x83);
    } else {
        out.push_back(b);
    }
}

// A protocol 2 frame of `content` (LEN, number, data) with its number
// changed by `delta`.
Bytes renumbered(Bytes content, int delta)
{
    if (content.size() < 4)
        return {};
    const auto number = static_cast<std::uint16_t>((content[2] | (content[3] << 8)) + delta);
    content[2] = static_cast<std::uint8_t>(number);
    content[3] = static_cast<std::uint8_t>(number >> 8);
    const std::uint16_t crc = crc16(content);
    Bytes frame{START};
    for (const auto b : content)
        stuffInto(frame, b);
    stuffInto(frame, static_cast<std::uint8_t>(crc));
    stuffInto(frame, static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// The command code of a host frame's content; nothing for the
// synchronisation frame.
std::optional<std::uint16_t> commandCode(const Bytes &content, LinkFraming framing)
{
    const std::size_t at = framing == LinkFraming::V1 ? 1 : 4;
    if (content.size() <= at)
        return std::nullopt;
    if (content[at] == 0xFF && content.size() > at + 1)
        return static_cast<std::uint16_t>(0xFF00 | content[at + 1]);
    return content[at];
}

} // namespace

const char *linkFaultName(LinkFault fault)
{
    switch (fault) {
    case LinkFault::Cut:
        return "cut";
    case LinkFault::Delay:
        return "delay";
    case LinkFault::Half:
        return "half";
    case LinkFault::Noise:
        return "noise";
    case LinkFault::Twice:
        return "twice";
    case LinkFault::NoiseBefore:
        return "noise before";
    case LinkFault::Late:
        return "late";
    case LinkFault::Number:
        return "number";
    case LinkFault::CableOut:
        return "cable out";
    case LinkFault::TwiceLater:
        return "copy at the next frame";
    }
    return "";
}

FaultLink::FaultLink(std::uint16_t targetPort, LinkFraming framing, LinkMode mode)
    : m_target(targetPort)
    , m_framing(framing)
    , m_mode(mode)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("fault link: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

FaultLink::FaultLink(const std::string &devicePath, LinkFraming framing)
    : m_target(0)
    , m_framing(framing)
    , m_mode(LinkMode::Serial)
    , m_pty(std::make_unique<PtyPair>())
    , m_devicePath(devicePath)
{
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("fault link: no pipe");
    m_thread = std::thread([this] { run(); });
}

void FaultLink::setPowerOff(std::function<bool()> poweredOff, int ms)
{
    std::lock_guard lock(m_mutex);
    m_poweredOff = std::move(poweredOff);
    m_powerOffMs = ms;
}

FaultLink::~FaultLink()
{
    const std::uint8_t stop = 1;
    (void)!::write(m_wake[1], &stop, 1);
    if (m_thread.joinable())
        m_thread.join();
    closeFd(m_listen);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

void FaultLink::arm(std::uint16_t code, LinkFault fault, int param)
{
    std::lock_guard lock(m_mutex);
    m_armed = true;
    m_code = code;
    m_fault = fault;
    m_param = param;
    m_fired = false;
}

void FaultLink::keepAnswer(std::uint16_t code)
{
    std::lock_guard lock(m_mutex);
    m_keepCode = code;
    m_kept.clear();
}

void FaultLink::replayAt(std::uint16_t code)
{
    std::lock_guard lock(m_mutex);
    m_replayCode = code;
    m_replayed = false;
}

namespace {

// The register's end of a serial line: its pseudo-terminal, raw.
int openDevicePty(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

} // namespace

void FaultLink::run()
{
    const bool serial = m_mode == LinkMode::Serial;
    const bool kept = m_mode == LinkMode::Kept || serial;
    int host = serial ? m_pty->master() : -1;
    int device = serial ? openDevicePty(m_devicePath) : -1;
    Clock::time_point darkUntil{}; // nothing passes either way until then
    std::deque<std::pair<Clock::time_point, Bytes>> delayed; // the register's bytes under latency
    bool powerSeen = false;
    const auto dark = [&] { return Clock::now() < darkUntil; };
    const auto readFd = [&](int fd, std::uint8_t *data, std::size_t size) {
        return serial ? ::read(fd, data, size) : ::recv(fd, data, size, 0);
    };
    Bytes fromHost;   // host bytes not yet parsed into frames
    Bytes answer;     // register bytes held by a fault
    Bytes waiting;    // register bytes for a host not connected (kept link)
    std::optional<LinkFault> active;
    int param = 0;
    Clock::time_point releaseAt{};
    std::optional<Bytes> late; // an answer held until the host's next frame
    bool keeping = false;      // the register's next answer is copied
    Bytes keptSoFar;
    std::uint32_t seed = 0x2545F491;

    const auto forgetFault = [&] {
        answer.clear();
        active.reset();
    };
    // The host's side ends; on a kept link the register's stays.
    const auto closeHost = [&] {
        fromHost.clear();
        if (serial)
            return; // the line stays
        closeFd(host);
        if (!kept) {
            closeFd(device);
            forgetFault();
            late.reset();
        }
    };
    const auto toHostNow = [&](const std::uint8_t *data, std::size_t size) {
        if (size == 0)
            return;
        if (host < 0) {
            if (kept)
                waiting.insert(waiting.end(), data, data + size);
            return;
        }
        if (!writeAll(host, data, size, serial))
            closeHost();
    };
    const auto toHost = [&](const std::uint8_t *data, std::size_t size) {
        if (size == 0)
            return;
        if (const int latency = m_latency; latency > 0) {
            delayed.emplace_back(Clock::now() + std::chrono::milliseconds(latency), Bytes(data, data + size));
            return;
        }
        toHostNow(data, size);
    };
    const auto sendToHost = [&](const Bytes &bytes) { toHost(bytes.data(), bytes.size()); };
    const auto msUntil = [](Clock::time_point at) {
        return static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count()));
    };

    for (;;) {
        pollfd fds[4] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}, {host, POLLIN, 0}, {device, POLLIN, 0}};
        int timeout = -1;
        const auto wakeAt = [&](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
        if (active == LinkFault::Delay)
            wakeAt(msUntil(releaseAt));
        if (!delayed.empty())
            wakeAt(msUntil(delayed.front().first));
        bool watchPower = false;
        {
            std::lock_guard lock(m_mutex);
            watchPower = m_poweredOff && !powerSeen;
        }
        if (watchPower)
            wakeAt(10);
        const int ready = ::poll(fds, 4, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[0].revents)
            break;
        if (watchPower) {
            std::function<bool()> probe;
            int offMs = 0;
            {
                std::lock_guard lock(m_mutex);
                probe = m_poweredOff;
                offMs = m_powerOffMs;
            }
            if (probe && probe()) {
                // The register went off: the line is dark until it is back.
                powerSeen = true;
                darkUntil = Clock::now() + std::chrono::milliseconds(offMs);
                forgetFault();
                late.reset();
                delayed.clear();
            }
        }
        if (active == LinkFault::Delay && Clock::now() >= releaseAt) {
            const Bytes held = std::move(answer);
            forgetFault();
            sendToHost(held);
        }
        while (!delayed.empty() && Clock::now() >= delayed.front().first) {
            const Bytes due = std::move(delayed.front().second);
            delayed.pop_front();
            toHostNow(due.data(), due.size());
        }
        std::uint8_t chunk[4096];
        if (host >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = readFd(host, chunk, sizeof chunk);
            if (n <= 0) {
                closeHost();
                continue;
            }
            m_hostBytes += static_cast<std::size_t>(n);
            if (dark())
                continue; // the cable is out, or the register off
            if (serial && m_speed != 0) {
                termios line{};
                if (::tcgetattr(m_pty->slave(), &line) != 0 || ::cfgetospeed(&line) != m_speed)
                    continue; // at another speed the register hears only noise
            }
            if (device < 0 && serial)
                device = openDevicePty(m_devicePath);
            else if (device < 0)
                device = connectTo(m_target); // the register is back after losing its power
            if (device < 0 || !writeAll(device, chunk, static_cast<std::size_t>(n), serial)) {
                closeFd(device);
                closeHost();
                continue;
            }
            fromHost.insert(fromHost.end(), chunk, chunk + n);
            while (const auto frame = frameAt(fromHost, m_framing)) {
                const auto code = commandCode(frame->content, m_framing);
                fromHost.erase(fromHost.begin(), fromHost.begin() + static_cast<std::ptrdiff_t>(frame->end));
                // A held answer comes now, while the host's next command
                // is on its way to the register.
                if (late) {
                    const Bytes held = std::move(*late);
                    late.reset();
                    toHostNow(held.data(), held.size());
                }
                std::lock_guard lock(m_mutex);
                if (m_replayCode && code && *code == *m_replayCode && !m_kept.empty()) {
                    m_replayCode.reset();
                    m_replayed = true;
                    toHostNow(m_kept.data(), m_kept.size());
                }
                if (m_keepCode && code && *code == *m_keepCode) {
                    m_keepCode.reset();
                    keeping = true;
                    keptSoFar.clear();
                }
                if (m_armed && code && *code == m_code) {
                    m_armed = false;
                    m_fired = true;
                    active = m_fault;
                    param = m_param;
                    answer.clear();
                    releaseAt = Clock::now() + std::chrono::milliseconds(m_param);
                }
            }
            // Handshake bytes between the frames are no command.
            const std::uint8_t start = m_framing == LinkFraming::V1 ? STX : START;
            std::size_t first = 0;
            while (first < fromHost.size() && fromHost[first] != start)
                ++first;
            fromHost.erase(fromHost.begin(), fromHost.begin() + static_cast<std::ptrdiff_t>(first));
            continue;
        }
        if (device >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = readFd(device, chunk, sizeof chunk);
            if (n <= 0) {
                // The register dropped the link (it lost its power).
                closeFd(device);
                forgetFault();
                late.reset();
                if (!kept)
                    closeHost();
                continue;
            }
            if (dark())
                continue;
            if (keeping) {
                keptSoFar.insert(keptSoFar.end(), chunk, chunk + n);
                if (const auto frame = frameAt(keptSoFar, m_framing)) {
                    keeping = false;
                    std::lock_guard lock(m_mutex);
                    m_kept.assign(keptSoFar.begin(), keptSoFar.begin() + static_cast<std::ptrdiff_t>(frame->end));
                }
            }
            if (!active) {
                toHost(chunk, static_cast<std::size_t>(n));
                continue;
            }
            answer.insert(answer.end(), chunk, chunk + n);
            if (*active == LinkFault::Cut) {
                // The register answered, so it ran the command: the host
                // never hears of it.
                forgetFault();
                closeHost();
                continue;
            }
            if (*active == LinkFault::Delay)
                continue;
            const auto frame = frameAt(answer, m_framing);
            if (!frame)
                continue; // the whole answer first
            Bytes out(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(frame->end));
            const Bytes rest(answer.begin() + static_cast<std::ptrdiff_t>(frame->end), answer.end());
            const LinkFault fault = *active;
            forgetFault();
            switch (fault) {
            case LinkFault::Half:
                out.resize(out.size() / 2);
                break;
            case LinkFault::Noise:
                for (auto &b : out) {
                    seed = seed * 1103515245u + 12345u;
                    b = static_cast<std::uint8_t>(seed >> 16);
                }
                break;
            case LinkFault::Twice: {
                const Bytes once = out;
                out.insert(out.end(), once.begin(), once.end());
                break;
            }
            case LinkFault::NoiseBefore:
                // No byte that starts anything in either protocol.
                out.insert(out.begin(), {0x00, 0x55, 0xAA, 0x33});
                break;
            case LinkFault::Late:
                late = out;
                out.clear();
                break;
            case LinkFault::TwiceLater:
                late = out;
                break;
            case LinkFault::CableOut:
                out.resize(out.size() / 2);
                toHostNow(out.data(), out.size());
                out.clear();
                darkUntil = Clock::now() + std::chrono::milliseconds(param);
                delayed.clear();
                continue; // the rest of the answer is lost on the way
            case LinkFault::Number:
                if (m_framing == LinkFraming::V2) {
                    Bytes lead;
                    std::size_t start = 0;
                    while (start < out.size() && out[start] != START)
                        lead.push_back(out[start++]);
                    Bytes changed = renumbered(frame->content, param);
                    lead.insert(lead.end(), changed.begin(), changed.end());
                    out = std::move(lead);
                }
                break;
            default:
                break;
            }
            sendToHost(out);
            sendToHost(rest);
        }
        // Last, so that what the old connection of the host still had to
        // say (its last ACK) reaches the register before it is replaced.
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // A new connection of the host replaces the old one.
                closeHost();
                host = fd;
                const int one = 1;
                ::setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                if (device < 0)
                    device = connectTo(m_target);
                if (device < 0) {
                    closeHost();
                } else if (!waiting.empty()) {
                    const Bytes before = std::move(waiting);
                    waiting.clear();
                    sendToHost(before);
                }
            }
            continue;
        }
    }
    if (!serial)
        closeFd(host);
    closeFd(device);
}

} // namespace kkttest

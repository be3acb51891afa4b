#include "emulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace kktemu {

namespace {

constexpr std::uint8_t ENQ = 0x05;
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t FILLER = 0xFF;
constexpr std::uint8_t START = 0x8F;
constexpr std::uint8_t ESCAPE = 0x9F;

// A write that the peer does not take within this time ends the connection.
constexpr int kWriteTimeoutMs = 5000;

struct Stopping {};  // the emulator is stopping
struct HungUp {};    // the peer closed the link (or the emulator closed it on purpose)
struct PowerLost {}; // the register lost its power: the conversation ends unanswered

void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Raw mode: no echo, no line buffering, no signals, no XON/XOFF, bytes
// passed unchanged.
void makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(errno));
}

} // namespace

// One connection (TCP) or one session of the pty slave.
struct Emulator::Conn
{
    int fd;
    int wake;
    bool isPty;
    Emulator *owner;
    bool oneBytePerWrite = false;
    bool splitAfterEscape = false;

    // Up to `max` bytes; 0 when `timeoutMs` passed (negative: wait until
    // stopped). Throws HungUp when the peer is gone, Stopping on stop.
    std::size_t readSome(std::uint8_t *buf, std::size_t max, int timeoutMs)
    {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            const int r = ::poll(fds, 2, timeoutMs);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                throw HungUp{};
            }
            if (fds[1].revents)
                throw Stopping{};
            if (r == 0)
                return 0;
            const ssize_t n = ::read(fd, buf, max);
            if (n > 0) {
                owner->peerTalked(*this);
                return static_cast<std::size_t>(n);
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // End of stream (TCP) or EIO after the pty slave closed.
            throw HungUp{};
        }
    }

    // Bytes are read in blocks of up to 4 KiB and handed out one by one.
    std::uint8_t inbox[4096];
    std::size_t inboxPos = 0;
    std::size_t inboxEnd = 0;

    std::optional<std::uint8_t> readByte(int timeoutMs)
    {
        if (inboxPos == inboxEnd) {
            inboxPos = 0;
            inboxEnd = readSome(inbox, sizeof inbox, timeoutMs);
            if (inboxEnd == 0)
                return std::nullopt;
        }
        return inbox[inboxPos++];
    }

    // Exactly n bytes, each gap at most `timeoutMs`; nullopt on a time-out.
    std::optional<Bytes> readExact(std::size_t n, int timeoutMs)
    {
        Bytes out;
        out.reserve(n);
        while (out.size() < n) {
            const auto b = readByte(timeoutMs);
            if (!b)
                return std::nullopt;
            out.push_back(*b);
        }
        return out;
    }

    void writeChunk(const std::uint8_t *data, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
            const int r = ::poll(fds, 2, kWriteTimeoutMs);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                throw HungUp{};
            if (fds[1].revents)
                throw Stopping{};
            const ssize_t n = isPty ? ::write(fd, data + done, size - done)
                                    : ::send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                throw HungUp{};
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void pause(int ms)
    {
        pollfd fds[1] = {{wake, POLLIN, 0}};
        if (::poll(fds, 1, ms) > 0)
            throw Stopping{};
    }

    // Writes the bytes, one at a time or in pieces ending after 9F when a
    // fault asks for it; the short pause lets the pieces arrive apart.
    void write(const Bytes &bytes)
    {
        if (bytes.empty())
            return;
        if (oneBytePerWrite) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                writeChunk(&bytes[i], 1);
                pause(2);
            }
            return;
        }
        if (splitAfterEscape) {
            std::size_t from = 0;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] == ESCAPE && i + 1 < bytes.size()) {
                    writeChunk(bytes.data() + from, i + 1 - from);
                    pause(20);
                    from = i + 1;
                }
            }
            writeChunk(bytes.data() + from, bytes.size() - from);
            return;
        }
        writeChunk(bytes.data(), bytes.size());
    }
};

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::NotAck: return "first answer byte not ACK";
    case Fault::BadLrc: return "bad LRC";
    case Fault::LateAck: return "late ACK";
    case Fault::NoAck: return "no ACK";
    case Fault::Filler: return "FF filler";
    case Fault::Noise: return "noise before 8F";
    case Fault::SplitEscape: return "9F split across writes";
    case Fault::OtherNumber: return "another packet number";
    case Fault::BadCrc: return "bad CRC";
    case Fault::ShortLen: return "LEN below 2";
    case Fault::OneBytePerWrite: return "one byte per write";
    case Fault::Silence: return "silence";
    case Fault::WrongEcho: return "wrong code echo";
    case Fault::CloseMidAnswer: return "closing mid-answer";
    case Fault::AckWithoutFrame: return "ACK without STX";
    case Fault::TruncatedFrame: return "truncated frame";
    case Fault::AnswerDelay: return "delay before the answer";
    case Fault::ShortAnswer: return "answer too short";
    }
    return "?";
}

Emulator::Emulator(Options options) : m_options(options), m_packetNumber(options.packetNumber)
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe2 failed");
    try {
        if (m_options.link == Link::Tcp) {
            m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (m_listen < 0)
                throw std::runtime_error("socket failed");
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = 0;
            if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1) != 0)
                throw std::runtime_error(std::string("bind/listen: ") + std::strerror(errno));
            socklen_t len = sizeof addr;
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
            m_port = ntohs(addr.sin_port);
        } else {
            char name[256] = {};
            if (::openpty(&m_master, &m_holdSlave, name, nullptr, nullptr) != 0)
                throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
            fcntl(m_master, F_SETFD, FD_CLOEXEC);
            fcntl(m_holdSlave, F_SETFD, FD_CLOEXEC);
            makeRaw(m_holdSlave);
            setNonBlocking(m_master);
            m_ptyPath = name;
        }
    } catch (...) {
        closeFd(m_listen);
        closeFd(m_master);
        closeFd(m_holdSlave);
        closeFd(m_wake[0]);
        closeFd(m_wake[1]);
        throw;
    }
    m_thread = std::thread([this] { run(); });
}

Emulator::~Emulator()
{
    stop();
    closeFd(m_listen);
    closeFd(m_master);
    closeFd(m_holdSlave);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

void Emulator::stop()
{
    if (!m_stopping.exchange(true)) {
        const std::uint8_t b = 1;
        [[maybe_unused]] const auto r = ::write(m_wake[1], &b, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
}

std::size_t Emulator::commandCount(std::uint16_t code) const
{
    std::size_t n = 0;
    for (const auto &e : log())
        if (e.kind == LogEntry::Kind::Command && e.code == code)
            ++n;
    return n;
}

void Emulator::setFault(Fault fault, int times, int param)
{
    std::lock_guard lock(m_faultMutex);
    m_faults[fault] = FaultState{times, param, std::nullopt};
}

void Emulator::setFaultFor(std::uint16_t code, Fault fault, int times, int param)
{
    std::lock_guard lock(m_faultMutex);
    m_faults[fault] = FaultState{times, param, code};
}

void Emulator::armFaults(const Bytes &request)
{
    if (request.empty())
        return;
    const std::uint16_t code = request[0] == 0xFF && request.size() >= 2
                                   ? static_cast<std::uint16_t>(0xFF00 | request[1])
                                   : request[0];
    std::lock_guard lock(m_faultMutex);
    for (auto &[fault, state] : m_faults) {
        if (state.armedFor && *state.armedFor == code)
            state.armedFor.reset();
    }
}

void Emulator::clearFault(Fault fault)
{
    std::lock_guard lock(m_faultMutex);
    m_faults.erase(fault);
}

void Emulator::clearFaults()
{
    std::lock_guard lock(m_faultMutex);
    m_faults.clear();
}

void Emulator::setPacketNumber(std::uint16_t number)
{
    m_packetNumber = number;
}

void Emulator::powerCut(std::uint16_t code, PowerCut when, bool comesBack)
{
    std::lock_guard lock(m_faultMutex);
    m_powerCut = PendingCut{code, when, comesBack};
    m_poweredOff = false;
}

Bytes Emulator::runOrLosePower(const Bytes &request, bool &plain)
{
    std::optional<PendingCut> cut;
    if (!request.empty()) {
        const std::uint16_t code = request[0] == 0xFF && request.size() >= 2
                                       ? static_cast<std::uint16_t>(0xFF00 | request[1])
                                       : request[0];
        std::lock_guard lock(m_faultMutex);
        if (m_powerCut && m_powerCut->code == code) {
            cut = m_powerCut;
            m_powerCut.reset();
        }
    }
    if (!cut)
        return answerData(request, plain);
    if (!cut->comesBack)
        m_off = true;
    if (cut->when == PowerCut::AfterAnswering) {
        m_loseAfterAnswer = true;
        return answerData(request, plain);
    }
    if (cut->when == PowerCut::AfterRunning)
        answerData(request, plain);
    logEvent(LogEntry::Kind::Fault, request,
             cut->when == PowerCut::AfterRunning ? "power cut after running" : "power cut before running");
    m_poweredOff = true;
    throw PowerLost{};
}

void Emulator::losePowerIfAnswered()
{
    if (!std::exchange(m_loseAfterAnswer, false))
        return;
    logEvent(LogEntry::Kind::Fault, {}, "power cut after answering");
    m_poweredOff = true;
    throw PowerLost{};
}

std::optional<int> Emulator::takeFault(Fault fault, int defaultParam)
{
    std::lock_guard lock(m_faultMutex);
    const auto it = m_faults.find(fault);
    if (it == m_faults.end() || it->second.armedFor)
        return std::nullopt;
    const int param = it->second.param ? it->second.param : defaultParam;
    if (it->second.remaining > 0 && --it->second.remaining == 0)
        m_faults.erase(it);
    LogEntry e;
    e.kind = LogEntry::Kind::Fault;
    e.note = faultName(fault);
    m_device.log(std::move(e));
    return param;
}

bool Emulator::faultOn(Fault fault)
{
    std::lock_guard lock(m_faultMutex);
    const auto it = m_faults.find(fault);
    return it != m_faults.end() && !it->second.armedFor;
}

void Emulator::logEvent(LogEntry::Kind kind, Bytes bytes, std::string note)
{
    LogEntry e;
    e.kind = kind;
    e.bytes = std::move(bytes);
    e.note = std::move(note);
    m_device.log(std::move(e));
}

void Emulator::peerTalked(Conn &c)
{
    // The pty slave is held open by the emulator until the driver has it
    // open and talks, so that EIO afterwards means the driver closed it.
    if (c.isPty && m_holdSlave >= 0) {
        closeFd(m_holdSlave);
        logEvent(LogEntry::Kind::Connected);
    }
}

Bytes Emulator::frameV1(const Bytes &data)
{
    Bytes frame{STX, static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(lrc(data.data(), data.size(), static_cast<std::uint8_t>(data.size())));
    return frame;
}

namespace {

// 8F, then the stuffed body (LEN, number, data) and the stuffed CRC, low byte first.
Bytes wrapV2(const Bytes &body, std::uint16_t crc)
{
    Bytes frame{START};
    stuffInto(frame, body.data(), body.size());
    const std::uint8_t crcBytes[2] = {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
    stuffInto(frame, crcBytes, 2);
    return frame;
}

} // namespace

Bytes Emulator::frameV2(std::uint16_t number, const Bytes &data)
{
    Writer body;
    body.u16(data.size() + 2).u16(number).raw(data);
    return wrapV2(body.bytes, crc16(body.bytes.data(), body.bytes.size()));
}

// Runs a request and applies the faults that change the answer's data.
Bytes Emulator::answerData(const Bytes &request, bool &plain)
{
    Bytes data = m_device.execute(request, m_options.protocol == Protocol::V1 ? 1 : 2, plain);
    armFaults(request);
    const std::size_t codeLength = !data.empty() && data[0] == 0xFF ? 2 : 1;
    if (takeFault(Fault::WrongEcho) && data.size() >= codeLength)
        data[codeLength - 1] = static_cast<std::uint8_t>(data[codeLength - 1] + 1);
    // Too short: only an answer with fields can lose a byte of them.
    if (data.size() > codeLength + 1 && takeFault(Fault::ShortAnswer))
        data.pop_back();
    return data;
}

// Sends `lead` (protocol 1: the ACK part), then the frame, with the faults
// that concern how the bytes go out.
void Emulator::sendAnswer(Conn &c, const Bytes &lead, Bytes frame)
{
    c.oneBytePerWrite = faultOn(Fault::OneBytePerWrite);
    c.splitAfterEscape = m_options.protocol == Protocol::V2 && takeFault(Fault::SplitEscape).has_value();
    if (m_options.protocol == Protocol::V1) {
        if (const auto ms = takeFault(Fault::LateAck, 300))
            c.pause(*ms);
        c.write(lead);
    }
    if (takeFault(Fault::AckWithoutFrame)) {
        // Protocol 1: the ACK went out, no frame follows. Protocol 2: the
        // start byte alone.
        if (m_options.protocol == Protocol::V2)
            c.write(Bytes{START});
        return;
    }
    if (const auto ms = takeFault(Fault::AnswerDelay, 300))
        c.pause(*ms);
    if (const auto cut = takeFault(Fault::TruncatedFrame, 2))
        frame.resize(frame.size() > static_cast<std::size_t>(*cut) ? frame.size() - *cut : 1);
    if (takeFault(Fault::CloseMidAnswer)) {
        frame.resize(frame.size() / 2);
        c.write(frame);
        // A pty is closed by closing its master: the emulator's link ends
        // for good. A TCP connection is closed and the next one accepted.
        if (c.isPty) {
            // Closing the master throws away what the slave has not read
            // yet: let the driver take the half frame first (bounded).
            // The bytes reach the slave's queue a moment after the write, so
            // wait until they were seen there and are gone, or 100 ms passed
            // without seeing them; 2 s at most.
            const int probe = ::open(m_ptyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            bool seen = false;
            for (int i = 0; probe >= 0 && i < 200; ++i) {
                int queued = 0;
                if (::ioctl(probe, FIONREAD, &queued) != 0)
                    break;
                if (queued > 0)
                    seen = true;
                else if (seen || i >= 10)
                    break;
                c.pause(10);
            }
            if (probe >= 0)
                ::close(probe);
            closeFd(m_master);
        }
        throw HungUp{};
    }
    c.write(frame);
}

void Emulator::run()
{
    try {
        if (m_options.link == Link::Tcp) {
            for (;;) {
                pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                const int r = ::poll(fds, 2, -1);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0 || fds[1].revents)
                    return;
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    continue;
                if (m_off) {
                    // No power: the connection goes as it came.
                    ::close(fd);
                    logEvent(LogEntry::Kind::Fault, {}, "powered off: connection dropped");
                    continue;
                }
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                logEvent(LogEntry::Kind::Connected);
                Conn c{fd, m_wake[0], false, this};
                int owned = fd;
                try {
                    serve(c);
                } catch (const HungUp &) {
                    logEvent(LogEntry::Kind::HangUp);
                } catch (const PowerLost &) {
                    logEvent(LogEntry::Kind::HangUp, {}, "power lost");
                } catch (...) {
                    closeFd(owned);
                    throw;
                }
                closeFd(owned);
            }
        } else {
            for (;;) {
                Conn c{m_master, m_wake[0], true, this};
                try {
                    serve(c);
                } catch (const HungUp &) {
                } catch (const PowerLost &) {
                    continue; // the line stays: a fresh conversation on it
                }
                if (m_master < 0) {
                    logEvent(LogEntry::Kind::HangUp, {}, "closed by the emulator");
                    return;
                }
                // Drop the answers the closed session left unread, hold the
                // slave again for the next session, then tell the log. The
                // input is not flushed: the master reads EIO only once it
                // has nothing left to read, so whatever arrives now is the
                // next session's, which may already have opened the slave
                // and sent its first byte.
                tcflush(m_master, TCOFLUSH);
                m_holdSlave = ::open(m_ptyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
                logEvent(LogEntry::Kind::HangUp);
                if (m_holdSlave < 0)
                    return;
            }
        }
    } catch (const Stopping &) {
    }
}

void Emulator::serve(Conn &c)
{
    m_loseAfterAnswer = false;
    if (m_options.protocol == Protocol::V1)
        serveV1(c);
    else
        serveV2(c);
}

void Emulator::serveV1(Conn &c)
{
    const int frameMs = static_cast<int>(m_options.frameTimeout.count());
    bool plain = m_options.startPlain;
    std::optional<Bytes> pending; // answer frame not yet acknowledged by the host
    bool plainAfterAck = false;
    for (;;) {
        const auto first = c.readByte(-1);
        const std::uint8_t b = *first;
        if (faultOn(Fault::Silence)) {
            logEvent(LogEntry::Kind::Noise, Bytes{b}, "silence");
            continue;
        }
        if (plain) {
            // Plain transfer: LEN and the data, no handshake, no LRC.
            if (b == 0) {
                logEvent(LogEntry::Kind::BadFrame, Bytes{b}, "LEN 0");
                continue;
            }
            const auto data = c.readExact(b, frameMs);
            if (!data) {
                logEvent(LogEntry::Kind::FrameTimeout, Bytes{b});
                continue;
            }
            bool ignored = false;
            Bytes answer = runOrLosePower(*data, ignored);
            Bytes frame{static_cast<std::uint8_t>(answer.size())};
            frame.insert(frame.end(), answer.begin(), answer.end());
            sendAnswer(c, {}, frame);
            losePowerIfAnswered();
            continue;
        }
        const bool filler = faultOn(Fault::Filler); // FF also before ENQ answers
        switch (b) {
        case ENQ:
            logEvent(LogEntry::Kind::Enq);
            if (pending) {
                // The host missed the answer: ACK and the same frame again.
                logEvent(LogEntry::Kind::Repeat, *pending);
                Bytes out = filler ? Bytes{FILLER, ACK} : Bytes{ACK};
                out.insert(out.end(), pending->begin(), pending->end());
                c.write(out);
            } else {
                logEvent(LogEntry::Kind::Nak, {}, "idle");
                c.write(filler ? Bytes{FILLER, NAK} : Bytes{NAK});
            }
            break;
        case STX: {
            const auto len = c.readByte(frameMs);
            if (!len) {
                logEvent(LogEntry::Kind::FrameTimeout, Bytes{STX});
                break;
            }
            const auto rest = c.readExact(static_cast<std::size_t>(*len) + 1, frameMs);
            if (!rest) {
                logEvent(LogEntry::Kind::FrameTimeout, Bytes{STX, *len});
                break;
            }
            Bytes data(rest->begin(), rest->end() - 1);
            const std::uint8_t got = rest->back();
            if (*len == 0 || lrc(data.data(), data.size(), *len) != got) {
                // A damaged frame is refused and not run.
                Bytes raw{STX, *len};
                raw.insert(raw.end(), rest->begin(), rest->end());
                logEvent(LogEntry::Kind::Nak, raw, "bad LRC");
                c.write(filler ? Bytes{FILLER, NAK} : Bytes{NAK});
                break;
            }
            if (takeFault(Fault::NoAck))
                break; // neither acknowledged nor run
            // A new command replaces an answer the host never took.
            pending.reset();
            plainAfterAck = false;
            bool plainRequested = false;
            Bytes answer = runOrLosePower(data, plainRequested);
            Bytes frame = frameV1(answer);
            if (takeFault(Fault::BadLrc))
                frame.back() ^= 0xFF;
            Bytes lead;
            if (takeFault(Fault::Filler))
                lead.push_back(FILLER);
            if (const auto wrong = takeFault(Fault::NotAck, NAK))
                lead.push_back(static_cast<std::uint8_t>(*wrong));
            else
                lead.push_back(ACK);
            pending = frame;
            plainAfterAck = plainRequested;
            sendAnswer(c, lead, frame);
            losePowerIfAnswered();
            break;
        }
        case ACK:
            logEvent(LogEntry::Kind::HostAck, {}, pending ? "" : "nothing pending");
            if (pending) {
                pending.reset();
                // Plain transfer starts once the host took the switch's answer.
                if (plainAfterAck)
                    plain = true;
                plainAfterAck = false;
            }
            break;
        case NAK:
            logEvent(LogEntry::Kind::HostNak);
            break;
        default:
            logEvent(LogEntry::Kind::Noise, Bytes{b});
            break;
        }
    }
}

void Emulator::serveV2(Conn &c)
{
    const int frameMs = static_cast<int>(m_options.frameTimeout.count());
    // Per connection: the current number starts at the set one, and no
    // answer is stored.
    std::uint16_t current = m_packetNumber;
    std::optional<std::pair<std::uint16_t, Bytes>> stored;
    std::optional<std::uint8_t> carried; // a start byte found inside a broken frame
    for (;;) {
        std::uint8_t b = carried ? *carried : *c.readByte(-1);
        carried.reset();
        if (b != START) {
            logEvent(LogEntry::Kind::Noise, Bytes{b});
            continue;
        }
        // Read and unstuff: LEN (2), then LEN bytes and the CRC (2).
        Bytes raw;
        Bytes wire{START};
        bool broken = false;
        bool timedOut = false;
        std::size_t needed = 2;
        while (raw.size() < needed) {
            const auto x = c.readByte(frameMs);
            if (!x) {
                timedOut = true;
                break;
            }
            wire.push_back(*x);
            if (*x == START) {
                carried = START; // a new frame starts: this one is broken
                broken = true;
                break;
            }
            std::uint8_t value = *x;
            if (*x == ESCAPE) {
                const auto y = c.readByte(frameMs);
                if (!y) {
                    timedOut = true;
                    break;
                }
                wire.push_back(*y);
                if (*y == 0x81) {
                    value = START;
                } else if (*y == 0x83) {
                    value = ESCAPE;
                } else {
                    if (*y == START)
                        carried = START;
                    broken = true;
                    break;
                }
            }
            raw.push_back(value);
            if (raw.size() == 2)
                needed = 2 + static_cast<std::size_t>(raw[0] | (raw[1] << 8)) + 2;
        }
        if (timedOut) {
            logEvent(LogEntry::Kind::FrameTimeout, wire);
            continue;
        }
        if (broken) {
            logEvent(LogEntry::Kind::BadFrame, wire, "stuffing");
            continue;
        }
        const std::size_t len = raw[0] | (raw[1] << 8);
        const std::uint16_t crc = crc16(raw.data(), 2 + len);
        const std::uint16_t got = static_cast<std::uint16_t>(raw[2 + len] | (raw[3 + len] << 8));
        if (crc != got) {
            logEvent(LogEntry::Kind::BadFrame, wire, "CRC");
            continue;
        }
        if (len == 0) {
            logEvent(LogEntry::Kind::Sync, {}, std::to_string(current));
            if (!faultOn(Fault::Silence)) {
                c.oneBytePerWrite = faultOn(Fault::OneBytePerWrite);
                c.splitAfterEscape = false;
                c.write(frameV2(current, {}));
            }
            continue;
        }
        if (len < 3) {
            logEvent(LogEntry::Kind::BadFrame, wire, "no command");
            continue;
        }
        const std::uint16_t number = static_cast<std::uint16_t>(raw[2] | (raw[3] << 8));
        if (faultOn(Fault::Silence)) {
            logEvent(LogEntry::Kind::Noise, wire, "silence");
            continue;
        }
        if (stored && stored->first == number) {
            // The host sent the same number again: it missed the answer. The
            // stored bytes go out again; the command is not run twice.
            logEvent(LogEntry::Kind::Repeat, stored->second, std::to_string(number));
            c.oneBytePerWrite = faultOn(Fault::OneBytePerWrite);
            c.splitAfterEscape = false;
            c.write(stored->second);
            continue;
        }
        // Any other number (one higher or not) is a new command: it is run,
        // answered with its own number and becomes the current number.
        const Bytes request(raw.begin() + 4, raw.begin() + 2 + len);
        bool plain = false;
        const Bytes answer = runOrLosePower(request, plain);
        current = number;
        std::uint16_t sentNumber = number;
        if (const auto delta = takeFault(Fault::OtherNumber, 1))
            sentNumber = static_cast<std::uint16_t>(number + *delta);
        Bytes frame = frameV2(sentNumber, answer);
        // A CRC damaged on the way is right when the number comes again;
        // the other damage is part of the stored answer.
        Bytes storedFrame = frame;
        if (takeFault(Fault::ShortLen)) {
            // LEN 1: a single byte where the packet number should be.
            Writer body;
            body.u16(1).u8(sentNumber & 0xFF);
            frame = wrapV2(body.bytes, crc16(body.bytes.data(), body.bytes.size()));
            storedFrame = frame;
        } else if (takeFault(Fault::BadCrc)) {
            Writer body;
            body.u16(answer.size() + 2).u16(sentNumber).raw(answer);
            frame = wrapV2(body.bytes, static_cast<std::uint16_t>(crc16(body.bytes.data(), body.bytes.size()) ^ 0x00FF));
        }
        stored = std::make_pair(number, storedFrame);
        Bytes lead;
        if (takeFault(Fault::Noise))
            lead = {0x00, 0x55, ESCAPE, 0xAA};
        if (!lead.empty()) {
            Bytes all = lead;
            all.insert(all.end(), frame.begin(), frame.end());
            sendAnswer(c, {}, all);
        } else {
            sendAnswer(c, {}, frame);
        }
        losePowerIfAnswered();
    }
}

} // namespace kktemu

#pragma once

// A TCP link between the driver and a register (the emulator) on 127.0.0.1
// that damages the answer to one chosen command frame: it cuts the link,
// holds the answer past the driver's time-out or until the driver's next
// command, lets half of it through, garbles it, puts noise ahead of it,
// delivers it twice or changes its packet number; it can also give back a
// copy of an earlier answer as a later command goes out. It reads the frames
// of both directions of the register's link protocol (1 or 2) to know which
// command went out; every byte of the host reaches the register unchanged.
//
// Each connection of the host gets a connection to the register of its own,
// or (LinkMode::Kept, as a serial line is) one connection to the register
// serves every connection of the host in turn: what the register sends while
// no host is connected waits for the next one, and the register's side of
// the conversation (an answer not yet taken, protocol 2's packet number and
// stored answer) carries over from one host connection to the next. When the
// register drops that connection (a power cut), the host's stays and the
// link connects to the register again on the host's next bytes.
//
// LinkMode::Serial is a serial line: the host opens ptyPath(), a
// pseudo-terminal, as its serial port, and the register is the emulator's
// own pseudo-terminal; the line is never closed by either end. On it the
// link can also check the line speed the host set, delay every byte of the
// register (a register that takes its time), pull the cable for a while in
// the middle of an answer, and keep the line dark while the register has no
// power. No network is used.

#include "ptypair.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kkttest {

enum class LinkFraming { V1, V2 };
enum class LinkMode { PerConnection, Kept, Serial };

enum class LinkFault {
    Cut,         // the host's connection is closed once the register answered; the host gets nothing
    Delay,       // the register's bytes are held for `param` ms, then passed on in order
    Half,        // the first half of the answer frame, the rest dropped
    Noise,       // the answer frame replaced by as many bytes of noise
    Twice,       // the answer delivered twice, back to back (a line echo, a register repeating itself)
    NoiseBefore, // four bytes of noise ahead of the answer, the answer intact
    Late,        // the answer held until the host's next frame went to the register, then
                 // delivered ahead of anything the register sends after it
    Number,      // protocol 2: the answer carries its packet number plus `param` (its CRC made to match)
    CableOut,    // the first half of the answer frame, then nothing passes either way for `param` ms
    TwiceLater,  // the answer delivered, and a copy of it again as the host's next frame goes to the register
};

const char *linkFaultName(LinkFault fault);

class FaultLink
{
public:
    // Forwards every connection on its own port to 127.0.0.1:targetPort.
    FaultLink(std::uint16_t targetPort, LinkFraming framing, LinkMode mode = LinkMode::PerConnection);
    ~FaultLink();
    FaultLink(const FaultLink &) = delete;
    FaultLink &operator=(const FaultLink &) = delete;

    // A serial line to the register's pseudo-terminal at `devicePath`.
    FaultLink(const std::string &devicePath, LinkFraming framing);

    std::uint16_t port() const { return m_port; }
    // Serial: the path the host opens as its serial port.
    std::string ptyPath() const { return m_pty ? m_pty->slavePath() : std::string(); }
    // Serial: bytes the host sends while its port is set to another speed
    // than `speed` (a termios B... value) never reach the register.
    void setLineSpeed(unsigned speed) { m_speed = speed; }
    // Every byte of the register reaches the host `ms` later.
    void setLatency(int ms) { m_latency = ms; }
    // Once `poweredOff` holds (looked at every 10 ms), nothing passes either
    // way for `ms`: the register has no power (once).
    void setPowerOff(std::function<bool()> poweredOff, int ms);
    // Every byte the host sent so far, lost ones included.
    std::size_t hostBytes() const { return m_hostBytes; }
    // Damages the answer to the next command frame with `code` that the host
    // sends (once). `param`: the delay of Delay in ms, the number change of
    // Number.
    void arm(std::uint16_t code, LinkFault fault, int param = 0);
    // Whether the armed fault was applied.
    bool fired() const { return m_fired; }
    // Keeps a copy of the register's answer (its bytes as the host got them)
    // to the next command frame with `code` the host sends; the answer
    // itself passes unchanged.
    void keepAnswer(std::uint16_t code);
    // Delivers the kept copy to the host once more, at once, as the next
    // command frame with `code` goes to the register (once): an old answer
    // the line gives back while the register is still at the new command.
    void replayAt(std::uint16_t code);
    // Whether the kept copy was delivered again.
    bool replayed() const { return m_replayed; }

private:
    void run();

    std::uint16_t m_target;
    LinkFraming m_framing;
    LinkMode m_mode;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    bool m_armed = false;
    std::uint16_t m_code = 0;
    LinkFault m_fault = LinkFault::Cut;
    int m_param = 0;
    std::atomic<bool> m_fired{false};
    std::unique_ptr<PtyPair> m_pty;
    std::string m_devicePath;
    std::atomic<unsigned> m_speed{0};
    std::atomic<int> m_latency{0};
    std::function<bool()> m_poweredOff; // under m_mutex
    int m_powerOffMs = 0;
    std::atomic<std::size_t> m_hostBytes{0};
    std::optional<std::uint16_t> m_keepCode;   // under m_mutex
    std::optional<std::uint16_t> m_replayCode; // under m_mutex
    std::vector<std::uint8_t> m_kept;           // under m_mutex
    std::atomic<bool> m_replayed{false};
    std::thread m_thread;
};

} // namespace kkttest

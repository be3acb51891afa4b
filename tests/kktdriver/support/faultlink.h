#pragma once

// A TCP link between the driver and a register (the emulator) on 127.0.0.1
// that damages the answer to one chosen command frame: it cuts the link,
// holds the answer past the driver's time-out, lets half of it through, or
// replaces it with noise. It reads the frames of both directions of the
// register's link protocol (1 or 2) to know which command went out; every
// byte of the host reaches the register unchanged.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kkttest {

enum class LinkFraming { V1, V2 };

enum class LinkFault {
    Cut,   // the link is closed once the register answered; the host gets nothing
    Delay, // the register's bytes are held for `delayMs`, then passed on in order
    Half,  // the first half of the answer frame, the rest dropped
    Noise, // the answer frame replaced by as many bytes of noise
};

const char *linkFaultName(LinkFault fault);

class FaultLink
{
public:
    // Forwards every connection on its own port to 127.0.0.1:targetPort.
    FaultLink(std::uint16_t targetPort, LinkFraming framing);
    ~FaultLink();
    FaultLink(const FaultLink &) = delete;
    FaultLink &operator=(const FaultLink &) = delete;

    std::uint16_t port() const { return m_port; }
    // Damages the answer to the next command frame with `code` that the host
    // sends (once).
    void arm(std::uint16_t code, LinkFault fault, int delayMs = 0);
    // Whether the armed fault was applied.
    bool fired() const { return m_fired; }

private:
    void run();

    std::uint16_t m_target;
    LinkFraming m_framing;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    bool m_armed = false;
    std::uint16_t m_code = 0;
    LinkFault m_fault = LinkFault::Cut;
    int m_delayMs = 0;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace kkttest

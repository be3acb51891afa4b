#pragma once

// An emulated register for the driver library's tests. It listens on
// 127.0.0.1 (TCP, port 0) or on a pseudo-terminal, speaks the register's link
// protocol 1 or 2 as the device, answers from the state it keeps (see
// `Device`), misbehaves on demand (`Fault`) and logs what it got. It runs on
// a thread of its own, which the destructor always stops and joins.

#include "emudevice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kktemu {

enum class Protocol { V1, V2 };
enum class Link { Tcp, Pty };

// Misbehaviours. Each applies to the next `times` command answers (or until
// cleared); `param` tunes it where noted.
enum class Fault {
    // Protocol 1.
    NotAck,          // the answer starts with `param` (default 15) in place of ACK
    BadLrc,          // the answer frame's LRC is wrong
    LateAck,         // ACK only after `param` ms (default 300)
    NoAck,           // the command frame is neither acknowledged nor run
    Filler,          // FF before every ACK and NAK
    // Protocol 2.
    Noise,           // bytes before the answer's 8F
    SplitEscape,     // every write ends right after a 9F escape byte
    OtherNumber,     // the answer carries its number plus `param` (default 1)
    BadCrc,          // the answer frame's CRC is damaged on the way (a repeated number gets it right)
    ShortLen,        // the answer frame has LEN 1 (no full packet number)
    // Both.
    OneBytePerWrite, // every byte is written on its own (persistent)
    Silence,         // nothing is ever sent; requests are read and dropped (persistent)
    WrongEcho,       // the answer echoes another command code
    CloseMidAnswer,  // half the answer frame, then the link is closed
    AckWithoutFrame, // protocol 1: ACK and no frame; protocol 2: the start byte alone
    TruncatedFrame,  // the answer frame lacks its last `param` bytes (default 2)
    AnswerDelay,     // `param` ms (default 300) between ACK and frame (protocol 2: before the frame)
    ShortAnswer,     // the answer data lacks its last byte
};

const char *faultName(Fault fault);

// When the register loses its power on a command: before running it (the
// command is lost), after running it (its answer is), or right after its
// answer went out.
enum class PowerCut { BeforeRunning, AfterRunning, AfterAnswering };

struct Options
{
    Protocol protocol = Protocol::V1;
    Link link = Link::Tcp;
    // Protocol 1: connections start in plain transfer.
    bool startPlain = false;
    // Protocol 2: the number a synchronisation is answered with at the start
    // of each connection.
    std::uint16_t packetNumber = 0;
    // A frame whose bytes stop arriving for this long is dropped.
    std::chrono::milliseconds frameTimeout{1000};
};

class Emulator
{
public:
    explicit Emulator(Options options = {});
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // TCP: the port on 127.0.0.1. Pty: the slave's path, for the driver to open.
    std::uint16_t port() const { return m_port; }
    std::string ptyPath() const { return m_ptyPath; }

    // Stops the thread and joins it; idempotent.
    void stop();

    Device &device() { return m_device; }
    State state() const { return m_device.state(); }
    void update(const std::function<void(State &)> &change) { m_device.update(change); }
    void script(std::uint16_t code, std::vector<Scripted> answers) { m_device.script(code, std::move(answers)); }
    std::vector<LogEntry> log() const { return m_device.logEntries(); }
    void clearLog() { m_device.clearLog(); }
    bool waitForLog(const std::function<bool(const std::vector<LogEntry> &)> &pred,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        return m_device.waitForLog(pred, timeout);
    }
    // The number of logged commands with `code` (run or refused).
    std::size_t commandCount(std::uint16_t code) const;

    void setFault(Fault fault, int times = -1, int param = 0);
    // The same, armed for one command code: the fault lies still until a
    // command with `code` is answered and applies from that answer on.
    void setFaultFor(std::uint16_t code, Fault fault, int times = -1, int param = 0);
    void clearFault(Fault fault);
    void clearFaults();
    // Protocol 2: the current packet number (answered to the next synchronisation).
    void setPacketNumber(std::uint16_t number);
    // The register loses its power when the next command with `code`
    // arrives (once): the connection drops, and the register is back at once
    // for the next one with all it stored (shift, open receipt, documents,
    // money) but nothing of the link (an answer not yet taken, protocol 2's
    // number and stored answer). A pty keeps its line: the conversation
    // starts afresh on it. Unless `comesBack`, it stays off: every later TCP
    // connection is closed as soon as it is made.
    void powerCut(std::uint16_t code, PowerCut when, bool comesBack = true);
    // Whether the armed power cut happened.
    bool poweredOff() const { return m_poweredOff; }

    // Frame builders of the device side, for the answers' shape.
    static Bytes frameV1(const Bytes &data);
    static Bytes frameV2(std::uint16_t number, const Bytes &data);

private:
    struct Conn;
    struct FaultState
    {
        int remaining;
        int param;
        // Armed for a command code: dormant until that command is answered.
        std::optional<std::uint16_t> armedFor;
    };

    void run();
    void peerTalked(Conn &c);
    void serve(Conn &c);
    void serveV1(Conn &c);
    void serveV2(Conn &c);
    std::optional<int> takeFault(Fault fault, int defaultParam = 0);
    // Runs the request unless the power goes before; throws PowerLost when
    // the armed cut is for its code.
    Bytes runOrLosePower(const Bytes &request, bool &plain);
    // Throws PowerLost when the command just answered took the power.
    void losePowerIfAnswered();
    bool faultOn(Fault fault);
    // Wakes the faults armed for the code of `request`.
    void armFaults(const Bytes &request);
    void logEvent(LogEntry::Kind kind, Bytes bytes = {}, std::string note = {});
    Bytes answerData(const Bytes &request, bool &plain);
    void sendAnswer(Conn &c, const Bytes &lead, Bytes frame);

    Options m_options;
    Device m_device;
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    int m_listen = -1;
    int m_master = -1;
    int m_holdSlave = -1;
    std::uint16_t m_port = 0;
    std::string m_ptyPath;
    std::atomic<bool> m_stopping{false};
    std::mutex m_faultMutex;
    std::map<Fault, FaultState> m_faults;
    std::atomic<std::uint16_t> m_packetNumber{0};
    struct PendingCut
    {
        std::uint16_t code;
        PowerCut when;
        bool comesBack;
    };
    std::optional<PendingCut> m_powerCut; // under m_faultMutex
    std::atomic<bool> m_poweredOff{false};
    std::atomic<bool> m_off{false};       // powered off for good
    bool m_loseAfterAnswer = false;       // the emulator's thread only
};

} // namespace kktemu

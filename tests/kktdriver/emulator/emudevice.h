#pragma once

// The register's command engine: decodes a request by its layout, checks the
// password against the register's own table, runs the command against the
// state and builds the answer (code echo, result, fields). It knows nothing
// of framing; `Emulator` feeds it whole requests.

#include "emustate.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kktemu {

enum class PasswordUse { None, Operator, SysAdmin, Wrong };

// One line of the emulator's log. The password itself is never kept.
struct LogEntry
{
    enum class Kind {
        Command,       // a request was decoded (and run, unless scripted or refused)
        Enq,           // ENQ received
        HostAck,       // the host acknowledged the pending answer
        HostNak,       // the host sent NAK
        Nak,           // NAK sent: idle link, or a frame with a bad LRC
        Sync,          // synchronisation frame received
        Repeat,        // a repeated packet number got its stored answer again
        BadFrame,      // a frame was dropped (bad LRC/CRC, stuffing, LEN below 2)
        FrameTimeout,  // a half-received frame was dropped after the frame time-out
        Noise,         // bytes outside any frame were dropped
        Connected,     // a peer connected (TCP) or started talking (pty)
        HangUp,        // the peer closed the connection or the pty slave
        Fault,         // a fault switch changed what was sent
    };
    Kind kind = Kind::Command;
    std::uint16_t code = 0;
    PasswordUse password = PasswordUse::None;
    std::vector<std::pair<std::string, std::string>> fields; // decoded request fields
    Bytes bytes;        // command: code and fields, without the password; others: bytes concerned
    int result = -1;    // command: the answer code
    bool scripted = false;
    std::string note;

    // The decoded value of a field ("" when the request had none).
    std::string field(const std::string &name) const;
};

const char *kindName(LogEntry::Kind kind);

// A scripted answer: an answer code (the command is not run; 0 runs it
// normally) or the exact answer bytes.
struct Scripted
{
    bool raw = false;
    std::uint8_t result = 0;
    Bytes bytes;

    static Scripted code(std::uint8_t result) { return Scripted{false, result, {}}; }
    static Scripted answer(Bytes bytes) { return Scripted{true, 0, std::move(bytes)}; }
};

class Device
{
public:
    Device();

    // Runs one request (code and fields) and answers its data. `protocol` is
    // 1 or 2; `plainRequested` becomes true when the request switched the
    // link to plain transfer.
    Bytes execute(const Bytes &request, int protocol, bool &plainRequested);

    void log(LogEntry entry);
    std::vector<LogEntry> logEntries() const;
    void clearLog();
    // Waits until `pred` holds for the log, at most `timeout`.
    bool waitForLog(const std::function<bool(const std::vector<LogEntry> &)> &pred,
                    std::chrono::milliseconds timeout) const;

    State state() const;
    void update(const std::function<void(State &)> &change);
    // The next answers of `code`, in order.
    void script(std::uint16_t code, std::vector<Scripted> answers);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logChanged;
    State m_state;
    std::map<std::uint16_t, std::deque<Scripted>> m_scripts;
    std::vector<LogEntry> m_log;
};

} // namespace kktemu

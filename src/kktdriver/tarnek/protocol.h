#pragma once

#include "ng_tools/iolayer.h"
#include "tarnek/bytestream.h"
#include "tarnek/commands.h"
#include "tarnek/exceptions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The framing base of the register link: it owns the transport, the
// connected state, the answer time-out and the per-command time-outs, the
// device lock and the command statistics, and runs every command through one
// sequence (execute): lock, time-out, frame exchange, answer, trace line.
namespace tarnek {

class PrinterProtocol;

// Whole milliseconds since `startNs` (a steadyNowNs() value).
std::int64_t elapsedMs(std::int64_t startNs);

// The deadline of one command (or of a framing's own wait).
struct Deadline
{
    explicit Deadline(std::int64_t durationMs);
    bool expired() const;
    // Duration minus the whole milliseconds elapsed; may go negative.
    std::int64_t remaining() const;
    std::int64_t elapsed() const { return elapsedMs(startNs); }

    std::int64_t startNs;
    std::int64_t durationMs;
};

struct CommandStatistics
{
    double meanMs = 0;
    std::int64_t lastMs = 0;
    std::uint64_t total = 0;
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
    std::uint64_t meanRoundedMs = 0;
};

// The context of one exchange. Its destructor writes the command's trace
// line and counts it (log flags 0x4 and 0x8).
class CommandTrace
{
public:
    CommandTrace(const BaseCommand &command, PrinterProtocol &protocol, BaseResponse &answer, Deadline deadline,
                 ByteStream &stream);
    ~CommandTrace();
    CommandTrace(const CommandTrace &) = delete;
    CommandTrace &operator=(const CommandTrace &) = delete;

    const BaseCommand &command;
    PrinterProtocol &protocol;
    BaseResponse &answer;
    Deadline deadline;
    ByteStream &stream;
    // Set by the framing once the whole command frame went out: from then on
    // the register may have run the command.
    bool frameWritten = false;
};

// Per-command time-outs from a TARNEK_CMD_TIMEOUTS text ("0A:30000,FF45:333444";
// hexadecimal code, decimal milliseconds). Any bad entry drops the whole list
// with one error line. Null or blank: empty.
std::unordered_map<std::uint16_t, std::int64_t> parseCommandTimeouts(const char *text);
// The same from the environment.
std::unordered_map<std::uint16_t, std::int64_t> getCommandsTimeoutsFromENV();

// Commands that change fiscal data or money: a register may have run one whose
// answer never arrived, so nothing repeats them by itself.
bool isFiscalCommand(std::uint16_t code);

// The bytes of a command's serialized data (code first) and of its answer's
// data (code echo first) that hold a password: half-open ranges; an end of
// SIZE_MAX runs to the end of the data.
using ByteRanges = std::vector<std::pair<std::size_t, std::size_t>>;
ByteRanges commandSecrets(const BaseCommand &command);
ByteRanges answerSecrets(const BaseCommand &command);
bool inRanges(const ByteRanges &ranges, std::size_t offset);

// The default of the URI's settle_timeout, in milliseconds.
inline constexpr std::int64_t kDefaultSettleTimeout = 10000;

class PrinterProtocol
{
public:
    virtual ~PrinterProtocol();
    PrinterProtocol(const PrinterProtocol &) = delete;
    PrinterProtocol &operator=(const PrinterProtocol &) = delete;

    bool connect();
    void disconnect();
    bool isConnected() const { return m_connected; }
    void updateConnected();
    void setTimeout(std::int64_t ms);
    std::int64_t timeout() const { return m_timeout; }
    void setDevice(DeviceContext *device) { m_info.device = device; }
    const ProtocolInfo &info() const { return m_info; }
    std::recursive_mutex &mutex() { return m_mutex; }
    ng_tools::IoLayer *io() const { return m_io.get(); }
    const ng_tools::Logger &logger() const { return m_logger; }
    CommandStatistics statistics() const;
    const std::unordered_map<std::uint16_t, std::int64_t> &commandTimeouts() const { return m_commandTimeouts; }
    // The time-out a command runs with: its own entry, else the protocol's.
    std::int64_t commandTimeout(std::uint16_t code) const;
    // The transport's hexadecimal traffic of the last command (secrets masked).
    std::pair<std::string, std::string> lastTraffic() const;
    // The code of the last command whose frame went out and that got no
    // answer, while no later command has been answered.
    std::optional<std::uint16_t> unknownOutcome() const { return m_unknownOutcome; }
    // The secret bytes of the answer that command would have brought: its
    // late answer may still arrive in a later handshake or exchange, and is
    // kept out of the traffic as its own would be. Empty when none is owed.
    const ByteRanges &lateAnswerSecrets() const { return m_lateSecrets; }
    // The answer data (code echo first) of the last answer that came after
    // its command had given up; taken once. A late answer says what the
    // register did with that command, so the task that lost it settles it.
    std::optional<std::vector<std::uint8_t>> takeLateAnswer();
    // Whether an answer came for a command whose answer had already been
    // taken, and differed from it, since the last call: the exchange went
    // out of step, so answers taken lately may belong to other commands.
    // Taken once.
    bool takeOutOfStep();
    // How long a register that stopped answering is read again before an
    // outcome is given up as unknown (the URI's settle_timeout).
    void setSettleTimeout(std::int64_t ms) { m_settleTimeout = ms; }
    std::int64_t settleTimeout() const { return m_settleTimeout; }

    // Runs one command; the answer type is the command's.
    template<class Command>
    typename Command::Answer execute(const Command &command)
    {
        using Answer = typename Command::Answer;
        std::lock_guard lock(m_mutex);
        Answer answer;
        answer.result = kResultNoAnswer;
        answer.command = command.code;
        ByteStream stream(m_exchangeBufferSize);
        const TimeoutScope scope(*this);
        CommandTrace trace(command, *this, answer, Deadline(commandTimeout(command.code)), stream);
        const int code = exchange(command, trace);
        if (code == 0) {
            Answer read;
            read.result = kResultNoAnswer;
            read.command = command.code;
            // Only an answer to this very command settles an unknown outcome.
            if (echoes(stream, command.code))
                answered(command.code, stream);
            if constexpr (requires { command.readAnswer(stream, read); })
                command.readAnswer(stream, read);
            else
                tarnek::readAnswer(stream, command.code, read);
            answer = read;
        } else {
            answer.result = code;
        }
        return answer;
    }

protected:
    PrinterProtocol(std::unique_ptr<ng_tools::IoLayer> io, ng_tools::Logger logger, std::size_t exchangeBufferSize,
                    int version);

    virtual bool connectDevice() = 0;
    virtual void onConnected();
    virtual void disconnectDevice();
    virtual int transact(const BaseCommand &command, CommandTrace &trace) = 0;

    // Logs an answer that came after its command had given up, with its code
    // and result (the register did run that command), and keeps it for
    // takeLateAnswer.
    void logDroppedAnswer(const std::uint8_t *data, std::size_t size);

    std::unique_ptr<ng_tools::IoLayer> m_io;
    ProtocolInfo m_info;
    ng_tools::Logger m_logger;
    std::size_t m_exchangeBufferSize;

private:
    friend class CommandTrace;

    // Restores the protocol's own time-out when a command ends.
    struct TimeoutScope
    {
        explicit TimeoutScope(PrinterProtocol &p) : protocol(p), saved(p.m_timeout) {}
        ~TimeoutScope() { protocol.m_timeout = saved; }
        PrinterProtocol &protocol;
        std::int64_t saved;
    };

    // Steps of execute up to the answer: the framing's result, or the code
    // of a BadCommandResultException.
    int exchange(const BaseCommand &command, CommandTrace &trace);
    void finishTrace(CommandTrace &trace);
    // Whether the answer in `stream` echoes `code`.
    static bool echoes(const ByteStream &stream, std::uint16_t code);
    void answered(std::uint16_t code, const ByteStream &stream);
    // The command's frame went out and no usable answer came.
    void lostAnswer(const BaseCommand &command);

    bool m_connected = false;
    mutable std::recursive_mutex m_mutex;
    CommandStatistics m_statistics;
    std::int64_t m_timeout = 15000;
    std::unordered_map<std::uint16_t, std::int64_t> m_commandTimeouts;
    std::string m_lastSent;
    std::string m_lastReceived;
    std::optional<std::uint16_t> m_unknownOutcome;
    ByteRanges m_lateSecrets;
    std::optional<std::vector<std::uint8_t>> m_lateAnswer;
    // The answer data each command code was last answered with.
    std::map<std::uint16_t, std::vector<std::uint8_t>> m_taken;
    bool m_outOfStep = false;
    std::int64_t m_settleTimeout = kDefaultSettleTimeout;
};

} // namespace tarnek

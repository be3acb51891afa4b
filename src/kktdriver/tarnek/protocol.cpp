/*
 * Carries each command over the register link and keeps track of what is known about its outcome.
 * The execute template calls exchange, which hands the framing's transact the time left and
 * records a command whose frame went out without a usable answer. A later answer that echoes its
 * own command clears that record, while a late frame passed to logDroppedAnswer is either kept for
 * the caller or shows that answers and commands no longer match. The free functions supply the
 * per-command time-outs, the set of fiscal commands and the byte ranges to mask in the traffic.
 */
#include "tarnek/protocol.h"

#include "ng_tools/numparse.h"
#include "tarnek/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tarnek {

namespace {

constexpr const char *kTimeoutsError =
    "invalid TARNEK_CMD_TIMEOUTS format (0A:30000,0B:15000,FF45:333444), using protocol timeout for all commands";

const ng_tools::Logger &timeoutsLogger()
{
    // Created at the first call, so it does not depend on the order in which static objects are
    // initialised.
    static const ng_tools::Logger logger = ng_tools::getLogger("tarnek::getCommandsTimeoutsFromENV");
    return logger;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Serialized length of a code: 0x41 takes one byte, 0xFF45 takes two.
std::size_t codeLength(std::uint16_t code)
{
    return code < 0x100 ? 1 : 2;
}

// The table of the register's passwords.
constexpr std::uint8_t kPasswordTable = 2;

} // namespace

std::int64_t elapsedMs(std::int64_t startNs)
{
    // Integer division drops the fraction: 1999999 ns count as 1 ms.
    return elapsedNs(startNs) / 1000000;
}

// Time runs from construction. execute builds its deadline after taking the lock, so waiting for
// another thread's command does not use up this one's time.
Deadline::Deadline(std::int64_t durationMs)
    : startNs(steadyNowNs())
    , durationMs(durationMs)
{
}

bool Deadline::expired() const
{
    // A duration of zero has expired from the start.
    return elapsedMs(startNs) >= durationMs;
}

std::int64_t Deadline::remaining() const
{
    // With 15000 ms allowed and 15200 elapsed this gives -200, so a caller must be ready for a
    // negative value.
    return durationMs - elapsedMs(startNs);
}

std::unordered_map<std::uint16_t, std::int64_t> parseCommandTimeouts(const char *text)
{
    const auto &logger = timeoutsLogger();
    ng_tools::setParserLevel(logger);
    std::unordered_map<std::uint16_t, std::int64_t> map;
    if (!text)
        return map;
    const std::string value = trimmed(text);
    if (value.empty())
        return map;
    try {
        std::size_t from = 0;
        // A trailing comma is accepted, because the position then equals the size and the loop
        // ends. An empty entry in the middle, as in "0A:1,,0B:2", has no colon and rejects the
        // list.
        while (from < value.size()) {
            const auto comma = value.find(',', from);
            const std::string entry = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            const auto colon = entry.find(':');
            if (colon == std::string::npos)
                throw std::invalid_argument("no colon");
            const std::string code = entry.substr(0, colon);
            std::string time = entry.substr(colon + 1);
            // Anything after a second colon is ignored: "0A:30000:5" gives 30000.
            time = time.substr(0, time.find(':'));
            // Throws when the text does not start with a hexadecimal number, which the handler
            // below turns into an empty list.
            const unsigned long parsedCode = std::stoul(code, nullptr, 16);
            // Milliseconds are a 32-bit unsigned number: "-1" is no time-out.
            const std::uint32_t parsedTime = ng_tools::stoul32(time);
            // A code listed twice keeps its last time-out.
            map[static_cast<std::uint16_t>(parsedCode & 0xFFFF)] = static_cast<std::int64_t>(parsedTime);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    } catch (const std::exception &) {
        logger->error(kTimeoutsError);
        // Entries ahead of the bad one are already in the map, so they have to be removed for the
        // list to count as a whole or not at all.
        map.clear();
    }
    return map;
}

std::unordered_map<std::uint16_t, std::int64_t> getCommandsTimeoutsFromENV()
{
    return parseCommandTimeouts(std::getenv("TARNEK_CMD_TIMEOUTS"));
}

// lostAnswer relies on this list to decide which unknown outcome to keep. A fiscal command left
// out of it could have its record replaced by a later unanswered read.
bool isFiscalCommand(std::uint16_t code)
{
    switch (code) {
    case 0x50: case 0x51: case 0x88: case 0x8D: case 0xE0: case 0x41:
    case 0xFF45: case 0xFF46: case 0xFF0C: case 0xFF4D: case 0xFF67: case 0xFF69:
        return true;
    default:
        return false;
    }
}

ByteRanges commandSecrets(const BaseCommand &command)
{
    ByteRanges ranges;
    if (dynamic_cast<const PasswordCommand *>(&command)) {
        // The password follows the code directly: offsets 1 to 4 after a one-byte code, 2 to 5
        // after a two-byte one.
        const std::size_t at = codeLength(command.code);
        ranges.emplace_back(at, at + 4);
        // A value written into the password table is a password too.
        if (const auto *write = dynamic_cast<const WriteTableCommand *>(&command); write && write->table == kPasswordTable)
            ranges.emplace_back(at + 4 + 4, SIZE_MAX);
    }
    return ranges;
}

ByteRanges answerSecrets(const BaseCommand &command)
{
    ByteRanges ranges;
    // The model's default tax-officer and administrator passwords.
    if (dynamic_cast<const GetDeviceModelWideCommand *>(&command))
        ranges.emplace_back(17, 25);
    // The code echo and the result byte come first, so the value read from the table starts at
    // offset 2.
    if (const auto *read = dynamic_cast<const ReadTableCommand *>(&command); read && read->table == kPasswordTable)
        ranges.emplace_back(2, SIZE_MAX);
    return ranges;
}

bool inRanges(const ByteRanges &ranges, std::size_t offset)
{
    for (const auto &[first, last] : ranges) {
        // The end is exclusive: a range of 1 to 5 covers offsets 1, 2, 3 and 4.
        if (offset >= first && offset < last)
            return true;
    }
    return false;
}

// ---- CommandTrace

CommandTrace::CommandTrace(const BaseCommand &command, PrinterProtocol &protocol, BaseResponse &answer,
                           Deadline deadline, ByteStream &stream)
    : command(command)
    , protocol(protocol)
    , answer(answer)
    , deadline(deadline)
    , stream(stream)
{
}

// Runs whenever execute is left, by an exception too, and while its lock is still held. It reads
// answer.result at that moment, so the result must be set before then; after an exception it is
// still kResultNoAnswer.
CommandTrace::~CommandTrace()
{
    try {
        protocol.finishTrace(*this);
    } catch (...) {
        // The trace never fails a command.
    }
}

// ---- PrinterProtocol

PrinterProtocol::PrinterProtocol(std::unique_ptr<ng_tools::IoLayer> io, ng_tools::Logger logger,
                                 std::size_t exchangeBufferSize, int version)
    : m_io(std::move(io))
    , m_logger(std::move(logger))
    , m_exchangeBufferSize(exchangeBufferSize)
    , m_commandTimeouts(getCommandsTimeoutsFromENV())
{
    m_info.version = version;
    // finishTrace writes its lines at debug level, so they appear only if this lets them through.
    m_logger->set_level((ng_tools::cachedLogFlags() & ng_tools::kLogCommands) ? spdlog::level::debug
                                                                               : spdlog::level::info);
}

PrinterProtocol::~PrinterProtocol() = default;

// Hook for a framing that has work to do on a fresh link. connect calls it with the lock held and
// m_connected already true, so commands may be run from it.
void PrinterProtocol::onConnected()
{
}

// connect calls this before opening as well as after a failure, so an override must cope with a
// link that is already closed.
void PrinterProtocol::disconnectDevice()
{
    if (m_io)
        m_io->close();
}

bool PrinterProtocol::connect()
{
    std::lock_guard lock(m_mutex);
    // The transport may have closed since the last command, so the stored flag is refreshed before
    // it is trusted.
    updateConnected();
    if (m_connected)
        return true;
    if (!m_io) {
        m_logger->error("connect() without a transport");
        return false;
    }
    // A link that broke by itself ends as a disconnect would end it: what a
    // command switched on for that link (plain transfer) does not carry
    // over to the new one.
    disconnectDevice();
    m_logger->info("timeout: {}", m_timeout);
    for (const auto &[code, ms] : m_commandTimeouts)
        m_logger->info("command {:02X} specific timeout: {}ms", code, ms);
    // A link that opened but never became ready is closed again: otherwise
    // the next connect would find it open and take it for connected.
    try {
        // m_connected is still false when this starts, and exchange refuses commands in that
        // state. Work that needs execute belongs in onConnected.
        m_connected = connectDevice();
    } catch (...) {
        disconnectDevice();
        throw;
    }
    if (m_connected) {
        m_logger->info("connect() {}", m_connected);
        onConnected();
    } else {
        m_logger->warn("connect() {}", m_connected);
        disconnectDevice();
    }
    // Read again rather than assumed true: a command that went unanswered in onConnected may have
    // refreshed the flag to false.
    return m_connected;
}

void PrinterProtocol::disconnect()
{
    std::lock_guard lock(m_mutex);
    // If the link broke by itself the flag turns false here and nothing more is done; the next
    // connect does the cleaning up.
    updateConnected();
    if (!m_connected)
        return;
    m_logger->info("disconnect()");
    disconnectDevice();
    m_connected = false;
}

void PrinterProtocol::updateConnected()
{
    std::lock_guard lock(m_mutex);
    m_connected = m_io && m_io->isOpen();
}

void PrinterProtocol::setTimeout(std::int64_t ms)
{
    std::lock_guard lock(m_mutex);
    // exchange calls this for each command, so an unchanged value returns early and adds no log
    // line.
    if (ms == m_timeout)
        return;
    m_logger->info("setTimeout({}ms)", ms);
    m_timeout = ms;
}

CommandStatistics PrinterProtocol::statistics() const
{
    std::lock_guard lock(m_mutex);
    return m_statistics;
}

std::int64_t PrinterProtocol::commandTimeout(std::uint16_t code) const
{
    // With "0A:30000" in the list, code 0x0A runs with 30000 ms and a code without an entry with
    // m_timeout. The map is filled in the constructor and not changed afterwards.
    const auto it = m_commandTimeouts.find(code);
    return it != m_commandTimeouts.end() ? it->second : m_timeout;
}

std::pair<std::string, std::string> PrinterProtocol::lastTraffic() const
{
    std::lock_guard lock(m_mutex);
    return {m_lastSent, m_lastReceived};
}

int PrinterProtocol::exchange(const BaseCommand &command, CommandTrace &trace)
{
    trace.stream.reset();
    // The framing sees the command's remaining time as the protocol's time-out; TimeoutScope in
    // execute puts the former value back.
    setTimeout(trace.deadline.remaining());
    m_lastSent.clear();
    m_lastReceived.clear();
    // The traffic texts are cleared before this return, so a refused command does not show its
    // predecessor's bytes. Nothing was sent, so no unknown outcome is recorded.
    if (!m_connected)
        return kResultNoAnswer;
    m_io->clearTrafficLog();
    int code = kResultNoAnswer;
    try {
        code = transact(command, trace);
        m_io->takeTrafficLog(m_lastSent, m_lastReceived);
    } catch (const BadCommandResultException &error) {
        m_io->takeTrafficLog(m_lastSent, m_lastReceived);
        updateConnected();
        // A frame that went out and was answered with nothing usable leaves
        // the outcome as open as no answer at all.
        if (trace.frameWritten)
            lostAnswer(command);
        // The exception ends here and its code becomes the answer's result; other exceptions are
        // passed on by the handler below once the same bookkeeping is done.
        return error.code();
    } catch (...) {
        m_io->takeTrafficLog(m_lastSent, m_lastReceived);
        if (trace.frameWritten)
            lostAnswer(command);
        throw;
    }
    if (code == kResultNoAnswer || code == kResultBadAnswer) {
        // No answer of its own came: the register may have run it.
        if (code == kResultNoAnswer)
            updateConnected();
        if (trace.frameWritten)
            lostAnswer(command);
    }
    return code;
}

void PrinterProtocol::lostAnswer(const BaseCommand &command)
{
    // A read that goes unanswered too does not hide a fiscal command's
    // unknown outcome: that one is what the caller has to settle.
    if (m_unknownOutcome && isFiscalCommand(*m_unknownOutcome) && !isFiscalCommand(command.code))
        return;
    // Reached for a first loss, or when a newer one may replace the old. If 0x8D is lost and then
    // a non-fiscal read, 0x8D stays; if 0x50 is lost after 0x8D, 0x50 takes its place.
    m_unknownOutcome = command.code;
    // Worked out now because the command object is gone by the time its late answer may arrive.
    m_lateSecrets = answerSecrets(command);
    if (isFiscalCommand(command.code))
        m_logger->warn("command {:X} ({}) went out but its answer did not come: the register may have run "
                       "it, read its state before repeating it",
                       command.code, commandName(command.code, currentLanguage()));
}

std::optional<std::vector<std::uint8_t>> PrinterProtocol::takeLateAnswer()
{
    std::lock_guard lock(m_mutex);
    auto late = std::move(m_lateAnswer);
    // Moving from an optional leaves it engaged, so without the reset the next call would return
    // an emptied vector instead of nothing.
    m_lateAnswer.reset();
    return late;
}

bool PrinterProtocol::echoes(const ByteStream &stream, std::uint16_t code)
{
    const auto &bytes = stream.buffer();
    const std::size_t at = stream.position();
    if (at >= stream.end())
        return false;
    if (code < 0x100)
        return bytes[at] == code;
    // Two-byte codes come high byte first: 0xFF45 must appear as FF 45. The bound is checked
    // first, so a lone FF at the end is no match.
    return at + 1 < stream.end() && bytes[at] == (code >> 8) && bytes[at + 1] == (code & 0xFF);
}

void PrinterProtocol::answered(std::uint16_t code, const ByteStream &stream)
{
    // Clears the record whichever command it named: an answered later command is enough.
    m_unknownOutcome.reset();
    m_lateSecrets.clear();
    const auto &bytes = stream.buffer();
    // Copied before readAnswer consumes the stream, so the code echo is included and the bytes
    // have the same layout as those logDroppedAnswer compares them with.
    m_taken[code].assign(bytes.begin() + static_cast<std::ptrdiff_t>(stream.position()),
                         bytes.begin() + static_cast<std::ptrdiff_t>(stream.end()));
}

bool PrinterProtocol::takeOutOfStep()
{
    std::lock_guard lock(m_mutex);
    const bool was = m_outOfStep;
    m_outOfStep = false;
    return was;
}

void PrinterProtocol::finishTrace(CommandTrace &trace)
{
    const auto flags = ng_tools::cachedLogFlags();
    // Statistics depend on this flag as well: with only the statistics flag set, nothing is
    // counted.
    if (!(flags & ng_tools::kLogCommands))
        return;
    const std::int64_t elapsed = elapsedMs(trace.deadline.startNs);
    const int code = trace.answer.result;
    const int language = currentLanguage();
    m_logger->debug("command {:X} ({}) return code: {} execution took {}ms", trace.command.code,
                    commandName(trace.command.code, language), code, elapsed);
    if (code != 0)
        m_logger->error("{}", errorDescription(code, language));
    if (!(flags & ng_tools::kLogCommandStats))
        return;
    auto &s = m_statistics;
    s.lastMs = elapsed;
    s.total += 1;
    // A negative code counts as a failure but leaves the mean untouched. A positive one enters the
    // mean and still counts as failed.
    if (code < 0) {
        s.failed += 1;
    } else {
        // Updates the mean without storing the times: after a first command of 100 ms, a second of
        // 200 ms gives 100 + (200 - 100) / 2 = 150.
        s.meanMs += (static_cast<double>(elapsed) - s.meanMs) / static_cast<double>(s.total);
        s.meanRoundedMs = static_cast<std::uint64_t>(std::llround(s.meanMs));
        if (code == 0)
            s.succeeded += 1;
        else
            s.failed += 1;
    }
    m_logger->debug("commands total: {}, succeed: {}, failed: {}, avg. exec time: {}ms", s.total, s.succeeded,
                    s.failed, s.meanRoundedMs);
}

void PrinterProtocol::logDroppedAnswer(const std::uint8_t *data, std::size_t size)
{
    // The shortest usable answer is a one-byte code and its result.
    if (size < 2)
        return;
    std::uint16_t code = data[0];
    std::size_t at = 1;
    if (code == 0xFF) {
        if (size < 3)
            return;
        // The bytes FF 45 00 give code 0xFF45 with the result at index 2, which is why this form
        // needs three bytes.
        code = static_cast<std::uint16_t>(0xFF00 | data[1]);
        at = 2;
    }
    m_logger->warn("dropped the late answer of command {:X} ({}): return code {}", code,
                   commandName(code, currentLanguage()), data[at]);
    // Only the answer of the command whose outcome is open tells anything.
    if (m_unknownOutcome == code) {
        m_lateAnswer = std::vector<std::uint8_t>(data, data + size);
        // The answer belongs to the open command, so it must not reach the comparison below. The
        // unknown outcome itself stays recorded.
        return;
    }
    // An answer of a command that was answered already, unlike the answer
    // taken then: one of them belonged to another command, so the answers
    // taken since may be other commands' too.
    if (const auto taken = m_taken.find(code);
        taken != m_taken.end() && !std::equal(taken->second.begin(), taken->second.end(), data, data + size)) {
        m_logger->error("an answer of command {:X} ({}) came after its answer was taken, and differs from it: "
                        "the exchange went out of step",
                        code, commandName(code, currentLanguage()));
        // Stays set until takeOutOfStep reads it. An identical repeat of the taken answer does not
        // get here and leaves only the warning above.
        m_outOfStep = true;
    }
}

} // namespace tarnek

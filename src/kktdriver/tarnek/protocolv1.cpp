#include "tarnek/protocolv1.h"

#include "tarnek/messages.h"

#include <algorithm>
#include <cstring>

namespace tarnek {

namespace {

constexpr std::uint8_t ENQ = 0x05;
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t FILLER = 0xFF;

// Received bytes of an answer that carries secrets stay out of the traffic
// lines until the frame is known; then they are shown with the secret data
// bytes and the LRC masked. A frame that never completes shows only its
// first three bytes. While a late answer with secrets is owed, whatever
// came ahead of the frame (another command's answer) is masked too.
class HeldAnswer
{
public:
    HeldAnswer(ng_tools::IoLayer &io, ByteRanges ranges, bool lateSecretsOwed)
        : m_io(io)
        , m_ranges(std::move(ranges))
        , m_lateOwed(lateSecretsOwed)
    {
        if (!m_ranges.empty() || m_lateOwed)
            m_io.holdIncoming();
    }
    ~HeldAnswer()
    {
        if (!m_io.holdingIncoming())
            return;
        std::vector<bool> mask(m_io.heldIncoming().size(), true);
        for (std::size_t i = 0; i < mask.size() && i < 3; ++i)
            mask[i] = false;
        m_io.releaseIncoming(mask);
    }
    // The frame ends the held bytes: `length` data bytes, then the LRC when
    // `withLrc` (normal form: ACK STX LEN ahead of the data).
    void release(std::size_t length, bool withLrc)
    {
        if (!m_io.holdingIncoming())
            return;
        const std::size_t size = m_io.heldIncoming().size();
        const std::size_t tail = withLrc ? 1 : 0;
        const std::size_t dataStart = size >= length + tail ? size - length - tail : 0;
        const std::size_t head = withLrc ? 3 : 1;
        const std::size_t frameStart = dataStart >= head ? dataStart - head : 0;
        std::vector<bool> mask(size, false);
        for (std::size_t i = 0; i < frameStart; ++i)
            mask[i] = m_lateOwed;
        for (std::size_t i = dataStart; i < dataStart + length && i < size; ++i)
            mask[i] = inRanges(m_ranges, i - dataStart);
        if (withLrc && size > 0 && !m_ranges.empty())
            mask[size - 1] = true;
        m_io.releaseIncoming(mask);
    }

private:
    ng_tools::IoLayer &m_io;
    ByteRanges m_ranges;
    bool m_lateOwed;
};

} // namespace

std::uint8_t xorChecksum(std::span<const std::uint8_t> bytes, std::uint8_t initial)
{
    for (auto b : bytes)
        initial ^= b;
    return initial;
}

ProtocolV1::ProtocolV1(std::unique_ptr<ng_tools::IoLayer> io)
    : PrinterProtocol(std::move(io), ng_tools::getLogger(fmt::format("ProtocolV1_{}", ng_tools::pointerText(this))),
                      kBufferSize, 0)
{
}

ProtocolV1::~ProtocolV1()
{
    disconnect();
}

void ProtocolV1::limitIo(const Deadline &deadline)
{
    m_io->setTimeout(std::max<std::int64_t>(deadline.remaining(), 0));
}

bool ProtocolV1::connectDevice()
{
    if (!m_io)
        return false;
    const Deadline deadline(timeout());
    m_io->setTimeout(timeout());
    if (!m_io->open()) {
        m_inSync = false;
        return false;
    }
    for (int pass = 0;; ++pass) {
        if (pass > 0)
            m_io->clearReceiveBuffer();
        if (!m_io->isOpen()) {
            m_inSync = false;
            return false;
        }
        if (checkState(deadline)) {
            m_inSync = true;
            return true;
        }
        m_inSync = false;
        if (deadline.expired()) {
            m_logger->error("can't get NAK in {}ms. stopping...", deadline.elapsed());
            return false;
        }
    }
}

void ProtocolV1::onConnected()
{
    if (m_plainTransferWanted)
        switchToPlainTransfer();
}

void ProtocolV1::disconnectDevice()
{
    PrinterProtocol::disconnectDevice();
    // A mode switched on by command ends with the link; one the URI set stays.
    setPlainTransferActive(m_plainTransferForced);
}

void ProtocolV1::setPlainTransferForced(bool forced)
{
    m_plainTransferForced = forced;
    setPlainTransferActive(forced);
}

bool ProtocolV1::writeAck(const Deadline &deadline)
{
    for (;;) {
        limitIo(deadline);
        const std::int64_t n = m_io->write(&ACK, 1);
        if (n < 0)
            return false;
        if (n == 1)
            return true;
        if (deadline.expired())
            return false;
    }
}

bool ProtocolV1::checkState(const Deadline &deadline)
{
    if (m_plainTransferActive)
        return true;
    // A command that went unanswered may have its answer offered here: while
    // one with secrets is owed, each answer to ENQ shows only its first three
    // bytes (ACK STX LEN, or the NAK) in the traffic.
    struct LateAnswerHold
    {
        ng_tools::IoLayer &io;
        bool active;
        bool holdAgain; // the caller holds the answer of its own command
        std::vector<std::size_t> rounds;
        ~LateAnswerHold()
        {
            if (!active)
                return;
            const std::size_t size = io.heldIncoming().size();
            std::vector<bool> mask(size, true);
            for (std::size_t r = 0; r < rounds.size(); ++r) {
                const std::size_t end = r + 1 < rounds.size() ? rounds[r + 1] : size;
                for (std::size_t i = rounds[r]; i < end && i < rounds[r] + 3; ++i)
                    mask[i] = false;
            }
            io.releaseIncoming(mask);
            if (holdAgain)
                io.holdIncoming();
        }
    } hold{*m_io, !lateAnswerSecrets().empty(), m_io->holdingIncoming(), {}};
    if (hold.active) {
        if (hold.holdAgain)
            m_io->releaseIncoming(std::vector<bool>(m_io->heldIncoming().size(), true));
        m_io->holdIncoming();
    }
    std::vector<std::uint8_t> buffer(m_exchangeBufferSize, 0);
    bool waiting = false;   // ENQ sent, the answer is awaited
    bool draining = false;  // a pending answer that will never be accepted
    std::size_t have = 0;
    for (;;) {
        limitIo(deadline);
        if (!waiting) {
            dropWaitingAnswers(deadline);
            m_io->clearReceiveBuffer();
            have = 0;
            draining = false;
            if (hold.active)
                hold.rounds.push_back(m_io->heldIncoming().size());
            const std::int64_t n = m_io->write(&ENQ, 1);
            if (n < 0)
                return false;
            waiting = n == 1;
        } else {
            const std::int64_t n = m_io->read(buffer.data() + have, buffer.size() - have);
            if (n < 0) {
                m_logger->error("read failed");
                return false;
            }
            have += static_cast<std::size_t>(n);
            if (draining) {
                have = 0;
            } else if (n > 0) {
                // Filler bytes ahead of the answer are dropped.
                const auto first = std::find_if(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(have),
                                                [](std::uint8_t b) { return b != FILLER; });
                const auto skipped = static_cast<std::size_t>(first - buffer.begin());
                if (skipped > 0) {
                    std::memmove(buffer.data(), buffer.data() + skipped, have - skipped);
                    have -= skipped;
                }
                if (have > 0) {
                    // Ready, unless more came behind the NAK (an answer
                    // repeated): then the line is asked again.
                    if (buffer[0] == NAK && have == 1 && m_io->available() <= 0)
                        return true;
                    if (buffer[0] != ACK) {
                        waiting = false; // anything else: ENQ again
                    } else if (have >= 2 && buffer[1] != STX) {
                        draining = true;
                        have = 0;
                    } else if (have >= 3 && have >= 4u + buffer[2]) {
                        // ACK STX LEN data LRC: an answer the register still holds.
                        const std::size_t length = buffer[2];
                        const std::uint8_t lrc = xorChecksum(std::span(buffer.data() + 3, length), buffer[2]);
                        if (lrc != buffer[3 + length]) {
                            draining = true;
                            have = 0;
                        } else {
                            if (!writeAck(deadline) && !deadline.expired())
                                return false;
                            logDroppedAnswer(buffer.data() + 3, length);
                            m_staleAround = true; // copies of it may still come
                            waiting = false;
                        }
                    }
                }
            }
        }
        if (deadline.expired())
            return false;
    }
}

void ProtocolV1::dropWaitingAnswers(const Deadline &deadline)
{
    // What waits is read without waiting, and every whole answer frame in it
    // is logged as dropped: a late answer settles a lost command, and one
    // unlike the answer its command took shows the exchange out of step.
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < 16; ++round) {
        const std::int64_t waiting = m_io->available();
        if (waiting <= 0 || bytes.size() >= 4096)
            break;
        const std::size_t at = bytes.size();
        bytes.resize(at + static_cast<std::size_t>(std::min<std::int64_t>(waiting, 4096)));
        limitIo(deadline);
        const std::int64_t n = m_io->read(bytes.data() + at, bytes.size() - at);
        bytes.resize(at + static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
        if (n <= 0)
            break;
    }
    for (std::size_t i = 0; i + 3 < bytes.size();) {
        const std::size_t length = bytes[i + 1];
        if (bytes[i] != STX || i + 2 + length >= bytes.size() ||
            xorChecksum(std::span(bytes.data() + i + 2, length), bytes[i + 1]) != bytes[i + 2 + length]) {
            ++i;
            continue;
        }
        logDroppedAnswer(bytes.data() + i + 2, length);
        m_staleAround = true;
        i += 3 + length;
    }
}

int ProtocolV1::transact(const BaseCommand &command, CommandTrace &trace)
{
    if (!command.validate(&m_info))
        return 51;
    ByteStream &stream = trace.stream;
    const bool plain = m_plainTransferActive;
    stream.reset();
    if (!plain)
        stream.writeU8(STX);
    const std::size_t lenAt = stream.end();
    stream.writeU8(0);
    command.serialize(stream, &m_info);
    const std::size_t length = stream.end() - lenAt - 1;
    if (length > kMaxData) {
        m_logger->error("too large data to transfer asked {} while max {}", length, kMaxData);
        return kResultNoAnswer;
    }
    auto frame = stream.data();
    frame[lenAt] = static_cast<std::uint8_t>(length);
    if (!plain)
        frame.push_back(xorChecksum(std::span(frame.data() + lenAt, length + 1)));

    // Password bytes and the checksum over them stay out of the traffic lines.
    const ByteRanges secrets = commandSecrets(command);
    std::vector<bool> mask(frame.size(), false);
    for (std::size_t i = 0; i < length; ++i)
        mask[lenAt + 1 + i] = inRanges(secrets, i);
    if (!secrets.empty() && !plain)
        mask.back() = true;

    const Deadline &deadline = trace.deadline;
    limitIo(deadline);
    // Bytes already waiting belong to no command of ours (an answer repeated
    // or late): the line is brought back to a known state before the command
    // goes, so that they are never read as its answer.
    if (const std::int64_t waiting = m_io->available(); waiting > 0) {
        m_logger->warn("{} bytes wait on the line before command {:X}: synchronising first", waiting, command.code);
        m_staleAround = true;
        if (plain)
            m_io->clearReceiveBuffer();
        else
            m_inSync = false;
    }
    if (m_enqMode == EnqEnforced || !m_inSync) {
        m_inSync = checkState(deadline);
        if (!m_inSync)
            return kResultNoAnswer;
    }
    HeldAnswer held(*m_io, answerSecrets(command), !lateAnswerSecrets().empty());
    m_io->maskOutgoing(mask);
    std::size_t done = 0;
    while (done < frame.size()) {
        limitIo(deadline);
        const std::int64_t n = m_io->write(frame.data() + done, frame.size() - done);
        if (n < 0) {
            m_inSync = false;
            return kResultNoAnswer;
        }
        done += static_cast<std::size_t>(n);
        if (done < frame.size() && deadline.expired()) {
            m_inSync = false;
            return kResultNoAnswer;
        }
    }
    trace.frameWritten = true;

    // Answers are taken only when they echo this command's code. Another one
    // is dropped and the line asked with ENQ: the register answers NAK behind
    // whatever it still sends, so this command's own answer is either read
    // before that NAK or never comes (the frame is not sent again). While
    // copies of a stale answer may still be on their way (one was dropped, or
    // bytes waited on the line), even an answer with the right code is
    // confirmed so: the last one before the NAK is this command's. A frame
    // that comes while an ENQ is owed may be the register's answer to that
    // ENQ (one it still held), so the line is asked again. An answer is only
    // taken once the NAK came: when the confirmation cannot be written, or
    // anything but a NAK or a frame ends it (the deadline), the command's
    // outcome is open and read from the register.
    const bool confirm = m_staleAround;
    ByteStream later(m_exchangeBufferSize);
    bool enqOwed = false;
    bool asked = false; // an ENQ went in this exchange: answers are confirmed
    bool haveAnswer = false;
    const auto askLine = [&] {
        if (enqOwed)
            return true;
        limitIo(deadline);
        enqOwed = m_io->write(&ENQ, 1) == 1;
        asked = asked || enqOwed;
        return enqOwed;
    };
    for (;;) {
        limitIo(deadline);
        ByteStream &target = haveAnswer ? later : stream;
        const int result = receive(target, trace, enqOwed);
        if (result == kResultNoAnswer || (result == kResultBadAnswer && deadline.expired())) {
            m_inSync = false;
            if (haveAnswer)
                m_logger->warn("the answer of command {:X} ({}) came, but the line never showed quiet behind it: "
                               "it is not taken",
                               command.code, commandName(command.code, currentLanguage()));
            return kResultNoAnswer;
        }
        if (result == kResultBadAnswer) {
            // The answer is awaited until the deadline.
            m_inSync = false;
            continue;
        }
        if (result == kLineQuiet) {
            m_inSync = true;
            if (haveAnswer) {
                m_staleAround = false;
                return 0;
            }
            m_logger->warn("command {:X} ({}) got no answer of its own", command.code,
                           commandName(command.code, currentLanguage()));
            return kResultBadAnswer;
        }
        const std::size_t dataLength = target.end() - target.position();
        // The owed ENQ may have been answered with this frame.
        enqOwed = false;
        if (target.position() < target.end() && startsWithCode(target, command.code)) {
            if (haveAnswer) {
                m_logger->warn("an answer of command {:X} came behind another one: the first was stale",
                               command.code);
                stream = later;
            }
            haveAnswer = true;
            if (!confirm && !asked) {
                held.release(dataLength, !plain);
                return 0;
            }
            if (plain)
                return 0; // no handshake to confirm it with
            if (!askLine())
                return kResultNoAnswer;
            continue;
        }
        // Not this command's answer.
        m_logger->warn("dropped an answer that is not the answer of command {:X}", command.code);
        logDroppedAnswer(target.buffer().data() + target.position(), dataLength);
        m_staleAround = true;
        m_inSync = false;
        if (plain)
            continue; // no handshake: the own answer is awaited until the deadline
        if (!askLine())
            return kResultNoAnswer;
    }
}

bool ProtocolV1::startsWithCode(const ByteStream &stream, std::uint16_t code)
{
    const auto &bytes = stream.buffer();
    const std::size_t at = stream.position();
    if (code < 0x100)
        return at < stream.end() && bytes[at] == code;
    return at + 1 < stream.end() && bytes[at] == (code >> 8) && bytes[at + 1] == (code & 0xFF);
}

int ProtocolV1::readAnswer(ByteStream &stream, CommandTrace &trace)
{
    return receive(stream, trace, false);
}

int ProtocolV1::receive(ByteStream &stream, CommandTrace &trace, bool nakEnds)
{
    const Deadline &deadline = trace.deadline;
    const bool plain = m_plainTransferActive;
    const auto buffer = stream.storage();
    std::size_t have = 0;
    bool ackSeen = plain;      // in plain transfer there is no ACK to wait for
    bool junkLogged = false;
    std::size_t total = 0;     // the whole frame's size, once LEN is known
    for (;;) {
        if (!plain && have > 0) {
            // Only ACK STX can start an answer: fillers go silently, anything
            // else is logged once and skipped, so that an answer behind it is
            // still found. A NAK ends the wait when an ENQ is owed.
            std::size_t skip = 0;
            bool quiet = false;
            while (skip < have) {
                const std::uint8_t b = buffer[skip];
                if (b == ACK && (skip + 1 >= have || buffer[skip + 1] == STX))
                    break;
                if (b == NAK && nakEnds) {
                    quiet = true;
                    ++skip;
                    break;
                }
                if (b != FILLER && !junkLogged) {
                    m_logger->error("only 06 or FF expected here, got {:02X}", b);
                    junkLogged = true;
                }
                ++skip;
            }
            if (skip > 0) {
                std::memmove(buffer.data(), buffer.data() + skip, have - skip);
                have -= skip;
            }
            if (quiet)
                return kLineQuiet;
            if (have > 0)
                ackSeen = true;
            if (have >= 3)
                total = 3 + buffer[2] + 1;
        } else if (plain && have > 0) {
            total = 1 + buffer[0];
        }
        if (total && have >= total) {
            const std::size_t lenAt = plain ? 0 : 2;
            const std::size_t length = buffer[lenAt];
            if (!plain) {
                const std::uint8_t lrc = xorChecksum(std::span(buffer.data() + lenAt + 1, length), buffer[lenAt]);
                if (lrc != buffer[lenAt + 1 + length]) {
                    m_inSync = false;
                    return kResultBadAnswer;
                }
                if (!writeAck(deadline)) {
                    m_inSync = false;
                    return kResultNoAnswer;
                }
            }
            stream.reset();
            stream.setEnd(lenAt + 1 + length);
            stream.setPosition(lenAt + 1);
            return 0;
        }

        const std::int64_t left = deadline.remaining();
        if (left <= 0) {
            m_inSync = false;
            return kResultNoAnswer;
        }
        m_io->setTimeout(left);
        if (!ackSeen && m_ackTimeoutMs != timeout()) {
            const std::int64_t ackLeft = m_ackTimeoutMs - deadline.elapsed();
            if (ackLeft <= 0) {
                m_logger->warn("ack timeout...stopping");
                return kResultNoAnswer;
            }
            m_io->setTimeout(std::min(ackLeft, left));
        }
        // Never read past the frame: what follows it stays on the line.
        const std::size_t want = total ? total - have : (plain ? 1 : 4) - std::min<std::size_t>(have, plain ? 1 : 4);
        const std::int64_t n = m_io->read(buffer.data() + have, std::max<std::size_t>(want, 1));
        if (n < 0) {
            m_inSync = false;
            return kResultNoAnswer;
        }
        if (n == 0) {
            if (deadline.expired()) {
                m_inSync = false;
                return kResultNoAnswer;
            }
            continue;
        }
        have += static_cast<std::size_t>(n);
    }
}

void ProtocolV1::setAckTimeout(std::int64_t ms)
{
    if (ms == m_ackTimeoutMs)
        return;
    m_ackTimeoutMs = ms;
    if (timeout() < ms)
        m_logger->warn("ACK timeout > timeout");
    if (ms < 1000)
        m_logger->warn("ack_timeout too short <1 second");
}

void ProtocolV1::setPlainTransferActive(bool active)
{
    if (active == m_plainTransferActive)
        return;
    m_plainTransferActive = active;
    m_logger->info("plain transfer mode {}", active ? "enabled" : "disabled");
}

bool ProtocolV1::switchToPlainTransfer()
{
    m_logger->info("trying to switch to plain transfer");
    if (!m_io || !m_io->supportsPlainTransfer()) {
        m_logger->error("plain transfer does not supported by underlying IO layer");
        return false;
    }
    try {
        const auto answer = execute(PlainTransferModeOnCommand());
        if (answer.result == 0) {
            setPlainTransferActive(true);
            m_logger->info("successfully switched to plain transfer mode!");
            return true;
        }
        m_logger->error("failed to switch to plain transfer: {}", errorDescription(answer.result, currentLanguage()));
    } catch (const std::exception &error) {
        m_logger->error("failed to switch to plain transfer: {}", error.what());
    } catch (...) {
        m_logger->error("failed to switch to plain transfer: {}", "unknown error");
    }
    return false;
}

} // namespace tarnek

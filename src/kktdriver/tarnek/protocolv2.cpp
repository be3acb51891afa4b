#include "tarnek/protocolv2.h"

#include <chrono>
#include <thread>

namespace tarnek {

namespace {

constexpr std::uint8_t START = 0x8F;
constexpr std::uint8_t ESCAPE = 0x9F;
constexpr std::uint8_t STUFFED_START = 0x81;
constexpr std::uint8_t STUFFED_ESCAPE = 0x83;
constexpr std::uint8_t kSyncFrame[] = {0x8F, 0x00, 0x00, 0x0F, 0x1D};
constexpr std::size_t kReadChunk = 4096;

// The traffic mask of a received frame that starts (8F) at `start` of the
// held bytes: the secret data bytes and the CRC, a stuffed pair as one.
std::vector<bool> receivedFrameMask(const std::vector<std::uint8_t> &held, std::size_t start, std::size_t length,
                                    const ByteRanges &ranges)
{
    std::vector<bool> mask(held.size(), false);
    while (start < held.size() && held[start] != START)
        ++start; // noise ahead of the frame
    std::size_t k = 0; // index in the unstuffed frame after 8F
    for (std::size_t i = start + 1; i < held.size(); ++i) {
        const bool secret = k >= length + 2 || (k >= 4 && inRanges(ranges, k - 4));
        mask[i] = secret;
        if (held[i] == ESCAPE && i + 1 < held.size())
            mask[++i] = secret;
        ++k;
    }
    return mask;
}

} // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (auto b : bytes) {
        crc ^= static_cast<std::uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void stuffInto(std::vector<std::uint8_t> &out, std::span<const std::uint8_t> bytes, const std::vector<bool> *flags,
               std::vector<bool> *mask)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool secret = flags && i < flags->size() && (*flags)[i];
        const std::uint8_t b = bytes[i];
        if (b == START || b == ESCAPE) {
            out.push_back(ESCAPE);
            out.push_back(b == START ? STUFFED_START : STUFFED_ESCAPE);
            if (mask)
                mask->insert(mask->end(), 2, secret);
        } else {
            out.push_back(b);
            if (mask)
                mask->push_back(secret);
        }
    }
}

ProtocolV2::ProtocolV2(std::unique_ptr<ng_tools::IoLayer> io)
    : PrinterProtocol(std::move(io), ng_tools::getLogger(fmt::format("ProtocolV2_{}", ng_tools::pointerText(this))),
                      kBufferSize, 1)
{
}

ProtocolV2::~ProtocolV2()
{
    disconnect();
}

bool ProtocolV2::connectDevice()
{
    if (!m_io)
        return false;
    const Deadline deadline(timeout());
    m_io->setTimeout(timeout());
    if (!m_io->open())
        return false;
    for (int pass = 0; !deadline.expired(); ++pass) {
        if (pass > 0)
            m_io->clearReceiveBuffer();
        if (!m_io->isOpen())
            return false;
        if (synchronize())
            return true;
    }
    m_logger->error("can't synchronize packets in {}ms. stopping...", deadline.elapsed());
    return false;
}

bool ProtocolV2::synchronize()
{
    const BaseCommand sync(0x00);
    BaseResponse answer;
    answer.result = kResultNoAnswer;
    answer.command = 0x00;
    ByteStream stream(m_exchangeBufferSize);
    const Deadline deadline(commandTimeout(0x00));
    setTimeout(deadline.remaining());
    CommandTrace trace(sync, *this, answer, deadline, stream);
    if (!writeFrame(kSyncFrame, sizeof kSyncFrame, deadline))
        return false;
    // Only an answer shaped as the synchronisation's (a number and no data)
    // sets the counter: a command's answer that arrives late is dropped.
    for (;;) {
        const Received got = readOne(stream, deadline);
        if (got.kind == Received::Frame && !got.hasData) {
            m_packetNumber = static_cast<std::uint16_t>(got.number + 1);
            answer.result = 0;
            return true;
        }
        if (got.kind != Received::Frame)
            return false;
        dropFrame(got, stream, -1);
    }
}

bool ProtocolV2::writeFrame(const std::uint8_t *data, std::size_t size, const Deadline &deadline)
{
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t n = m_io->write(data + done, size - done);
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
        // A frame wholly written counts as sent, even when its last write
        // ended after the deadline: the register may run it.
        if (done < size && deadline.expired())
            return false;
    }
    return true;
}

void ProtocolV2::dropFrame(const Received &got, const ByteStream &stream, int awaited)
{
    const std::size_t length = stream.end() >= 3 ? stream.end() - 3 : 0;
    if (awaited < 0)
        m_logger->warn("dropped a frame numbered {} that answers no synchronisation", got.number);
    else if (got.hasData)
        m_logger->warn("dropped a frame numbered {} while waiting for the answer numbered {}", got.number, awaited);
    if (got.hasData && m_lostNumber && *m_lostNumber == got.number)
        logDroppedAnswer(stream.buffer().data() + 5, length - 2);
    // Another command's answer: its secrets stay out of the traffic too.
    if (m_io->holdingIncoming()) {
        const auto &late = lateAnswerSecrets();
        const auto &held = m_io->heldIncoming();
        m_io->releaseIncoming(late.empty() ? std::vector<bool>(held.size(), false)
                                           : receivedFrameMask(held, m_heldFrameStart, length, late));
        m_io->holdIncoming();
        m_heldFrameStart = 0;
    }
}

int ProtocolV2::transact(const BaseCommand &command, CommandTrace &trace)
{
    if (!command.validate(&m_info))
        return 51;
    ByteStream body;
    body.reset();
    body.writeU16(0).writeU16(0);
    command.serialize(body, &m_info);
    std::vector<std::uint8_t> message = body.data();
    const std::size_t length = message.size() - 2;
    if (length > 0xFFFF) {
        m_logger->error("too large data to transfer asked {} while max {}", length - 2, 0xFFFF - 2);
        return kResultNoAnswer;
    }
    const std::uint16_t number = m_packetNumber;
    message[0] = static_cast<std::uint8_t>(length);
    message[1] = static_cast<std::uint8_t>(length >> 8);
    message[2] = static_cast<std::uint8_t>(number);
    message[3] = static_cast<std::uint8_t>(number >> 8);
    const std::uint16_t crc = crc16(message);
    const std::uint8_t crcBytes[2] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)};

    // Password bytes, and the CRC over them, stay out of the traffic lines.
    const ByteRanges secrets = commandSecrets(command);
    std::vector<bool> flags(message.size(), false);
    for (std::size_t i = 4; i < message.size(); ++i)
        flags[i] = inRanges(secrets, i - 4);
    const std::vector<bool> crcFlags(2, !secrets.empty());
    std::vector<std::uint8_t> frame{START};
    std::vector<bool> mask{false};
    stuffInto(frame, message, &flags, &mask);
    stuffInto(frame, crcBytes, &crcFlags, &mask);

    const ByteRanges answerRanges = answerSecrets(command);
    if (!answerRanges.empty() || !lateAnswerSecrets().empty())
        m_io->holdIncoming();
    m_heldFrameStart = 0;
    struct Release
    {
        ng_tools::IoLayer &io;
        const ByteRanges &ranges;
        std::size_t &start;
        std::size_t length = 0;
        bool complete = false;
        void now()
        {
            if (!io.holdingIncoming())
                return;
            const auto &held = io.heldIncoming();
            if (complete && ranges.empty())
                io.releaseIncoming(std::vector<bool>(held.size(), false));
            else if (complete)
                io.releaseIncoming(receivedFrameMask(held, start, length, ranges));
            else
                io.releaseIncoming(std::vector<bool>(held.size(), true));
        }
        ~Release() { now(); }
    } release{*m_io, answerRanges, m_heldFrameStart};

    // Once the frame went out, the next command never reuses its number, nor
    // one the register showed on the line meanwhile, however this exchange
    // ends (an answer, none, an exception): the register would answer it
    // with a stored answer and not run it. The counter only moves forward.
    struct NumberUsed
    {
        const CommandTrace &trace;
        std::uint16_t &current;
        std::uint16_t next;
        void seen(std::uint16_t shown)
        {
            const auto candidate = static_cast<std::uint16_t>(shown + 1);
            const auto ahead = static_cast<std::uint16_t>(candidate - next);
            if (ahead != 0 && ahead < 0x8000)
                next = candidate;
        }
        ~NumberUsed()
        {
            if (trace.frameWritten)
                current = next;
        }
    } numberUsed{trace, m_packetNumber, static_cast<std::uint16_t>(number + 1)};

    const Deadline &deadline = trace.deadline;
    const auto gaveUp = [&] {
        if (trace.frameWritten)
            m_lostNumber = number;
        return kResultNoAnswer;
    };
    const auto send = [&] {
        m_io->maskOutgoing(mask);
        return writeFrame(frame.data(), frame.size(), deadline);
    };
    // A resend asks the register for the answer it stored under this
    // number; it follows a short pause and is given up after kMaxResends.
    int resends = 0;
    const auto resend = [&] {
        if (resends >= kMaxResends || deadline.expired())
            return false;
        ++resends;
        const std::int64_t pause = std::min<std::int64_t>(kResendPauseMs, deadline.remaining());
        if (pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        m_logger->warn("sending the frame numbered {} again ({} of {})", number, resends, kMaxResends);
        return send();
    };

    if (!send())
        return gaveUp();
    trace.frameWritten = true;
    // Set when a synchronisation frame went out to learn whether the
    // register still sends anything: its answer comes behind everything the
    // register sent before it.
    bool syncOwed = false;
    for (;;) {
        const Received got = readOne(trace.stream, deadline);
        if (got.kind == Received::None)
            return gaveUp();
        if (got.kind == Received::Frame && got.hasData && got.number == number) {
            release.length = trace.stream.end() - 3;
            release.complete = true;
            if (syncOwed) {
                release.now();
                takeOwedSync(deadline);
            }
            return 0;
        }
        if (got.kind == Received::Damaged) {
            if (syncOwed)
                continue;
            // A garbled answer: the register sends its stored one again. A
            // fiscal frame goes again only once the register showed that it
            // holds this number (the garbled bytes may be anything).
            if (isFiscalCommand(command.code)) {
                if (!writeFrame(kSyncFrame, sizeof kSyncFrame, deadline))
                    return gaveUp();
                syncOwed = true;
                continue;
            }
            if (!resend())
                return gaveUp();
            continue;
        }
        numberUsed.seen(got.number);
        if (!got.hasData) {
            dropFrame(got, trace.stream, number);
            if (!syncOwed)
                continue; // an old synchronisation answer
            syncOwed = false;
            // Nothing more comes: the answer numbered `number` was another
            // number's, or none. When the register's number is this one, it
            // ran the frame and resending brings its stored answer; otherwise
            // it may not have (a fiscal command is then never sent again).
            if (got.number != number && isFiscalCommand(command.code))
                return gaveUp();
            if (!resend())
                return gaveUp();
            continue;
        }
        dropFrame(got, trace.stream, number);
        if (!syncOwed) {
            if (!writeFrame(kSyncFrame, sizeof kSyncFrame, deadline))
                return gaveUp();
            syncOwed = true;
        }
    }
}

void ProtocolV2::takeOwedSync(const Deadline &deadline)
{
    ByteStream scratch(m_exchangeBufferSize);
    for (;;) {
        const Received got = readOne(scratch, deadline);
        if (got.kind == Received::None)
            return;
        if (got.kind == Received::Frame && !got.hasData)
            return;
        if (got.kind == Received::Frame)
            dropFrame(got, scratch, -1);
    }
}

int ProtocolV2::readFrame(int expected, CommandTrace &trace)
{
    const Received got = readOne(trace.stream, trace.deadline);
    if (got.kind != Received::Frame)
        return kResultNoAnswer;
    return expected == -1 || expected == got.number ? 0 : kResultNoAnswer;
}

ProtocolV2::Received ProtocolV2::readOne(ByteStream &stream, const Deadline &deadline)
{
    const auto buffer = stream.storage();
    // Hunt for the start byte.
    for (;;) {
        std::uint8_t b = 0;
        const std::int64_t n = m_io->read(&b, 1);
        if (n < 0)
            return {};
        if (n == 1 && b == START)
            break;
        if (deadline.expired() || !m_io->isOpen())
            return {};
    }
    if (m_io->holdingIncoming())
        m_heldFrameStart = m_io->heldIncoming().size() - 1;
    if (deadline.expired())
        return {};
    buffer[0] = START;
    std::size_t have = 1;     // unstuffed bytes, the start byte included
    std::size_t need = 3;     // start and LEN until LEN is known
    bool headerKnown = false;
    bool escape = false;
    std::uint8_t chunk[kReadChunk];
    while (have < need) {
        // Every unstuffed byte takes at least one raw byte: never read past the frame.
        const std::int64_t n = m_io->read(chunk, std::min(need - have, kReadChunk));
        if (n < 0)
            return {};
        for (std::int64_t i = 0; i < n && have < need; ++i) {
            std::uint8_t value = chunk[i];
            if (escape) {
                escape = false;
                if (value == STUFFED_START) {
                    value = START;
                } else if (value == STUFFED_ESCAPE) {
                    value = ESCAPE;
                } else {
                    if (!headerKnown)
                        return {Received::Damaged};
                    continue; // broken stuffing in the body: dropped
                }
            } else if (value == ESCAPE) {
                escape = true;
                continue;
            } else if (value == START) {
                if (!headerKnown)
                    return {Received::Damaged};
                continue;
            }
            buffer[have++] = value;
            if (!headerKnown && have == 3) {
                headerKnown = true;
                need = 3 + (buffer[1] | (buffer[2] << 8)) + 2;
            }
        }
        if (have < need && deadline.expired())
            return {};
    }
    const std::size_t length = buffer[1] | (buffer[2] << 8);
    const std::uint16_t crc = crc16(std::span<const std::uint8_t>(buffer.data() + 1, 2 + length));
    if (crc != (buffer[3 + length] | (buffer[4 + length] << 8)))
        return {Received::Damaged};
    stream.reset();
    stream.setEnd(3 + length);
    stream.setPosition(5); // LEN below 2 (no packet number): a driver exception
    Received got;
    got.kind = Received::Frame;
    got.number = static_cast<std::uint16_t>(buffer[3] | (buffer[4] << 8));
    got.hasData = length > 2;
    return got;
}

} // namespace tarnek

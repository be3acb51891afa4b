#include "tarnek/protocolv2.h"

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
    std::size_t done = 0;
    while (done < sizeof kSyncFrame) {
        const std::int64_t n = m_io->write(kSyncFrame + done, sizeof kSyncFrame - done);
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
        if (done < sizeof kSyncFrame && deadline.expired())
            return false;
    }
    const int result = readFrame(-1, trace);
    answer.result = result == 0 ? 0 : kResultNoAnswer;
    return result == 0;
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
        ~Release()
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
    } release{*m_io, answerRanges, m_heldFrameStart};

    // Once the frame went out, the next command never reuses its number,
    // however this exchange ends (an answer, none, a frame that is no
    // answer, an exception): the register would answer it with this
    // command's stored answer and not run it.
    struct NumberUsed
    {
        const CommandTrace &trace;
        std::uint16_t &current;
        std::uint16_t number;
        ~NumberUsed()
        {
            if (trace.frameWritten && current == number)
                current = static_cast<std::uint16_t>(number + 1);
        }
    } numberUsed{trace, m_packetNumber, number};

    const Deadline &deadline = trace.deadline;
    const auto gaveUp = [&] {
        if (trace.frameWritten)
            m_lostNumber = number;
        return kResultNoAnswer;
    };
    for (;;) {
        m_io->maskOutgoing(mask);
        std::size_t done = 0;
        while (done < frame.size()) {
            const std::int64_t n = m_io->write(frame.data() + done, frame.size() - done);
            if (n < 0)
                return gaveUp();
            done += static_cast<std::size_t>(n);
            // A frame wholly written counts as sent, even when its last write
            // ended after the deadline: the register may run it.
            if (done < frame.size() && deadline.expired())
                return gaveUp();
        }
        trace.frameWritten = true;
        if (readFrame(m_packetNumber, trace) == 0) {
            release.length = trace.stream.end() - 3;
            release.complete = true;
            return 0;
        }
        if (deadline.expired())
            return gaveUp();
    }
}

int ProtocolV2::readFrame(int expected, CommandTrace &trace)
{
    const Deadline &deadline = trace.deadline;
    const auto buffer = trace.stream.storage();
    // Hunt for the start byte.
    for (;;) {
        std::uint8_t b = 0;
        const std::int64_t n = m_io->read(&b, 1);
        if (n < 0)
            return kResultNoAnswer;
        if (n == 1 && b == START)
            break;
        if (deadline.expired() || !m_io->isOpen())
            return kResultNoAnswer;
    }
    if (m_io->holdingIncoming())
        m_heldFrameStart = m_io->heldIncoming().size() - 1;
    if (deadline.expired())
        return kResultNoAnswer;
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
            return kResultNoAnswer;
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
                        return kResultNoAnswer;
                    continue; // broken stuffing in the body: dropped
                }
            } else if (value == ESCAPE) {
                escape = true;
                continue;
            } else if (value == START) {
                if (!headerKnown)
                    return kResultNoAnswer;
                continue;
            }
            buffer[have++] = value;
            if (!headerKnown && have == 3) {
                headerKnown = true;
                need = 3 + (buffer[1] | (buffer[2] << 8)) + 2;
            }
        }
        if (have < need && deadline.expired())
            return kResultNoAnswer;
    }
    const std::size_t length = buffer[1] | (buffer[2] << 8);
    const std::uint16_t crc = crc16(std::span<const std::uint8_t>(buffer.data() + 1, 2 + length));
    if (crc != (buffer[3 + length] | (buffer[4 + length] << 8)))
        return kResultNoAnswer;
    auto &stream = trace.stream;
    stream.reset();
    stream.setEnd(3 + length);
    stream.setPosition(5); // LEN below 2 (no packet number): a driver exception
    const auto number = static_cast<std::uint16_t>(buffer[3] | (buffer[4] << 8));
    m_packetNumber = static_cast<std::uint16_t>(number + 1);
    if (expected == -1 || expected == number)
        return 0;
    if (m_lostNumber && *m_lostNumber == number)
        logDroppedAnswer(buffer.data() + 5, length - 2);
    // Another command's answer: its secrets stay out of the traffic too.
    if (m_io->holdingIncoming()) {
        const auto &late = lateAnswerSecrets();
        const auto &held = m_io->heldIncoming();
        m_io->releaseIncoming(late.empty() ? std::vector<bool>(held.size(), false)
                                           : receivedFrameMask(held, m_heldFrameStart, length, late));
        m_io->holdIncoming();
        m_heldFrameStart = 0;
    }
    return kResultNoAnswer;
}

} // namespace tarnek

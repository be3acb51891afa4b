/*
 * Feeds fuzz bytes to the version 1 and version 2 link readers as if a register had sent them.
 * split separates the settings from the sent bytes, a MemoryIo plays those back, and each target
 * calls its reader in a loop while the transport is open. Results, exceptions and the answer
 * window left in the stream are checked after each pass.
 */
#include "memoryio.h"
#include "targets.h"

#include "tarnek/protocolv1.h"
#include "tarnek/protocolv2.h"

namespace kktfuzz {

namespace {

// Long enough never to end an input: the input running out ends every wait.
constexpr std::int64_t kNoDeadlineMs = 600000;

// The parts of one fuzz input, filled only when split returns true.
struct Split
{
    // Read differently by the two targets: version 1 uses bit 0 alone, version 2 uses bits 0 and 1
    // and the six bits above them.
    std::uint8_t options = 0;
    std::vector<std::uint8_t> pieces;
    std::vector<std::uint8_t> input;
};

// Options byte, piece count (0 to 7), the pieces, then the input.
bool split(const std::uint8_t *data, std::size_t size, Split &out)
{
    if (size < 2)
        return false;
    // A count byte of 0x0A gives 2, so at least four bytes are needed; with exactly four the input
    // is empty and the transport refuses to open.
    const std::size_t count = data[1] % 8;
    if (size < 2 + count)
        return false;
    out.options = data[0];
    out.pieces.assign(data + 2, data + 2 + count);
    out.input.assign(data + 2 + count, data + size);
    return true;
}

void checkDriverException(const tarnek::Exception &error)
{
    check(error.code() == tarnek::kResultOutOfRange || error.code() == tarnek::kResultBadAnswer,
          "a reader throws only -9 or -11");
}

// The window runs from position to end inside the buffer; an empty one, with both equal, is
// accepted.
void checkWindow(tarnek::ByteStream &stream)
{
    check(stream.position() <= stream.end(), "answer window starts past its end");
    check(stream.end() <= stream.buffer().size(), "answer window ends past the buffer");
}

} // namespace

int protocolV1Reader(const std::uint8_t *data, std::size_t size)
{
    Split in;
    if (!split(data, size, in))
        return 0;
    auto io = std::make_unique<MemoryIo>(in.input, in.pieces);
    // Taken before the move, as `io` is empty afterwards; the loop needs it to see when the input
    // has run out.
    MemoryIo *memory = io.get();
    tarnek::ProtocolV1 protocol(std::move(io));
    protocol.setTimeout(kNoDeadlineMs);
    protocol.setAckTimeout(kNoDeadlineMs);
    protocol.setPlainTransferActive((in.options & 1) != 0);
    if (!protocol.connect())
        return 0;
    const tarnek::BaseCommand command(0x10);
    tarnek::BaseResponse answer;
    tarnek::ByteStream stream(tarnek::ProtocolV1::kBufferSize);
    tarnek::CommandTrace trace(command, protocol, answer, tarnek::Deadline(kNoDeadlineMs), stream);
    // At most one pass more than there are input bytes, so a reader that returned without
    // consuming anything could not loop forever.
    for (std::size_t pass = 0; pass <= in.input.size() && memory->isOpen(); ++pass) {
        int result = 0;
        try {
            result = protocol.readAnswer(stream, trace);
        } catch (const tarnek::Exception &error) {
            checkDriverException(error);
            // An exception ends the run here, whereas a returned -11 lets the next pass go on with
            // the bytes that are left.
            break;
        }
        check(result == 0 || result == tarnek::kResultNoAnswer || result == tarnek::kResultBadAnswer,
              "the version 1 reader ends with 0, -1 or -11");
        if (result == 0)
            checkWindow(stream);
        if (result == tarnek::kResultNoAnswer)
            break;
    }
    return 0;
}

int protocolV2Reader(const std::uint8_t *data, std::size_t size)
{
    Split in;
    if (!split(data, size, in))
        return 0;
    auto io = std::make_unique<MemoryIo>(in.input, in.pieces);
    MemoryIo *memory = io.get();
    tarnek::ProtocolV2 protocol(std::move(io));
    protocol.setTimeout(kNoDeadlineMs);
    try {
        // Bit 1: synchronise first, as a connect does.
        if ((in.options & 2) != 0 && !protocol.connect())
            return 0;
    } catch (const tarnek::Exception &error) {
        checkDriverException(error);
        return 0;
    }
    // Without the synchronising connect the transport still has to be opened. If the connect used
    // up the input, opening fails and there are no frames to read.
    if (!memory->isOpen() && !memory->open())
        return 0;
    // With bit 0 clear the number is 0 to 63: options 0x16 synchronises first and then expects 22
    // >> 2 = 5.
    const int expected = (in.options & 1) ? -1 : in.options >> 2;
    const tarnek::BaseCommand command(0x10);
    tarnek::BaseResponse answer;
    tarnek::ByteStream stream(tarnek::ProtocolV2::kBufferSize);
    tarnek::CommandTrace trace(command, protocol, answer, tarnek::Deadline(kNoDeadlineMs), stream);
    for (std::size_t pass = 0; pass <= in.input.size() && memory->isOpen(); ++pass) {
        int result = 0;
        try {
            result = protocol.readFrame(expected, trace);
        } catch (const tarnek::Exception &error) {
            checkDriverException(error);
            // Unlike version 1, the next frame is tried after an exception; the pass limit still
            // ends the loop.
            continue;
        }
        check(result == 0 || result == tarnek::kResultNoAnswer, "the version 2 reader ends with 0 or -1");
        if (result == 0) {
            // readFrame is not handed the stream itself, only the trace that was built on it.
            checkWindow(stream);
            check(stream.position() == 5, "the answer starts behind the packet number");
        }
    }
    return 0;
}

} // namespace kktfuzz

/*
 * Turns fuzz bytes into a command code and an answer body, and runs the answer reader that belongs
 * to that code over the body. answerReader cuts off a four-byte header, readByCode picks the
 * answer type from the code, and readPlain or readWith runs the reader and checks how it ended. A
 * driver exception passes through these helpers and is judged in answerReader, so the checks after
 * a read apply only to readers that return normally.
 */
#include "targets.h"

#include "tarnek/commands.h"

#include <span>

namespace kktfuzz {

namespace {

using namespace tarnek;

// Reads the answer of `Command` with the expected code `code`; the result
// must end as a register code or -11, success only with result 0.
template<typename Answer, typename Reader>
void readWith(ByteStream &stream, Reader reader)
{
    Answer answer;
    // The start value matters for the checks below: -1 is not among the accepted results, so a
    // reader that returns without setting a result is caught.
    check(answer.result == kResultNoAnswer, "an answer starts with result -1");
    const bool ok = reader(stream, answer);
    check(ok == (answer.result == 0), "success exactly with result 0");
    check(answer.result == kResultBadAnswer || (answer.result >= 0 && answer.result <= 255),
          "result is a register code or -11");
    // Equality is allowed, as a reader may use up the whole body.
    check(stream.position() <= stream.end(), "read position past the end");
}

// For answers whose layout follows from the type and the code alone; the lambda gives the free
// readAnswer the two-argument form that readWith calls.
template<typename Answer>
void readPlain(ByteStream &stream, std::uint16_t code)
{
    readWith<Answer>(stream, [code](ByteStream &s, Answer &a) { return readAnswer(s, code, a); });
}

// Only the table field (0x1F) and the buffer block (0xFF31) use `size`, and only the table field
// uses `number`; for other codes these header bytes change nothing.
void readByCode(ByteStream &stream, std::uint16_t code, std::uint8_t size, bool number)
{
    switch (code) {
    case 0x10: return readPlain<ReadShortStatusCommandFields>(stream, code);
    case 0x11: return readPlain<ReadLongStatusCommandFields>(stream, code);
    case 0x1A: return readPlain<CashRegisterRequestCommand::Fields>(stream, code);
    case 0x1F: {
        // Here the reader is a member of the command, because the expected size and form are given
        // when the command is built. The lambda may hold it by reference, since readWith calls the
        // reader before it returns.
        const ReadTableCommand command(0, 1, 1, 1, size, number);
        return readWith<ReadTableCommand::Fields>(
            stream, [&](ByteStream &s, ReadTableCommand::Fields &a) { return command.readAnswer(s, a); });
    }
    case 0x26: return readPlain<ReadFontParametrsCommand::Fields>(stream, code);
    case 0x2D: return readPlain<TableStructureCommand::Fields>(stream, code);
    case 0x2E: return readPlain<TableFieldStructureCommand::Fields>(stream, code);
    case 0x50:
    case 0x51: return readPlain<BaseOperatorDocumentNumberResponse>(stream, code);
    case 0x6B: return readPlain<GetErrorDescriptionCommand::Fields>(stream, code);
    case 0x89: return readPlain<SubTotalCommandFields>(stream, code);
    case 0xD1: return readPlain<ReadShortIBMPrinterStatusCommandFields>(stream, code);
    case 0xDE: return readPlain<Print2DBarcodeCommand::Fields>(stream, code);
    case 0xF7: return readPlain<GetDeviceModelWideCommandFields>(stream, code);
    case 0xFC: return readPlain<GetDeviceModelCommandFields>(stream, code);
    case 0xFF01: return readPlain<GetFsStatusCommandFields>(stream, code);
    case 0xFF03: return readPlain<GetFsDurationCommandFields>(stream, code);
    case 0xFF04: return readPlain<GetFsVersionInfoCommandFields>(stream, code);
    case 0xFF09: return readPlain<FsFiscalResultsResponse>(stream, code);
    case 0xFF0E: return readPlain<FsDocTLVReadCommandFields>(stream, code);
    case 0xFF30: return readPlain<GetFsBufferDataCommandFields>(stream, code);
    case 0xFF31: {
        const GetFsBufferBlockCommand command(0, 0, size);
        return readWith<GetFsBufferBlockCommand::Fields>(
            stream, [&](ByteStream &s, GetFsBufferBlockCommand::Fields &a) { return command.readAnswer(s, a); });
    }
    case 0xFF32: return readPlain<StartWriteFsDataCommand::Fields>(stream, code);
    case 0xFF40: return readPlain<GetSessionParametrsCommandFields>(stream, code);
    case 0xFF45: return readPlain<CloseFsCheckExCommand::Fields>(stream, code);
    case 0xFF61: return readPlain<CheckMarkingItemCommand::FFD_1_2_Answer>(stream, code);
    case 0xFF67: return readPlain<AssignMarkCommand::Fields>(stream, code);
    case 0xFF69: return readPlain<AcceptOrDeclineMarkingCodeCommand::Fields>(stream, code);
    case 0xFF74: return readPlain<FSImplementationCommand::Fields>(stream, code);
    default:
        // Codes without a case of their own still get read: odd ones as an answer with an operator
        // number, even ones as a bare result. So 0x13 takes the first form and 0x12 the second.
        if (code & 1)
            return readPlain<BaseOperatorNumberResponse>(stream, code);
        return readPlain<BaseResponse>(stream, code);
    }
}

} // namespace

int answerReader(const std::uint8_t *data, std::size_t size)
{
    // Guards the header reads and keeps size - 4 from wrapping around; exactly four bytes pass and
    // give an empty body.
    if (size < 4)
        return 0;
    // High byte first, so the bytes FF 01 select case 0xFF01, and a one-byte command such as 0x10
    // needs a leading 00.
    const std::uint16_t code = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    auto stream = ByteStream::fromBytes(std::span(data + 4, size - 4));
    try {
        readByCode(stream, code, data[2], (data[3] & 1) != 0);
    } catch (const tarnek::Exception &error) {
        // Only the driver's own exception type is caught; one of another type leaves this function
        // uncaught.
        check(error.code() == kResultOutOfRange || error.code() == kResultBadAnswer,
              "a reader throws only -9 or -11");
    }
    return 0;
}

} // namespace kktfuzz

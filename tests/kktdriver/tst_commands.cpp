// Writing register commands into a ByteStream.
#include "tarnek/commands.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarnek;
using kkttest::Bytes;
using kkttest::concat;

constexpr std::uint32_t kPassword = 0x04030201;
const Bytes kPasswordBytes = {0x01, 0x02, 0x03, 0x04};

Bytes bytesOf(const BaseCommand &command)
{
    ByteStream stream(32);
    stream.reset(true);
    command.serialize(stream, nullptr);
    return stream.data();
}

TEST(Commands, CodesPasswordsAndFields)
{
    struct Case
    {
        const char *name;
        Bytes actual;
        Bytes expected;
    };
    const Case cases[] = {
        {"short status", bytesOf(ReadShortStatusCommand(kPassword)), concat({{0x10}, kPasswordBytes})},
        {"FF41", bytesOf(BeginOpenSessionCommand(kPassword)), concat({{0xFF, 0x41}, kPasswordBytes})},
        {"model", bytesOf(GetDeviceModelCommand()), {0xFC}},
        {"cash in", bytesOf(CashInCommand(kPassword, 1)), concat({{0x50}, kPasswordBytes, {1, 0, 0, 0, 0}})},
        {"cash out", bytesOf(CashOutCommand(kPassword, 0xFFFFFFFFFFull)),
         concat({{0x51}, kPasswordBytes, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {"plain transfer", bytesOf(PlainTransferModeOnCommand()), {0xFE, 0x05, 0, 0, 0, 0}},
        {"model wide", bytesOf(GetDeviceModelWideCommand()), {0xF7, 0x01}},
        {"error text", bytesOf(GetErrorDescriptionCommand(0x33)), {0x6B, 0x33}},
        {"register", bytesOf(CashRegisterRequestCommand(kPassword, 0xF1)), concat({{0x1A}, kPasswordBytes, {0xF1}})},
        {"register 2", bytesOf(CashRegisterRequestCommand(kPassword, 0x1F1)),
         concat({{0x1A}, kPasswordBytes, {0xF1, 0x01}})},
        {"read table", bytesOf(ReadTableCommand(kPassword, 1, 0x0102, 3, 4, true)),
         concat({{0x1F}, kPasswordBytes, {1, 2, 1, 3}})},
        {"table number 2", bytesOf(WriteTableCommand(kPassword, 1, 1, 2, 0x12345678u, 2)),
         concat({{0x1E}, kPasswordBytes, {1, 1, 0, 2, 0x78, 0x56}})},
        {"table number 6", bytesOf(WriteTableCommand(kPassword, 1, 1, 2, 0x12345678u, 6)),
         concat({{0x1E}, kPasswordBytes, {1, 1, 0, 2, 0x78, 0x56, 0x34, 0x12, 0, 0}})},
        {"table number 0", bytesOf(WriteTableCommand(kPassword, 1, 1, 2, 0x12345678u, 0)),
         concat({{0x1E}, kPasswordBytes, {1, 1, 0, 2}})},
        {"table text", bytesOf(WriteTableCommand(kPassword, 1, 1, 2, std::string("ABCDEF"), 4)),
         concat({{0x1E}, kPasswordBytes, {1, 1, 0, 2, 'A', 'B', 'C', 'D'}})},
        {"table text pad", bytesOf(WriteTableCommand(kPassword, 1, 1, 2, std::string("AB"), 4)),
         concat({{0x1E}, kPasswordBytes, {1, 1, 0, 2, 'A', 'B', 0, 0}})},
        {"2D barcode", bytesOf(Print2DBarcodeCommand(kPassword, 3, true, 0x0102, 0, {1, 2, 3, 4, 5}, 1)),
         concat({{0xDE}, kPasswordBytes, {0x43, 0x02, 0x01, 0, 1, 2, 3, 4, 5, 1}})},
        {"FF0E", bytesOf(FsGetRegTagCommand(kPassword, 1, 1018)), concat({{0xFF, 0x0E}, kPasswordBytes, {1, 0xFA, 0x03}})},
        {"FF31", bytesOf(GetFsBufferBlockCommand(kPassword, 0x0100, 0x80)),
         concat({{0xFF, 0x31}, kPasswordBytes, {0x00, 0x01, 0x80}})},
        {"FF61", bytesOf(CheckMarkingItemCommand(kPassword, 1, 0, {'a', 'b'}, {'c'})),
         concat({{0xFF, 0x61}, kPasswordBytes, {1, 0, 2, 1, 'a', 'b', 'c'}})},
        {"FF67", bytesOf(AssignMarkCommand(kPassword, "ab", 0)), concat({{0xFF, 0x67}, kPasswordBytes, {2, 'a', 'b'}})},
        {"FF67 flag", bytesOf(AssignMarkCommand(kPassword, "ab", 1)),
         concat({{0xFF, 0x67}, kPasswordBytes, {2, 'a', 'b', 0xFF, 0, 0, 0}})},
        {"FF69", bytesOf(AcceptOrDeclineMarkingCodeCommand(kPassword, true)), concat({{0xFF, 0x69}, kPasswordBytes, {1}})},
        {"FF0C", bytesOf(FsDocTLVWriteCommand(kPassword, {0x0E, 0x04, 0x01, 0x00, 0x00})),
         concat({{0xFF, 0x0C}, kPasswordBytes, {0x0E, 0x04, 0x01, 0x00, 0x00}})},
        {"4E", bytesOf(LoadGraphics512Command(kPassword, 2, 1, 1, 0, {0xAA, 0x55})),
         concat({{0x4E}, kPasswordBytes, {2, 1, 0, 1, 0, 0, 0xAA, 0x55}})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(Commands, PrintLineWindow)
{
    const auto empty = bytesOf(PrintBasicLineWithFontCommand(kPassword, 2, 1, ""));
    EXPECT_EQ(empty, concat({{0x2F}, kPasswordBytes, {2, 1}, Bytes(40, 0)}));
    const std::string seventy(70, 'x');
    const auto cut = bytesOf(PrintBasicLineWithFontCommand(kPassword, 2, 1, seventy));
    EXPECT_EQ(cut, concat({{0x2F}, kPasswordBytes, {2, 1}, Bytes(64, 'x')}));
}

TEST(Commands, CloseCheckExtensionAndOperation)
{
    CloseFsCheckExCommand close(kPassword);
    close.sums[0] = 12345;
    close.taxValues[9] = 7;
    close.text = std::string(70, 't');
    const auto plain = bytesOf(close);
    EXPECT_EQ(plain.size(), 2 + 4 + 80 + 1 + 30 + 1 + 64u);
    EXPECT_EQ(plain[6], 0x39);
    EXPECT_EQ(plain[7], 0x30);
    close.extended = true;
    close.text = "ok";
    const auto extended = bytesOf(close);
    ASSERT_EQ(extended.size(), 2 + 4 + 80 + 1 + 30 + 1 + 2 + 20u);
    EXPECT_EQ(extended[extended.size() - 5], 7);

    OperateV2Command operate(kPassword);
    operate.quantity = 1000000;
    operate.text = std::string(200, 'n');
    const auto op = bytesOf(operate);
    EXPECT_EQ(op.size(), 2 + 4 + 1 + 6 + 5 * 3 + 4 + 128u);
    EXPECT_EQ((Bytes(op.begin() + 7, op.begin() + 13)), (Bytes{0x40, 0x42, 0x0F, 0, 0, 0}));
}

TEST(Commands, Validation)
{
    struct Case
    {
        const char *name;
        bool valid;
        bool expected;
    };
    const Case cases[] = {
        {"DD 64 bytes block 127", UploadDataCommand(kPassword, 0, 127, Bytes(64)).validate(nullptr), true},
        {"DD 65 bytes", UploadDataCommand(kPassword, 0, 0, Bytes(65)).validate(nullptr), false},
        {"DD block 128", UploadDataCommand(kPassword, 0, 128, Bytes(1)).validate(nullptr), false},
        {"FF61 255", CheckMarkingItemCommand(kPassword, 1, 0, Bytes(255), Bytes(255)).validate(nullptr), true},
        {"FF61 code 256", CheckMarkingItemCommand(kPassword, 1, 0, Bytes(256), {}).validate(nullptr), false},
        {"FF61 data 256", CheckMarkingItemCommand(kPassword, 1, 0, {}, Bytes(256)).validate(nullptr), false},
        {"FF67 255", AssignMarkCommand(kPassword, std::string(255, 'm'), 0).validate(nullptr), true},
        {"FF67 256", AssignMarkCommand(kPassword, std::string(256, 'm'), 0).validate(nullptr), false},
        {"4E agrees", LoadGraphics512Command(kPassword, 3, 0, 2, 0, Bytes(6)).validate(nullptr), true},
        {"4E disagrees", LoadGraphics512Command(kPassword, 3, 0, 2, 0, Bytes(5)).validate(nullptr), false},
        {"FF33 agrees", WriteFsDataCommand(kPassword, 0, 3, Bytes(3)).validate(nullptr), true},
        {"FF33 disagrees", WriteFsDataCommand(kPassword, 0, 3, Bytes(4)).validate(nullptr), false},
        {"plain", CashInCommand(kPassword, 1).validate(nullptr), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.valid, c.expected) << c.name;
}

TEST(ByteStreamWriting, WindowAndPositions)
{
    ByteStream stream(4);
    EXPECT_EQ(stream.position(), 4u);
    EXPECT_EQ(stream.end(), 4u);
    try {
        stream.setStringSize(5, 3);
        FAIL() << "no exception";
    } catch (const OutOfRangeException &error) {
        EXPECT_EQ(error.code(), -9);
        EXPECT_STREQ(error.what(), "min string size must be less then max string size");
    }
    stream.reset(false);
    stream.writeU16(0x0201).writeU8(3);
    EXPECT_EQ(stream.buffer().size(), 4u);
    stream.write("\x04\x05", 2);
    EXPECT_EQ(stream.buffer().size(), 5u);
    EXPECT_EQ(stream.data(), (Bytes{1, 2, 3, 4, 5}));
    stream.setPosition(2);
    EXPECT_EQ(stream.readU8(), 3);
    using Move = void (*)(ByteStream &);
    for (Move bad : {Move([](ByteStream &s) { s.setPosition(6); }), Move([](ByteStream &s) { s.setEnd(2); })}) {
        try {
            bad(stream);
            FAIL() << "no exception";
        } catch (const Exception &error) {
            EXPECT_EQ(error.code(), -11);
            EXPECT_STREQ(error.what(), "ByteStream data position > command end position");
        }
    }
}

} // namespace

// The emulated register's commands: answers from its state, refusals by its
// rules, scripted answers and the command log. Raw protocol-1 bytes over TCP.

#include "hostbytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace hostbytes;
using kktemu::Emulator;
using kktemu::LogEntry;
using kktemu::PasswordUse;
using kktemu::RawPeer;
using kktemu::Scripted;
using kktemu::State;

namespace {

// The factory passwords (settings without an override in the test environment).
constexpr std::uint32_t kOperator = 1;
// Answers repeat the operator number, and for this password it is 30 as well, hence the literal 30
// in the expected bytes below.
constexpr std::uint32_t kAdmin = 30;
// Five FF bytes in the sum field leave the sum to the register: the first test sends them with 2 ×
// 150 and gets a subtotal of 300.
const Bytes kNoSum = le(0xFFFFFFFFFFULL, 5);

// Gives each test a fresh emulator and one TCP connection, so receipts, tables and log entries do
// not leak between tests. Requests go out as raw frames through call(), while `emu` lets a test
// look at or change the state behind the wire.
class Register : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests send passwords 1 and 30 literally; with an override in place the register
        // would expect others and refusals would hide what is being tested.
        if (std::getenv("TARNEK_OPERATOR_PASSWORD") || std::getenv("TARNEK_SYSADMIN_PASSWORD"))
            GTEST_SKIP() << "the environment overrides the factory passwords";
        // The emulator has to exist first, because the peer connects to the port it reports.
        emu = std::make_unique<Emulator>();
        host = std::make_unique<RawPeer>(RawPeer::tcp(emu->port()));
    }

    // Sends one frame, checks the answer's LRC and acknowledges it, so the link is ready for the
    // next command. The result starts with the command code, one byte or two after FF, followed by
    // the result code.
    Bytes call(const Bytes &data) { return v1Call(*host, data); }

    // The last logged command.
    LogEntry lastCommand() const
    {
        // Searches from the end because the log also holds entries of other kinds. With no command
        // logged, the result is a default entry.
        const auto log = emu->log();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->kind == LogEntry::Kind::Command)
                return *it;
        return {};
    }

    // Builds command FF 46. Quantity counts millionths, so 2000000 means two pieces, and takes six
    // bytes; price and sum take five each. The text goes last, without padding, so it alone sets
    // the length of the request.
    static Bytes operation(std::uint64_t quantity, std::uint64_t price, const Bytes &sum, const std::string &text)
    {
        return cmd({0xFF, 0x46}, kAdmin,
                   cat(cat(cat(cat(cat(bytes({1}), le(quantity, 6)), le(price, 5)), sum), le(0, 5)),
                       cat(bytes({0, 1, 4, 1}), kktemu::cp1251(text))));
    }

    // Builds command FF 45 with 16 payment sums of five bytes, a rounding byte, six tax sums and
    // the tax system: 80 + 1 + 30 + 1 = 112 bytes after the password.
    static Bytes close(std::uint64_t cash, std::uint64_t card = 0)
    {
        Bytes fields = cat(le(cash, 5), le(card, 5));
        // Starts at 2 because cash and card already fill the first two of the 16 payment slots.
        for (int i = 2; i < 16; ++i)
            fields = cat(fields, le(0, 5));
        fields.push_back(0);              // rounding
        for (int i = 0; i < 6; ++i)
            fields = cat(fields, le(0, 5)); // taxes
        fields.push_back(1);              // tax system
        return cmd({0xFF, 0x45}, kAdmin, fields);
    }

    // Declared before the peer, so it is destroyed after it: the host side hangs up first.
    std::unique_ptr<Emulator> emu;
    std::unique_ptr<RawPeer> host;
};

// Follows one sale through shift opening, receipt, operation, subtotal and closing, comparing the
// wire answers with the log and the state. The steps build on each other, so their order matters.
TEST_F(Register, ReceiptFromItsOwnStateChangeAndDocumentNumbers)
{
    // Taken before the shift opens: its report uses one number and the receipt the next, which
    // gives the + 2 below.
    const auto documentBefore = emu->state().documentNumber;
    EXPECT_EQ(call(cmd({0xE0}, kAdmin)), bytes({0xE0, 0x00, 30}));
    EXPECT_EQ(call(cmd({0x8D}, kAdmin, bytes({0x00}))), bytes({0x8D, 0x00, 30}));
    EXPECT_EQ(call(operation(2000000, 150, kNoSum, "Борщ")), bytes({0xFF, 0x46, 0x00}));

    const LogEntry op = lastCommand();
    EXPECT_EQ(op.code, 0xFF46);
    EXPECT_EQ(op.password, PasswordUse::SysAdmin);
    EXPECT_EQ(op.field("quantity"), "2000000");
    EXPECT_EQ(op.field("price"), "150");
    EXPECT_EQ(op.field("text"), "Борщ");
    // The operation's first field, 01, follows the code directly; the four password bytes that
    // stood between them on the wire are left out.
    EXPECT_EQ(Bytes(op.bytes.begin(), op.bytes.begin() + 3), bytes({0xFF, 0x46, 0x01})) << "no password in the log";

    // The subtotal is a five-byte number: 2C 01 is 012C, or 300.
    EXPECT_EQ(call(cmd({0x89}, kAdmin)), bytes({0x89, 0x00, 30, 0x2C, 0x01, 0x00, 0x00, 0x00})) << "2 × 150";
    // 200 does not cover the 300 due, so code 69 comes back. The receipt must stay open after this
    // refusal, or the next close could not succeed.
    EXPECT_EQ(call(close(200)), bytes({0xFF, 0x45, 69}));

    // Paying 500 for 300 leaves 200 in change. The 13 bytes after the header are the change (5),
    // the document number (4) and the fiscal sign (4).
    const Bytes closed = call(close(500));
    ASSERT_EQ(closed.size(), 3u + 13u);
    EXPECT_EQ(Bytes(closed.begin(), closed.begin() + 8), cat(bytes({0xFF, 0x45, 0x00}), le(200, 5)));
    EXPECT_EQ(Bytes(closed.begin() + 8, closed.begin() + 12), le(documentBefore + 2, 4)) << "shift report, then receipt";
    const State s = emu->state();
    ASSERT_EQ(s.closedReceipts.size(), 1u);
    EXPECT_EQ(Bytes(closed.begin() + 12, closed.end()), le(s.closedReceipts[0].fiscalSign, 4));
    EXPECT_NE(s.closedReceipts[0].fiscalSign, 0u);
    EXPECT_EQ(s.mode, kktemu::ModeShiftOpen);

    // Closing the receipt leaves the shift open, so opening another one is refused with 60.
    EXPECT_EQ(call(cmd({0xE0}, kAdmin)), bytes({0xE0, 60}));

    // Money registers: department 1 sales of the receipt and the shift, cash in the drawer.
    for (int reg : {0, 121, 241})
        EXPECT_EQ(call(cmd({0x1A}, kAdmin, bytes({reg}))), cat(bytes({0x1A, 0x00, 30}), le(300, 6))) << reg;
}

// Type 81 is bit seven plus type 1, a purchase. The flag has to be stripped before the type
// reaches the mode, and it must not stick to the next receipt.
TEST_F(Register, ACorrectionReceiptIsOpenedWithBitSevenOfItsType)
{
    EXPECT_EQ(call(cmd({0xE0}, kAdmin)), bytes({0xE0, 0x00, 30}));
    EXPECT_EQ(call(cmd({0x8D}, kAdmin, bytes({0x81}))), bytes({0x8D, 0x00, 30}));
    // The mode number holds the receipt type four bits up, next to the base mode, and shows no
    // trace of the correction flag.
    EXPECT_EQ(emu->state().mode, kktemu::ModeReceipt | (kktemu::Buy << 4));
    // An empty receipt closes with zero paid, so these checks need no operation.
    EXPECT_EQ(call(close(0)).size(), 3u + 13u);
    ASSERT_EQ(emu->state().closedReceipts.size(), 1u);
    EXPECT_TRUE(emu->state().closedReceipts.at(0).correction);
    EXPECT_EQ(emu->state().closedReceipts.at(0).type, kktemu::Buy);

    // An ordinary receipt after it is no correction.
    EXPECT_EQ(call(cmd({0x8D}, kAdmin, bytes({0x00}))), bytes({0x8D, 0x00, 30}));
    call(close(0));
    EXPECT_FALSE(emu->state().closedReceipts.at(1).correction);
}

// Password 2 is a row number of the table but not a password stored there, so refusing it shows
// that values are compared, not rows. Refusals carry just the code and 79, without an operator
// number.
TEST_F(Register, PasswordsComeFromItsOwnTableAndNameTheOperator)
{
    struct Case
    {
        std::uint32_t password;
        int result;
        PasswordUse use;
    };
    for (const Case c : {Case{kOperator, 0, PasswordUse::Operator}, Case{kAdmin, 0, PasswordUse::SysAdmin},
                         Case{2, 79, PasswordUse::Wrong}, Case{0, 79, PasswordUse::Wrong},
                         Case{31, 79, PasswordUse::Wrong}}) {
        const Bytes answer = call(cmd({0x10}, c.password));
        ASSERT_GE(answer.size(), 2u);
        EXPECT_EQ(answer[1], c.result) << c.password;
        if (c.result == 0)
            EXPECT_EQ(answer[2], c.password) << "operator number follows the password";
        else
            EXPECT_EQ(answer.size(), 2u);
        // The log names the kind of password used, for refused commands too.
        EXPECT_EQ(lastCommand().password, c.use);
    }
}

// A cell is addressed by table, two-byte row and field: 2, 1, 0, 2 is table 2, row 1, field 2. The
// name comes back as one byte per letter, padded with zeros to the field's 21 bytes: 6 + 15.
TEST_F(Register, TablesHoldWindows1251TextAndWritesAreLoggedDecoded)
{
    emu->update([](State &s) { s.setText(2, 1, 2, "Иванов"); });
    EXPECT_EQ(call(cmd({0x1F}, kAdmin, bytes({2, 1, 0, 2}))),
              cat(bytes({0x1F, 0x00, 0xC8, 0xE2, 0xE0, 0xED, 0xEE, 0xE2}), Bytes(15, 0)));

    Bytes value = kktemu::cp1251("Петров");
    // Writes need the full field width, so the six letters are padded to 21 bytes; a 20-byte value
    // is refused further down.
    value.resize(21, 0);
    EXPECT_EQ(call(cmd({0x1E}, kAdmin, cat(bytes({2, 1, 0, 2}), value))), bytes({0x1E, 0x00}));
    EXPECT_EQ(emu->state().text(2, 1, 2), "Петров");
    const LogEntry write = lastCommand();
    EXPECT_EQ(write.field("table"), "2");
    EXPECT_EQ(write.field("row"), "1");
    EXPECT_EQ(write.field("field"), "2");
    EXPECT_EQ(write.field("value"), "Петров");

    // Numbers: exactly the field's size, within its limits.
    EXPECT_EQ(call(cmd({0x1E}, kAdmin, cat(bytes({6, 1, 0, 1}), le(1800, 2)))), bytes({0x1E, 0x00}));
    EXPECT_EQ(emu->state().number(6, 1, 1), 1800u);
    // The value is the one just accepted; the third byte alone makes it invalid.
    EXPECT_EQ(call(cmd({0x1E}, kAdmin, cat(bytes({6, 1, 0, 1}), le(1800, 3)))), bytes({0x1E, 51}));
    EXPECT_EQ(call(cmd({0x1E}, kAdmin, cat(bytes({2, 1, 0, 2}), Bytes(20, 0x41)))), bytes({0x1E, 51}));
    EXPECT_EQ(call(cmd({0x1F}, kAdmin, bytes({99, 1, 0, 1}))), bytes({0x1F, 51}));
    // Table 2 has 30 rows, as its structure answer below reports, so 31 is the first row past the
    // end.
    EXPECT_EQ(call(cmd({0x1F}, kAdmin, bytes({2, 31, 0, 1}))), bytes({0x1F, 51}));

    // Table structure: a name padded to 40 bytes, the row count in two bytes (30, 0) and the field
    // count.
    Bytes name = kktemu::cp1251("Пароли кассиров и администраторов");
    name.resize(40, 0);
    EXPECT_EQ(call(cmd({0x2D}, kAdmin, bytes({2}))), cat(cat(bytes({0x2D, 0x00}), name), bytes({30, 0, 2})));
    Bytes field = kktemu::cp1251("Пароль");
    field.resize(40, 0);
    // Field structure: a 40-byte name, type 0 for a number, size 4, then the lowest and highest
    // value, each as wide as the field.
    EXPECT_EQ(call(cmd({0x2E}, kAdmin, bytes({2, 1}))),
              cat(cat(cat(bytes({0x2E, 0x00}), field), bytes({0, 4})), cat(le(0, 4), le(0xFFFFFFFF, 4))));
    const Bytes text = call(cmd({0x2E}, kAdmin, bytes({2, 2})));
    EXPECT_EQ(text.size(), 2u + 40u + 2u) << "text fields carry no limits";
}

// Field 1 of table 2 holds the passwords. The test writes 4711 to row 2, checks that the log does
// not reveal it, then uses it to show that the new password works at once.
TEST_F(Register, APasswordWrittenToItsTableIsHiddenInTheLogAndThenAccepted)
{
    EXPECT_EQ(call(cmd({0x1E}, kAdmin, cat(bytes({2, 2, 0, 1}), le(4711, 4)))), bytes({0x1E, 0x00}));
    const LogEntry write = lastCommand();
    EXPECT_EQ(write.field("value"), "(hidden)");
    // The logged bytes keep their length, with zeros in place of the value; the command's own
    // password is left out as usual.
    EXPECT_EQ(write.bytes, bytes({0x1E, 2, 2, 0, 1, 0, 0, 0, 0}));
    // Goes through every entry and field rather than the last command alone, so a copy of the
    // value elsewhere in the log would be found too.
    for (const auto &e : emu->log())
        for (const auto &[name, value] : e.fields)
            EXPECT_EQ(value.find("4711"), std::string::npos) << name;
    const Bytes status = call(cmd({0x10}, 4711));
    ASSERT_GE(status.size(), 3u);
    EXPECT_EQ(status[1], 0);
    EXPECT_EQ(status[2], 2) << "the operator of row 2";
    EXPECT_EQ(lastCommand().password, PasswordUse::Operator);
}

// One request with the expected size of its answer. An empty `setup` means the default state is
// used as it is.
struct LengthCase
{
    const char *name;
    Bytes request;
    std::size_t length;
    std::function<void(State &)> setup;
};

// Lengths count the whole answer, including the command code and the result code. Where a tail is
// optional, the request appears twice, as with the model: 38 bytes with five tail bytes and 33
// without.
TEST_F(Register, EveryAnswerHasTheExactLengthOfItsType)
{
    const std::vector<LengthCase> cases = {
        {"short status", cmd({0x10}, kAdmin), 16, {}},
        {"short status with tail", cmd({0x10}, kAdmin), 17, [](State &s) { s.shortStatusTail = true; }},
        {"long status", cmd({0x11}, kAdmin), 48, {}},
        {"long status with tail", cmd({0x11}, kAdmin), 52, [](State &s) { s.identity.longStatusTailBytes = 4; }},
        {"model", bytes({0xF7, 0x01}), 38, {}},
        {"model without tail", bytes({0xF7, 0x01}), 33, [](State &s) { s.model.tailBytes = 0; }},
        {"device type", bytes({0xFC}), 2 + 6 + 17, {}},
        {"font", cmd({0x26}, kAdmin, bytes({1})), 7, {}},
        {"cash register", cmd({0x1A}, kAdmin, bytes({0})), 9, {}},
        {"printer status", cmd({0xD1}, kAdmin), 12, {}},
        {"FN status", cmd({0xFF, 0x01}, kAdmin), 33, {}},
        {"FN duration", cmd({0xFF, 0x03}, kAdmin), 8, {}},
        {"FN version", cmd({0xFF, 0x04}, kAdmin), 20, {}},
        {"fiscalisation short", cmd({0xFF, 0x09}, kAdmin), 51, {}},
        {"fiscalisation long", cmd({0xFF, 0x09}, kAdmin), 67, [](State &s) { s.fn.fiscalResultsLong = true; }},
        {"session", cmd({0xFF, 0x40}, kAdmin), 8, {}},
        {"FN buffer", cmd({0xFF, 0x30}, kAdmin), 6, {}},
    };
    for (const auto &c : cases) {
        // Starting from the default state each time keeps a tail switched on by one case out of
        // the next.
        emu->update([&](State &s) {
            s = kktemu::defaultState();
            if (c.setup)
                c.setup(s);
        });
        EXPECT_EQ(call(c.request).size(), c.length) << c.name;
    }
}

TEST_F(Register, ModelDescriptionDiffersFromTheDriversBuiltInOne)
{
    const Bytes model = call(bytes({0xF7, 0x01}));
    ASSERT_EQ(model.size(), 38u);
    // Offsets include the command code and the result code, so the description itself starts at 2.
    EXPECT_EQ(Bytes(model.begin() + 2, model.begin() + 10), le(0x000010100000224BULL, 8));
    EXPECT_EQ(Bytes(model.begin() + 27, model.begin() + 29), le(512, 2)) << "maximum command length";
    // The five bytes from offset 33 are the optional tail, the part that is missing when tailBytes
    // is 0.
    EXPECT_EQ(Bytes(model.begin() + 33, model.end()), bytes({26, 27, 28, 26, 21})) << "table numbers";
    EXPECT_EQ(call(cmd({0x26}, kAdmin, bytes({1}))), bytes({0x26, 0x00, 0x40, 0x02, 13, 24, 7}));
    EXPECT_EQ(call(bytes({0xF7, 0x02})), bytes({0xF7, 51})) << "only request type 1";
}

// `result` is the refusal code expected once `setup` has been applied to a default state.
struct RuleCase
{
    const char *rule;
    std::function<void(State &)> setup;
    Bytes request;
    int result;
};

// Each case needs a refusal and an untouched state. The same request can fail for different
// reasons: an operation gives 85 in an open shift without a receipt but 61 when the shift is
// closed.
TEST_F(Register, WhatItsStateForbidsIsRefusedAndChangesNothing)
{
    const auto shiftOpen = [](State &s) { s.mode = kktemu::ModeShiftOpen; };
    const auto receipt = [](State &s) { s.mode = kktemu::ModeReceipt; };
    const std::vector<RuleCase> cases = {
        {"receipt needs an open shift", {}, cmd({0x8D}, kAdmin, bytes({0})), 61},
        {"shift opens only when closed", shiftOpen, cmd({0xE0}, kAdmin), 60},
        {"no shift opening inside a receipt", receipt, cmd({0xE0}, kAdmin), 74},
        {"operation needs a receipt", shiftOpen, operation(1000000, 100, kNoSum, "x"), 85},
        {"operation in a closed shift", {}, operation(1000000, 100, kNoSum, "x"), 61},
        {"blocked mode", [](State &s) { s.mode = 5; }, cmd({0xE0}, kAdmin), 115},
        {"cash out beyond the drawer", shiftOpen, cmd({0x51}, kAdmin, le(100, 5)), 70},
        {"no receipt after 24 hours", [](State &s) { s.mode = kktemu::ModeShiftOver24h; },
         cmd({0x8D}, kAdmin, bytes({0})), 78},
        {"shift report needs an open shift", {}, cmd({0x41}, kAdmin), 61},
        {"cashless above the receipt",
         [](State &s) {
             // The receipt holds one piece at 100, so a card payment of 150 exceeds it. Cash may
             // exceed the total, as change is given; card payments may not.
             s.mode = kktemu::ModeReceipt;
             s.operations.push_back(kktemu::Operation{1, 1000000, 100, 100});
         },
         close(0, 150), 77},
        {"unknown command", {}, bytes({0x77, 0x1E, 0, 0, 0}), 55},
        {"wrong length", {}, cat(cmd({0x10}, kAdmin), bytes({0})), 51},
        {"too short for the password", {}, bytes({0x10, 0x1E}), 51},
        {"receipt type out of range", shiftOpen, cmd({0x8D}, kAdmin, bytes({4})), 51},
        {"correction type out of range", shiftOpen, cmd({0x8D}, kAdmin, bytes({0x84})), 51},
        {"zero quantity", receipt, operation(0, 100, kNoSum, "x"), 51},
    };
    for (const auto &c : cases) {
        emu->update([&](State &s) {
            s = kktemu::defaultState();
            if (c.setup)
                c.setup(s);
        });
        // Taken after the setup, so the comparison shows just what the command did.
        const State before = emu->state();
        const Bytes answer = call(c.request);
        ASSERT_GE(answer.size(), 2u) << c.rule;
        // The result code is the last byte of a refusal whether the command code has one byte or
        // two, so back() serves both.
        EXPECT_EQ(answer.back(), c.result) << c.rule;
        const State after = emu->state();
        EXPECT_EQ(after.mode, before.mode) << c.rule;
        EXPECT_EQ(after.documentNumber, before.documentNumber) << c.rule;
        EXPECT_EQ(after.operations.size(), before.operations.size()) << c.rule;
        EXPECT_EQ(after.cashRegisters, before.cashRegisters) << c.rule;
    }
}

// Scripted answers are queued per command code and used up one per call. After the last one the
// real command runs again, which the ordinary answer after each script shows.
TEST_F(Register, ScriptedAnswersComeFirstThenTheRegisterAnswersAgain)
{
    emu->script(0xF7, {Scripted::code(55)});
    EXPECT_EQ(call(bytes({0xF7, 0x01})), bytes({0xF7, 0x37}));
    EXPECT_EQ(call(bytes({0xF7, 0x01})).size(), 38u);

    emu->update([](State &s) { s.setText(2, 30, 2, "Админ"); });
    // Two entries refuse two reads; the third read then returns the name set above, padded to 21
    // bytes.
    emu->script(0x1F, {Scripted::code(80), Scripted::code(80)});
    EXPECT_EQ(call(cmd({0x1F}, kAdmin, bytes({2, 30, 0, 2}))), bytes({0x1F, 0x50}));
    EXPECT_EQ(call(cmd({0x1F}, kAdmin, bytes({2, 30, 0, 2}))), bytes({0x1F, 0x50}));
    Bytes name = kktemu::cp1251("Админ");
    name.resize(21, 0);
    EXPECT_EQ(call(cmd({0x1F}, kAdmin, bytes({2, 30, 0, 2}))), cat(bytes({0x1F, 0x00}), name));

    // Exact bytes, and a scripted refusal runs nothing.
    emu->script(0xFC, {Scripted::answer(bytes({0xFC, 0x00, 0x01}))});
    EXPECT_EQ(call(bytes({0xFC})), bytes({0xFC, 0x00, 0x01}));
    // The shift must still be closed afterwards: a scripted refusal replaces the command instead
    // of following it.
    emu->script(0xE0, {Scripted::code(80)});
    EXPECT_EQ(call(cmd({0xE0}, kAdmin)), bytes({0xE0, 0x50}));
    EXPECT_EQ(emu->state().mode, kktemu::ModeShiftClosed);
    EXPECT_TRUE(lastCommand().scripted);
}

TEST_F(Register, ErrorTextsDescribeTheLastErrorOrAGivenCode)
{
    // The wrong password is sent on purpose and its answer ignored; it leaves the error that the
    // request without a code then describes.
    call(cmd({0x10}, 12345));
    EXPECT_EQ(call(bytes({0x6B})), cat(bytes({0x6B, 0x00}), kktemu::cp1251("Неверный пароль")));
    EXPECT_EQ(call(bytes({0x6B, 61})), cat(bytes({0x6B, 0x00}), kktemu::cp1251("Смена не открыта – операция невозможна")));
}

// Reads a waiting message out in blocks, then writes an answer back in. The order matters: the
// length has to be announced with FF 32 before FF 33 brings data, and the finished answer removes
// the outgoing message.
TEST_F(Register, FiscalStorageBufferCarriesTheOperatorExchange)
{
    // 300 bytes do not fit one 200-byte block, so reading takes two requests. The counting pattern
    // would reveal a wrong offset.
    Bytes message(300);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(i);
    emu->update([&](State &s) { s.fn.outgoing = message; });
    // The answer gives the message length, 2C 01 for 300, and then the block size, 200.
    EXPECT_EQ(call(cmd({0xFF, 0x30}, kAdmin)), bytes({0xFF, 0x30, 0x00, 0x2C, 0x01, 200}));
    EXPECT_EQ(call(cmd({0xFF, 0x31}, kAdmin, bytes({0, 0, 200}))),
              cat(bytes({0xFF, 0x31, 0x00}), Bytes(message.begin(), message.begin() + 200)));
    // The request holds a two-byte offset and a one-byte length; 200 + 100 ends exactly at the
    // last byte and is still allowed.
    EXPECT_EQ(call(cmd({0xFF, 0x31}, kAdmin, bytes({200, 0, 100}))),
              cat(bytes({0xFF, 0x31, 0x00}), Bytes(message.begin() + 200, message.end())));
    // 250 + 100 reaches past the 300 bytes, so the read is refused instead of cut short.
    EXPECT_EQ(call(cmd({0xFF, 0x31}, kAdmin, bytes({250, 0, 100}))), bytes({0xFF, 0x31, 51}));

    EXPECT_EQ(call(cmd({0xFF, 0x33}, kAdmin, cat(bytes({0, 0, 2}), bytes({1, 2})))), bytes({0xFF, 0x33, 2}))
        << "no write started";
    // Announces 40 bytes in total; the single block below fills them, which completes the answer
    // without a further command.
    EXPECT_EQ(call(cmd({0xFF, 0x32}, kAdmin, le(40, 2))), bytes({0xFF, 0x32, 0x00, 200}));
    const Bytes answer(40, 0x5A);
    EXPECT_EQ(call(cmd({0xFF, 0x33}, kAdmin, cat(bytes({0, 0, 40}), answer))), bytes({0xFF, 0x33, 0x00}));
    const State s = emu->state();
    ASSERT_EQ(s.fn.operatorAnswers.size(), 1u);
    EXPECT_EQ(s.fn.operatorAnswers[0], answer);
    EXPECT_EQ(call(cmd({0xFF, 0x30}, kAdmin)), bytes({0xFF, 0x30, 0x00, 0x00, 0x00, 200})) << "message delivered";
}

TEST_F(Register, UploadsGraphicsAndMarkingAreKeptAndAnswered)
{
    // A tag, a length and four letters make eight bytes. The upload is split after five, inside
    // the value, so the blocks have to be joined before they make sense.
    const Bytes tlv = cat(cat(le(1008, 2), le(4, 2)), bytes({'a', 'b', 'c', 'd'}));
    EXPECT_EQ(call(cmd({0xDD}, kAdmin, cat(bytes({1, 0}), Bytes(tlv.begin(), tlv.begin() + 5)))), bytes({0xDD, 0, 30}));
    EXPECT_EQ(call(cmd({0xDD}, kAdmin, cat(bytes({1, 1}), Bytes(tlv.begin() + 5, tlv.end())))), bytes({0xDD, 0, 30}));
    // One byte above the 64 a block may hold. This refusal and the next must leave the blocks
    // collected so far intact, because FF 64 then stores the TLV whole.
    EXPECT_EQ(call(cmd({0xDD}, kAdmin, cat(bytes({1, 2}), Bytes(65, 0)))), bytes({0xDD, 51}));
    EXPECT_EQ(call(cmd({0xDD}, kAdmin, bytes({1, 128}))), bytes({0xDD, 51}));
    EXPECT_EQ(call(cmd({0xFF, 0x64}, kAdmin)), bytes({0xFF, 0x64, 0x00}));
    ASSERT_EQ(emu->state().documentTlv.size(), 1u);
    EXPECT_EQ(emu->state().documentTlv[0], tlv);

    EXPECT_EQ(call(cmd({0x4E}, kAdmin, bytes({2, 5, 0, 2, 0, 1, 0xAA, 0xBB, 0xCC, 0xDD}))), bytes({0x4E, 0, 30}));
    EXPECT_EQ(emu->state().graphicsLines.at(6), bytes({0xCC, 0xDD}));
    // Two lines of two bytes need four data bytes, and one is given.
    EXPECT_EQ(call(cmd({0x4E}, kAdmin, bytes({2, 5, 0, 2, 0, 1, 0xAA}))), bytes({0x4E, 51})) << "data short";
    EXPECT_EQ(call(cmd({0x4D}, kAdmin, bytes({5, 0, 6, 0, 1, 1, 0}))), bytes({0x4D, 0, 30}));

    const Bytes code = kktemu::cp1251("010460406000590021N4N57RTCBUZTQ");
    EXPECT_EQ(call(cmd({0xFF, 0x61}, kAdmin, cat(bytes({1, 0, static_cast<int>(code.size()), 0}), code))),
              bytes({0xFF, 0x61, 0x00, 0x0F, 0x00, 0x04, 0x02, 0x00, 0x0F}));
    EXPECT_EQ(call(cmd({0xFF, 0x67}, kAdmin, cat(bytes({static_cast<int>(code.size())}), code))),
              bytes({0xFF, 0x67, 0x00, 0x44, 0x4D, 0x01}));
    // With four more bytes after the code the answer grows by four zero bytes as well. Both forms
    // store a code, hence the two assigned codes below.
    EXPECT_EQ(call(cmd({0xFF, 0x67}, kAdmin, cat(cat(bytes({static_cast<int>(code.size())}), code), le(255, 4)))),
              bytes({0xFF, 0x67, 0x00, 0x44, 0x4D, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(call(cmd({0xFF, 0x69}, kAdmin, bytes({1}))), bytes({0xFF, 0x69, 0x00, 0x0F}));
    const State s = emu->state();
    EXPECT_EQ(s.marking.checkedCodes.at(0), code);
    EXPECT_EQ(s.marking.assignedCodes.size(), 2u);
    EXPECT_EQ(s.marking.decisions, std::vector<std::uint8_t>{1});
}

// Reads 0, writes 1 and looks for it in the state, for three fields across the row.
TEST_F(Register, ReceiptSettingsHoldOneByteNumbers)
{
    for (int field : {7, 36, 69}) {
        EXPECT_EQ(call(cmd({0x1F}, kAdmin, bytes({17, 1, 0, field}))), bytes({0x1F, 0, 0})) << field;
        EXPECT_EQ(call(cmd({0x1E}, kAdmin, bytes({17, 1, 0, field, 1}))), bytes({0x1E, 0})) << field;
        EXPECT_EQ(emu->state().number(17, 1, static_cast<std::uint8_t>(field)), 1u) << field;
    }
    // Type 0 (number), size 1.
    const Bytes structure = call(cmd({0x2E}, kAdmin, bytes({17, 69})));
    // Header 2, name 40, type, size and one byte for each limit make 46; the type therefore sits
    // at offset 42 and the size at 43.
    ASSERT_EQ(structure.size(), 2u + 40 + 2 + 1 + 1);
    EXPECT_EQ(structure[42], 0);
    EXPECT_EQ(structure[43], 1);
    EXPECT_EQ(call(cmd({0x1E}, kAdmin, bytes({17, 1, 0, 69, 1, 0}))), bytes({0x1E, 51})) << "two bytes";
}

// Uploads number their 64-byte blocks from 0, but the print command counts them from 1. Mixing the
// two up would print from the wrong place.
TEST_F(Register, TwoDimensionalBarcodeStartBlockCountsFromOne)
{
    // 130 bytes make two full blocks and one of two bytes, so a short last block is covered too.
    Bytes data(130, 0);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    for (int block = 0; block < 3; ++block) {
        const auto from = data.begin() + block * 64;
        const Bytes part(from, std::min(from + 64, data.end()));
        ASSERT_EQ(call(cmd({0xDD}, kAdmin, cat(bytes({0, block}), part))), bytes({0xDD, 0, 30}));
    }
    // Varies just the length and the start block; the other parameters stay fixed so that a
    // refusal can come from these two alone.
    const auto print = [&](int start, int length) {
        return call(cmd({0xDE}, kAdmin, cat(cat(bytes({3}), le(length, 2)), bytes({start, 0, 0, 0, 0, 0, 1}))));
    };
    EXPECT_EQ(print(0, 130), bytes({0xDE, 51})) << "block 0 does not exist";
    EXPECT_EQ(print(1, 131), bytes({0xDE, 51})) << "longer than the upload";
    EXPECT_EQ(print(1, 130), bytes({0xDE, 0, 30}));
    EXPECT_EQ(emu->state().printed.back().data, data);
    // Block 2 is the upload's block 1.
    EXPECT_EQ(print(2, 66), bytes({0xDE, 0, 30}));
    EXPECT_EQ(emu->state().printed.back().data, Bytes(data.begin() + 64, data.end()));
}

// A protocol-1 frame has a one-byte length. With the three header bytes, 251 data bytes make an
// answer of 254, which still goes out; one more and the register answers 51 instead.
TEST_F(Register, ProtocolOneRefusesAnAnswerItCannotFrame)
{
    // The message and the block size are both larger than the 252 bytes requested, so neither of
    // them can be the reason for the refusal.
    emu->update([](State &s) {
        s.fn.outgoing = Bytes(300, 0x11);
        s.fn.outgoingBlockSize = 255;
    });
    EXPECT_EQ(call(cmd({0xFF, 0x31}, kAdmin, bytes({0, 0, 251}))).size(), 3u + 251u);
    EXPECT_EQ(call(cmd({0xFF, 0x31}, kAdmin, bytes({0, 0, 252}))), bytes({0xFF, 0x31, 51}));
}

} // namespace

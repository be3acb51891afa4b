// Texts from the task on their way into the register's fields, through the
// JSON tasks and the register emulator on a pseudo-terminal: control bytes
// as spaces, what Windows-1251 lacks as "?", fields shortened to the fiscal
// limits with a warning, and texts that look like commands kept as written.

#include "japitest.h"

#include "tarnek/codepages.h"

using namespace japitest;

namespace {

// Each test sends a task with awkward texts and compares the bytes the register ended up with:
// item names in its receipts, the cashier in tag 1021 and printed lines.
class JapiTexts : public testing::Test
{
protected:
    // A register with shift 7 open, on a pseudo-terminal.
    void SetUp() override
    {
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(kktemu::Protocol::V1, kktemu::Link::Pty));
        emu->update([](kktemu::State &s) {
            s.mode = kktemu::ModeShiftOpen;
            s.sessionNumber = 7;
            s.receiptNumber = 3;
            s.documentNumber = 41;
        });
        configureOn("serial://" + emu->ptyPath() + "?timeout=2000&protocol=v1&baudrate=115200");
        // Drops the commands that configuring sent, so the first FF0C in the log comes from the
        // test's task.
        emu->clearLog();
    }

    // The logged commands with `code`, in order.
    std::vector<LogEntry> all(std::uint16_t code) const { return commandsWith(*emu, code); }

    // Owned by the fixture, which the test framework builds anew for every test.
    std::unique_ptr<kktemu::Emulator> emu;
};

// The character is a string because a Cyrillic letter takes two bytes in UTF-8. The count is in
// letters: 300 of them make 600 bytes.
std::string repeated(const std::string &character, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += character;
    return text;
}

// The two texts take different ways: the cashier goes out as tag 1021, the name becomes the text
// of the receipt's operation.
Json saleOf(const std::string &cashier, const std::string &name)
{
    return Json{{"type", "sell"},
                {"password", 30},
                {"operator", {{"name", cashier}}},
                {"items", {position(name, 1)}},
                {"payments", {{{"type", "cash"}, {"sum", 1}}}}};
}

struct TextCase
{
    const char *what;
    // A std::string, since one of the texts holds a zero byte that would end a C string.
    std::string text;
    // What the register holds: the Windows-1251 name of the line.
    std::string expected;
};

} // namespace

TEST_F(JapiTexts, TextsReachTheRegisterWholeAndClean)
{
    // Each character that Windows-1251 lacks becomes one "?", however many bytes it has in UTF-8.
    // Each control byte becomes one space, so "\r\n" leaves two. The zero byte is added as a
    // separate character because a literal would stop at it.
    const std::vector<TextCase> cases{
        {"emoji", "Пицца 🍕 ok", tarnek::toDeviceText("Пицца ? ok", 0)},
        {"outside Windows-1251", "Crème ā 中 ş ok", "Cr?me ? ? ? ok"},
        {"control bytes", std::string("Чай") + '\0' + "с\x17лимоном\r\nok", tarnek::toDeviceText("Чай с лимоном  ok", 0)},
        {"command-like text", "X'/><DO CHECK='CANCEL'/> \"q\" it's <b> & <i>", "X'/><DO CHECK='CANCEL'/> \"q\" it's <b> & <i>"},
    };
    for (const auto &c : cases) {
        // Without this, tags.at(0) would still be the cashier of the first case.
        emu->clearLog();
        // Receipts pile up over the cases, so each one is checked against the count before it.
        const std::size_t before = emu->state().closedReceipts.size();
        const Json answer = Json::parse(run(saleOf(c.text, c.text)));
        ASSERT_TRUE(answer.contains("fiscalParams")) << c.what << ": " << answer.dump();
        // Replaced characters are not reported; only shortening brings a warning.
        EXPECT_FALSE(answer.contains("warnings")) << c.what << ": " << answer.dump();
        // Kept in a local variable because `operation` refers into it.
        const auto state = emu->state();
        ASSERT_EQ(state.closedReceipts.size(), before + 1) << c.what;
        const auto &operation = state.closedReceipts.back().operations.at(0);
        EXPECT_EQ(std::string(operation.text.begin(), operation.text.end()), c.expected) << c.what;
        // The cashier's tag in code page 866.
        const auto tags = all(0xFF0C);
        ASSERT_FALSE(tags.empty()) << c.what;
        // The same text reaches the register in two encodings, so the expected Windows-1251 bytes
        // are converted before comparing.
        EXPECT_EQ(payloadOf(tags.at(0)), tlvBlock(1021, bytesOf(tarnek::cp1251ToCp866(c.expected)))) << c.what;
    }
}

TEST_F(JapiTexts, ALongCashierAndNameAreShortenedAndTheSaleGoesOn)
{
    const std::string cashier = repeated("К", 300);
    const std::string name = repeated("Щ", 300);
    const Json answer = Json::parse(run(saleOf(cashier, name)));
    ASSERT_TRUE(answer.contains("fiscalParams")) << answer.dump();
    // Both texts are too long, and each shortened field is named by its tag.
    EXPECT_EQ(answer["warnings"]["textShortened"], (Json{"tag 1021", "tag 1030"})) << answer.dump();
    const auto state = emu->state();
    ASSERT_EQ(state.closedReceipts.size(), 1u);
    const auto &operation = state.closedReceipts.back().operations.at(0);
    // The limit counts characters, not UTF-8 bytes: 128 letters stay, although they were 256 bytes
    // in the task.
    EXPECT_EQ(std::string(operation.text.begin(), operation.text.end()), tarnek::toDeviceText(repeated("Щ", 128), 0));
    const auto tags = all(0xFF0C);
    ASSERT_FALSE(tags.empty());
    // The cashier's limit is 64 characters, half that of the item's name.
    EXPECT_EQ(payloadOf(tags.at(0)), tlvBlock(1021, bytesOf(tarnek::utf8ToCp866(repeated("К", 64)))));
}

TEST_F(JapiTexts, APrintedLineKeepsWhatItCanShow)
{
    // The second text is split into several literals because "\x00b" would be read as one escape,
    // and its length 5 is given so that the zero byte does not end it.
    const Json task{{"type", "nonFiscal"},
                    {"password", 30},
                    {"items",
                     {{{"type", "text"}, {"text", "Пицца 🍕 ok"}, {"wrap", "none"}},
                      {{"type", "text"}, {"text", std::string("a\x00" "b\x1F" "c", 5)}, {"wrap", "none"}}}}};
    const Json answer = Json::parse(run(task));
    EXPECT_NE(answer.value("status", std::string()), "failed") << answer.dump();
    // The register pads a line with zero bytes: the text is what precedes
    // them.
    std::vector<std::string> printed;
    for (const auto &item : emu->state().printed) {
        const std::string line(item.data.begin(), item.data.end());
        // A zero byte left in the text would cut the line here to "a" and fail the last check. A
        // line without padding is kept whole, as find() then returns npos.
        printed.push_back(line.substr(0, line.find('\0')));
    }
    // Searched for rather than taken by index, so other lines may be printed before it; the second
    // text must follow directly.
    const auto first = std::find(printed.begin(), printed.end(), tarnek::toDeviceText("Пицца ? ok", 0));
    ASSERT_NE(first, printed.end());
    ASSERT_NE(first + 1, printed.end());
    EXPECT_EQ(*(first + 1), "a b c");
}

TEST_F(JapiTexts, AShiftWithALongCashierClosesWithAWarning)
{
    // The control byte stands after 300 letters, far beyond the limit, so it is cut off with the
    // rest.
    const Json answer = Json::parse(run(Json{{"type", "closeShift"},
                                             {"password", 30},
                                             {"operator", {{"name", repeated("К", 300) + "\x17"}}}}));
    EXPECT_NE(answer.value("status", std::string()), "failed") << answer.dump();
    // The shift tasks report shortening in the same form as a sale.
    EXPECT_EQ(answer["warnings"]["textShortened"], Json{"tag 1021"}) << answer.dump();
    const auto tags = all(0xFF0C);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(payloadOf(tags.at(0)), tlvBlock(1021, bytesOf(tarnek::utf8ToCp866(repeated("К", 64)))));
    // The fixture opened the shift, so this mode can only come from the closing.
    EXPECT_EQ(emu->state().mode, kktemu::ModeShiftClosed) << "the shift was closed";
}

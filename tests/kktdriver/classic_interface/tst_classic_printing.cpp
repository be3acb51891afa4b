// Printing outside the fiscal documents against the register emulator.

#include "classictest.h"

namespace {

using classictest::Bytes;
using classictest::Connected;
using hostbytes::bytes;

// The tests drive the public interface object ci, set its properties through impl(), and then read
// back what the register emulator logged: last(code) for the newest command of a code, all(code)
// for the whole series and commands() for the complete log.
class ClassicPrinting : public Connected
{
protected:
    // The texts of the printed 2F lines (up to their padding).
    std::vector<std::string> lines() const
    {
        // Every 2F command since the last clearLog() is counted, in sending order, so a test that
        // checks line counts twice has to clear the log in between.
        std::vector<std::string> out;
        for (const auto &e : all(0x2F))
            out.push_back(e.field("text"));
        return out;
    }
};

TEST_F(ClassicPrinting, PrintFlagsComeFromTheDestinationProperties)
{
    connect();
    impl().StringQuantity.set(3);
    ASSERT_EQ(ci->FeedDocument(), 0);
    // A fresh object has UseReceiptRibbon on and the other destinations off, which gives 2. Adding
    // the journal ribbon and delayed printing below raises it by 0x81 to 0x83.
    EXPECT_EQ(last(0x29).field("flags"), "2");
    EXPECT_EQ(last(0x29).field("lines"), "3");
    impl().DelayedPrint.set(true);
    impl().UseJournalRibbon.set(true);
    ASSERT_EQ(ci->FeedDocument(), 0);
    EXPECT_EQ(last(0x29).field("flags"), std::to_string(0x83));
    impl().UseReceiptRibbon.set(false);
    impl().DelayedPrint.set(false);
    impl().UseJournalRibbon.set(false);
    impl().UseSlipDocument.set(true);
    impl().UseSlipCheck.set(true);
    impl().CarryStrings.set(true);
    ASSERT_EQ(ci->FeedDocument(), 0);
    EXPECT_EQ(last(0x29).field("flags"), std::to_string(0x4C));
    // The line count travels as one byte, so 256 is refused with -8. The log is cleared first so
    // that the empty commands() proves the refusal came before anything was sent.
    impl().StringQuantity.set(256);
    emu->clearLog();
    EXPECT_EQ(ci->FeedDocument(), -8);
    EXPECT_TRUE(commands().empty());

    // Unlike the line count, this mode is not refused when it is too large: 0x101 reaches the
    // register as 1, its upper part dropped.
    impl().FinishDocumentMode.set(0x101);
    ASSERT_EQ(ci->FinishDocument(), 0);
    EXPECT_EQ(last(0x53).field("mode"), "1");
    EXPECT_EQ(ci->PrintBarcodeGraph(), -12);
}

TEST_F(ClassicPrinting, ALineGoesInTheRegistersCodePage)
{
    connect();
    impl().FontType.set(2);
    impl().StringForPrinting.set("Итого: 5 шт.");
    ASSERT_EQ(ci->PrintStringWithFont(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(last(0x2F).field("font"), "2");
    EXPECT_EQ(last(0x2F).field("text"), "Итого: 5 шт.");
    // The "text" field is readable UTF-8 again, so the raw printed bytes are compared too. Four
    // Cyrillic letters take four bytes in Windows-1251 but eight in UTF-8, which makes an
    // unconverted line fail here.
    const Bytes printed = emu->state().printed.back().data;
    EXPECT_EQ(Bytes(printed.begin(), printed.begin() + 4), kktemu::cp1251("Итог"));
    EXPECT_EQ(impl().OperatorNumber.get(), 1);
}

TEST_F(ClassicPrinting, WrappedTextIsCutByTheFontsWidthAndTheCommandsWindow)
{
    // FontType counts from 1, so font 1 is fonts[0]. With 576 dots of paper and 18 dots per
    // character a line holds 576 / 18 = 32 characters, and 70 characters become 32 + 32 + 6.
    connect([](kktemu::State &s) { s.fonts[0] = {576, 18, 24}; });
    impl().WrapStrings.set(true);
    impl().FontType.set(1);
    impl().StringForPrinting.set(std::string(70, 'a'));
    ASSERT_EQ(ci->PrintStringWithFont(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(32, 'a'), std::string(32, 'a'), std::string(6, 'a')}));

    emu->clearLog();
    // An exact multiple of the width, 64 = 2 * 32, must not leave an empty third line.
    impl().StringForPrinting.set(std::string(64, 'b'));
    ASSERT_EQ(ci->PrintStringWithFont(), 0);
    EXPECT_EQ(lines().size(), 2u);

    // A character Windows-1251 has not, or bad UTF-8: one "?" each, the
    // rest of the line printed; a control byte prints as a space.
    emu->clearLog();
    // The literal "a\x17" "b" is split because a hex escape takes every hex digit that follows;
    // written in one piece, the b would become part of the escape.
    for (const char *text : {"пицца 🍕", "\xC3", "a\x17" "b"}) {
        impl().StringForPrinting.set(text);
        EXPECT_EQ(ci->PrintStringWithFont(), 0);
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{"пицца ?", "?", "a b"}));
    emu->clearLog();

    // A font the register does not have.
    for (const int font : {0, 8}) {
        // The register has seven fonts, so 0 and 8 lie just outside both ends. The log was cleared
        // before the loop, and its emptiness afterwards covers both refusals.
        impl().StringForPrinting.set("x");
        impl().FontType.set(font);
        EXPECT_EQ(ci->PrintStringWithFont(), -8) << font;
    }
    EXPECT_TRUE(commands().empty());
}

TEST_F(ClassicPrinting, AFontWithoutCharactersPerLineEndsTheWrapping)
{
    // A character of 20 dots does not fit a width of 10: 10 / 20 is 0 characters per line. Cutting
    // pieces of length 0 would never advance through the text, so the call has to end with -8.
    connect([](kktemu::State &s) { s.fonts[0] = {10, 20, 24}; });
    impl().WrapStrings.set(true);
    impl().FontType.set(1);
    impl().StringForPrinting.set("text");
    EXPECT_EQ(ci->PrintStringWithFont(), -8);
    EXPECT_TRUE(commands().empty());
}

TEST_F(ClassicPrinting, AModelOfKindOneWrapsAtTheCommandsWindow)
{
    // Kind 1 by its model number, without flag 23: 64 bytes per command.
    connect([](kktemu::State &s) { s.deviceType.model = 16; });
    // FontType is left at its default of 1 here. The 100 characters split at the 64 byte window
    // into 64 + 36.
    impl().WrapStrings.set(true);
    impl().StringForPrinting.set(std::string(100, 'c'));
    ASSERT_EQ(ci->PrintStringWithFont(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(64, 'c'), std::string(36, 'c')}));

    // With flag 23 a command carries 247 bytes on protocol 1.
    connect([](kktemu::State &s) { s.model.flags |= 1ull << 23; });
    impl().WrapStrings.set(true);
    impl().StringForPrinting.set(std::string(300, 'd'));
    ASSERT_EQ(ci->PrintStringWithFont(), 0) << impl().ResultCodeDescription.get();
    // 300 = 247 + 53. The list holds no "c" lines, so the second connect() also started with a log
    // free of the first part's commands.
    EXPECT_EQ(lines(), (std::vector<std::string>{std::string(247, 'd'), std::string(53, 'd')}));
}

TEST_F(ClassicPrinting, LinearBarcodesTakeTheFirstTwelveDigits)
{
    connect();
    // Leading blanks are skipped, reading stops at the first character that is no digit, and
    // digits after the twelfth are dropped. So "  42abc" gives 42, while "abc" further down yields
    // no digit at all and is refused with -8.
    const std::pair<const char *, const char *> cases[] = {
        {"1234567890123456", "123456789012"},
        {"123456789012ABC", "123456789012"},
        {"  42abc", "42"},
    };
    for (const auto &[text, number] : cases) {
        ci->Set_BarCode(text);
        ASSERT_EQ(ci->PrintBarCode(), 0) << text;
        EXPECT_EQ(last(0xC2).field("number"), number) << text;
    }
    emu->clearLog();
    ci->Set_BarCode("abc");
    EXPECT_EQ(ci->PrintBarCode(), -8);
    EXPECT_TRUE(commands().empty());
}

TEST_F(ClassicPrinting, GraphicsAreCheckedBeforeTheyAreLoaded)
{
    connect();
    struct Case
    {
        int buffer, length, first, count;
        int result;
    };
    // The first four rows sit on both sides of the line length limit, which depends on the buffer
    // type: 64 bytes for type 1 and 40 for type 0. The others each put one value out of range: the
    // buffer type, a zero length, the first line or the line count.
    const Case cases[] = {
        {1, 64, 1, 2, 0}, {1, 65, 1, 2, -8}, {0, 40, 1, 2, 0},  {0, 41, 1, 2, -8},
        {2, 10, 1, 2, -8}, {0, 0, 1, 2, -8}, {0, 10, 0, 2, -8}, {1, 10, 601, 1, -8},
        {0, 10, 1, 1201, -8},
    };
    for (const auto &c : cases) {
        emu->clearLog();
        impl().GraphBufferType.set(c.buffer);
        impl().LineLength.set(c.length);
        impl().FirstLineNumber.set(c.first);
        impl().LineNumber.set(c.count);
        // This is the data for two lines of c.length bytes, so a row with a count of 2 cannot be
        // refused for short data. The max() keeps the data from being empty when the length is 0.
        impl().LineData.set(std::string(static_cast<std::size_t>(std::max(c.length, 1)) * 2, '\x55'));
        EXPECT_EQ(ci->LoadGraphics512(), c.result) << c.buffer << " " << c.length << " " << c.first << " " << c.count;
        // A good load sends a single command although it carries two lines; a refused one sends
        // nothing.
        EXPECT_EQ(commands().size(), c.result == 0 ? 1u : 0u);
    }
    impl().GraphBufferType.set(0);
    impl().LineLength.set(10);
    impl().LineNumber.set(3);
    // Three lines of 10 bytes need 30, so 29 is short by one.
    impl().LineData.set(std::string(29, 'x'));
    EXPECT_EQ(ci->LoadGraphics512(), -8) << "data short";

    impl().FirstLineNumber.set(1);
    impl().LastLineNumber.set(2);
    impl().VertScale.set(2);
    impl().HorizScale.set(7);
    EXPECT_EQ(ci->PrintGraphics512(), -8);
    impl().HorizScale.set(6);
    ASSERT_EQ(ci->PrintGraphics512(), 0);
    EXPECT_EQ(last(0x4D).field("horizScale"), "6");
    EXPECT_EQ(last(0x4D).field("flags"), "2");
}

TEST_F(ClassicPrinting, TwoDimensionalBarcodesAreUploadedThenPrinted)
{
    connect();
    std::string data(130, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('A' + i % 26);
    // 130 bytes are cut into uploads of 64, 64 and 2 bytes, numbered from BlockNumber, and one DE
    // command then prints them.
    ci->Set_BarCode(data);
    impl().BlockNumber.set(0);
    impl().BarcodeStartBlockNumber.set(1);
    impl().BarcodeType.set(3);
    // This 17 deliberately disagrees with the 130 bytes of data. The print command must carry the
    // real length, and the caller's value must be back in the property afterwards, also when
    // printing fails.
    impl().BarcodeDataLength.set(17);
    impl().BarcodeAlignment.set(0);
    ASSERT_EQ(ci->LoadAndPrint2DBarcode(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0xDD, 0xDD, 0xDD, 0xDE}));
    const auto blocks = all(0xDD);
    const std::size_t sizes[] = {64, 64, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i].field("dataType"), "0");
        EXPECT_EQ(blocks[i].field("block"), std::to_string(i));
        EXPECT_EQ(payload(blocks[i]).size(), 2 + sizes[i]);
    }
    const auto print = last(0xDE);
    EXPECT_EQ(print.field("length"), "130");
    EXPECT_EQ(print.field("startBlock"), "1");
    // An alignment of 0 is sent as 1, whereas the 2 used below goes out unchanged.
    EXPECT_EQ(print.field("alignment"), "1");
    EXPECT_EQ(emu->state().printed.back().data, kktemu::Bytes(data.begin(), data.end()));
    EXPECT_EQ(impl().BarcodeDataLength.get(), 17);

    // A failing print step still gives the length back.
    impl().BarcodeStartBlockNumber.set(0);
    impl().DelayedPrint.set(true);
    impl().BarcodeAlignment.set(2);
    EXPECT_EQ(ci->LoadAndPrint2DBarcode(), 51);
    EXPECT_EQ(last(0xDE).field("type"), std::to_string(3 | 0x40));
    EXPECT_EQ(last(0xDE).field("alignment"), "2");
    EXPECT_EQ(impl().BarcodeDataLength.get(), 17);

    // Block numbers the upload command cannot carry.
    emu->clearLog();
    impl().BlockNumber.set(127);
    EXPECT_EQ(ci->LoadAndPrint2DBarcode(), 51);
    // The data needs three uploads, so a single one in the log shows that the sequence ends at the
    // first failure and nothing is printed. A block number of -1 is already refused by the driver
    // with -8.
    EXPECT_EQ(all(0xDD).size(), 1u);
    impl().BlockNumber.set(-1);
    EXPECT_EQ(ci->LoadAndPrint2DBarcode(), -8);
}

TEST_F(ClassicPrinting, FontMetrics)
{
    connect();
    impl().FontType.set(2);
    ASSERT_EQ(ci->GetFontMetrics(), 0);
    // These are the figures wrapping works with: at 26 dots per character font 2 fits 576 / 26 =
    // 22 whole characters on a line.
    EXPECT_EQ(impl().PrintWidth.get(), 576);
    EXPECT_EQ(impl().CharWidth.get(), 26);
    EXPECT_EQ(impl().CharHeight.get(), 48);
    EXPECT_EQ(impl().FontCount.get(), 7);
}

} // namespace

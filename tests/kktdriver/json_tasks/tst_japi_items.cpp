// Item lists printed through japi::printDocumentItems on a classic interface
// connected to the register emulator, after a "configure" that measured its
// fonts (font 5 holds ten characters per line), and the "nonFiscal" task.

#include "japitest.h"

#include "classic_interface/impl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace japitest;
using hostbytes::bytes;

// Answers are compared with this as text, so the order of the keys and the absence of spaces count
// as well as the values.
constexpr const char *kOk = R"({"code":0,"message":"ok","status":"completed"})";

// Gives each test a fresh emulator and a connected classic interface. The helpers read what was
// sent back out of the emulator's log, so a test clears the log before each step it wants to look
// at alone.
class JapiItems : public testing::Test
{
protected:
    void SetUp() override
    {
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(kktemu::Protocol::V1));
        // Font 5: 120 dots of 12-dot characters, ten per line.
        emu->update([](kktemu::State &s) { s.fonts[4] = {120, 12, 24}; });
        // The font change above has to come before this task, because the wrapping tests rely on
        // the metrics taken here: 120 dots / 12 dots = 10 characters.
        ASSERT_EQ(kkt_driver::entry(configureTask(*emu)), R"({"status":"completed","uri":")" + uriOf(*emu) + R"("})");
        ci = std::make_unique<kkt_driver::classic_interface>();
        ci->Set_ConnectionURI(uriOf(*emu));
        ASSERT_EQ(ci->Connect(), 0);
        // Drops the commands of the configure task and of Connect, so the log starts with what the
        // test itself sends.
        emu->clearLog();
    }
    void TearDown() override
    {
        // When an assertion in SetUp fails before the interface is made, googletest still calls
        // TearDown, and the pointer is null.
        if (ci)
            ci->Disconnect();
    }

    // Prints a list with the plain arguments and returns the result code, 0 on success. The lists
    // passed here must leave the results array empty.
    std::int32_t print(const Json &items)
    {
        Json results = Json::array();
        const std::int32_t result = japi::printDocumentItems(*ci, items, false, 0, false, results);
        EXPECT_TRUE(results.empty());
        return result;
    }

    // A task through the exports, once the link of the one before it closed.
    std::string task(const Json &task)
    {
        const std::string answer = run(task);
        EXPECT_TRUE(linkClosedAfterLastCommand(*emu));
        return answer;
    }

    // Returns copies of the logged commands with this code, in the order they were sent, so the
    // entries outlive a later clearLog.
    std::vector<LogEntry> sent(std::uint16_t code) const
    {
        std::vector<LogEntry> out;
        for (const auto &e : commandsOf(*emu))
            if (e.code == code)
                out.push_back(e);
        return out;
    }

    // The printing commands sent, in order.
    std::vector<std::uint16_t> printCodes() const
    {
        std::vector<std::uint16_t> out;
        for (const std::uint16_t code : codesOf(*emu))
            if (code == 0x29 || code == 0x2F || code == 0x4D || code == 0x53 || code == 0xC2 || code == 0xDE)
                out.push_back(code);
        return out;
    }

    // The text of each 0x2F command in sending order, which is one entry per printed line.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto &e : sent(0x2F))
            out.push_back(e.field("text"));
        return out;
    }

    // Members are destroyed in reverse order, so the interface goes before the emulator it talks
    // to. Keep this declaration first.
    std::unique_ptr<kktemu::Emulator> emu;
    std::unique_ptr<kkt_driver::classic_interface> ci;
};

TEST_F(JapiItems, TextsAreWrappedAndAlignedToTheMeasuredFont)
{
    struct Case
    {
        const char *item;
        std::vector<std::string> lines;
    };
    // Without "wrap" the text is cut at ten characters wherever that falls. With "words" a full
    // window is cut at the last word start inside it: "aaaa bbbbb" is exactly ten, yet breaks
    // before "bbbbb", and the blank between is dropped. A window with no word start after earlier
    // text is cut at ten. Cyrillic counts by character, not by byte. Centring "abc" leaves 7 spare
    // places, 4 on the left and 3 on the right. Alignment names are case-sensitive, so "Right"
    // pads nothing.
    const Case cases[] = {
        {R"({"type":"text","text":"aaaa bbbbb cccc","wrap":"words"})", {"aaaa", "bbbbb", "cccc"}},
        {R"({"type":"text","text":"aaaa bbbbb cccc"})", {"aaaa bbbbb", " cccc"}},
        {R"({"type":"text","text":"aaaa bbbbb cccc","wrap":"none"})", {"aaaa bbbbb cccc"}},
        {R"({"type":"text","text":"aaaaaaaaa bbb","wrap":"words"})", {"aaaaaaaaa ", "bbb"}},
        {R"({"type":"text","text":"  aaaaaaaaaaaa","wrap":"words"})", {"  aaaaaaaa", "aaaa"}},
        {R"({"type":"text","text":"привет мир","wrap":"words"})", {"привет", "мир"}},
        {R"({"type":"text","text":"abc","alignment":"center"})", {"    abc   "}},
        {R"({"type":"text","text":"abcd","alignment":"center"})", {"   abcd   "}},
        {R"({"type":"text","text":"abc","alignment":"right"})", {"       abc"}},
        {R"({"type":"text","text":"abc","alignment":"Right"})", {"abc"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        emu->clearLog();
        EXPECT_EQ(print(Json::array({Json::parse(c.item)})), 0);
        EXPECT_EQ(lines(), c.lines);
        for (const auto &e : sent(0x2F)) {
            // The items name no font, so 5 is the default, the one whose width the expected lines
            // are built on.
            EXPECT_EQ(e.field("font"), "5");
            EXPECT_EQ(e.field("flags"), "2") << "receipt ribbon only, printed at once";
        }
    }
}

TEST_F(JapiItems, TextFontsRibbonsAndFeeds)
{
    EXPECT_EQ(print(Json::parse(R"([{"type":"text","text":""},
        {"type":"text","text":"big","doubleHeight":true,"font":3},
        {"type":"text","text":"small","font":3,"storeInJournal":true}])")),
              0);
    // An empty text is sent as a feed of one line, not as a 0x2F command with no characters.
    const auto feeds = sent(0x29);
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0].field("lines"), "1");
    const auto printed = sent(0x2F);
    ASSERT_EQ(printed.size(), 2u);
    // Double height wins over the item's own font: 3 was asked for and 2 is sent.
    EXPECT_EQ(printed[0].field("font"), "2");
    EXPECT_EQ(printed[1].field("font"), "3");
    // Storing in the journal adds bit 1 to the usual 2, giving 3.
    EXPECT_EQ(printed[1].field("flags"), "3");

    emu->clearLog();
    Json results = Json::array();
    ASSERT_EQ(japi::printDocumentItems(*ci, Json::parse(R"([{"type":"text","text":"x"}])"), true, 0, false, results),
              0);
    // The third argument, true here, adds 0x80 to the usual 2, so the log shows 130. If nothing
    // was sent, at() throws and the test fails instead of reading past the end.
    EXPECT_EQ(sent(0x2F).at(0).field("flags"), std::to_string(0x82));
}

TEST_F(JapiItems, Barcodes)
{
    ASSERT_EQ(print(Json::parse(R"([{"type":"barcode","barcode":"4601234567890","barcodeType":"EAN13"}])")), 0);
    ASSERT_EQ(sent(0xC2).size(), 1u);
    // Twelve of the thirteen digits are sent; the last one, the check digit's place in EAN-13, is
    // left out.
    EXPECT_EQ(sent(0xC2)[0].field("number"), "460123456789");

    emu->clearLog();
    ASSERT_EQ(print(Json::parse(R"([{"type":"barcode","barcode":"https://example.org/q?a=1","barcodeType":"QR",
        "alignment":"center","scale":2}])")),
              0);
    const auto codes = codesOf(*emu);
    ASSERT_FALSE(codes.empty());
    // The data is loaded with 0xDD first and printed by 0xDE at the end, so the order of the two
    // matters.
    EXPECT_EQ(codes.front(), 0xDD);
    EXPECT_EQ(codes.back(), 0xDE);
    const auto de = sent(0xDE).at(0);
    EXPECT_EQ(de.field("startBlock"), "1");
    EXPECT_EQ(de.field("p3"), "4");
    EXPECT_EQ(de.field("p5"), "2");
    EXPECT_EQ(de.field("alignment"), "1") << "centred, in the register's numbering";
    const auto printed = emu->state().printed.back();
    EXPECT_EQ(printed.code, 0xDE);
    // The emulator's record of the print holds the data it had been loaded with, which shows that
    // the whole text arrived.
    EXPECT_EQ(printed.data, bytesOf("https://example.org/q?a=1"));

    // Drawn barcodes are not printed by this driver, and end the list.
    emu->clearLog();
    EXPECT_EQ(print(Json::parse(R"([{"type":"barcode","barcode":"ABC","barcodeType":"CODE128"},
        {"type":"text","text":"after"}])")),
              -12);
    // The bar width is already set on the interface when the item fails, so a failed barcode still
    // leaves its properties changed.
    EXPECT_EQ(ci->impl().BarWidth.get(), 30);
    EXPECT_TRUE(sent(0x2F).empty());
    // The type is matched by case: "qr" is not "QR" and gets a code of its own, different from the
    // -12 of a known but unprintable type.
    EXPECT_EQ(print(Json::parse(R"([{"type":"barcode","barcode":"ABC","barcodeType":"qr"}])")), 32773);
    // The log was not cleared between the two lists, so this covers both: neither sent a command.
    EXPECT_TRUE(commandsOf(*emu).empty());
}

TEST_F(JapiItems, PicturesFromMemoryAndPixels)
{
    ASSERT_EQ(print(Json::parse(R"([{"type":"pictureFromMemory","firstLine":1,"lastLine":400}])")), 0);
    ASSERT_EQ(sent(0x4D).size(), 1u);
    // The item's lines are shifted by 200, and the end is sent as one past the last line: 1
    // becomes 201, and 400 becomes 400 + 200 + 1 = 601.
    EXPECT_EQ(sent(0x4D)[0].field("firstLine"), "201");
    EXPECT_EQ(sent(0x4D)[0].field("lastLine"), "601");

    emu->clearLog();
    // A first line below 1, a last line above 400, a reversed range and a missing range are each
    // refused before anything is sent.
    for (const char *range : {R"({"firstLine":0,"lastLine":10})", R"({"firstLine":1,"lastLine":401})",
                              R"({"firstLine":5,"lastLine":4})", R"({})"}) {
        Json item = Json::parse(range);
        item["type"] = "pictureFromMemory";
        EXPECT_EQ(print(Json::array({item})), 32769) << range;
    }
    EXPECT_TRUE(commandsOf(*emu).empty());

    const std::string pixels = base64Of(std::string(16, '\x01'));
    ASSERT_EQ(print(Json::array({Json{{"type", "pixels"}, {"pixels", pixels}, {"width", 8}, {"scale", 2}}})), 0);
    EXPECT_EQ(emu->state().graphicsLines.at(1), bytes({0xFF}));
    const auto drawn = sent(0x4D).at(0);
    EXPECT_EQ(drawn.field("firstLine"), "1");
    EXPECT_EQ(drawn.field("lastLine"), "3");
    EXPECT_EQ(ci->impl().HorizScale.get(), 2);
    EXPECT_EQ(ci->impl().VertScale.get(), 2);

    emu->clearLog();
    EXPECT_EQ(print(Json::array({Json{{"type", "pixels"}, {"pixels", pixels}, {"width", 513}}})), 32769);
    EXPECT_TRUE(commandsOf(*emu).empty());
}

TEST_F(JapiItems, TheListStopsAtTheFirstFailureAndSkipsUnknownTypes)
{
    EXPECT_EQ(print(Json::parse(R"([{"type":"unknown"}])")), 0);
    // A single object is refused even though it would be a valid item; the list has to be an
    // array.
    EXPECT_EQ(print(Json::parse(R"({"type":"text","text":"x"})")), 32769);
    EXPECT_TRUE(commandsOf(*emu).empty());
    // The unknown type "later" is passed over, but the item with no type at all ends the list.
    // "one" stays printed and "three" is never reached.
    EXPECT_EQ(print(Json::parse(R"([{"type":"text","text":"one"},{"type":"later"},{"text":"two"},
        {"type":"text","text":"three"}])")),
              32769);
    EXPECT_EQ(lines(), std::vector<std::string>{"one"});
    // A value of the wrong JSON type leaves as an exception and not as a result code, so a caller
    // has to be ready for both.
    EXPECT_THROW(print(Json::parse(R"([{"type":"text","text":{"a":1}}])")), Json::type_error);
}

TEST_F(JapiItems, AttributesGoWithTheLastPositionAndNeverStopTheList)
{
    // The shift has to be open before OpenCheck can begin the receipt that the position goes into.
    emu->update([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
    ci->Set_CheckType(0);
    ASSERT_EQ(ci->OpenCheck(), 0) << ci->impl().ResultCodeDescription.get();
    emu->clearLog();
    Json results = Json::array();
    const Json items = Json::parse(R"([
        {"type":"additionalAttribute","value":"too early"},
        {"type":"position","name":"Tea","price":1,"quantity":1,"paymentObject":"commodity"},
        {"type":"additionalAttribute","value":"extra","print":false},
        {"type":"userAttribute","name":"","value":"v"},
        {"type":"text","text":"after"}])");
    ASSERT_EQ(japi::printDocumentItems(*ci, items, false, 1, false, results), 0);
    // "extra" has "print" false, so it reaches the register as a tag and adds no printed line.
    EXPECT_EQ(lines(), std::vector<std::string>{"after"});
    EXPECT_TRUE(ci->impl().UseReceiptRibbon.get());
    const auto ops = emu->state().operations;
    ASSERT_EQ(ops.size(), 1u);
    // Both attributes belong to the one position. The user attribute is a 1084 block wrapping its
    // value in 1086, and its empty name adds no block.
    EXPECT_EQ(ops[0].tlv, (std::vector<Bytes>{tlvBlock(1192, bytesOf("extra")),
                                              tlvBlock(1084, tlvBlock(1086, bytesOf("v")))}));
    const auto tags = sent(0xFF4D);
    ASSERT_EQ(tags.size(), 3u) << "the early one was refused, the list went on";
    // The first attribute comes before any position, so the register refuses it, yet the list
    // still returns 0.
    EXPECT_NE(tags[0].result, 0);
}

TEST_F(JapiItems, NonFiscalPrintsAndFinishesTheDocument)
{
    // The task opens its own link, so the fixture's connection is closed first.
    ci->Disconnect();
    ASSERT_TRUE(linkClosedAfterLastCommand(*emu));
    emu->clearLog();
    EXPECT_EQ(task(Json::parse(R"({"type":"nonFiscal","password":30,"items":[{"type":"text","text":"hi"}]})")), kOk);
    EXPECT_EQ(printCodes(), (std::vector<std::uint16_t>{0x2F, 0x53}));
    EXPECT_EQ(sent(0x53).at(0).field("mode"), "1");

    emu->clearLog();
    // A password given as a string is accepted, and "items" that is not an array counts as no
    // items. The document is still finished, with mode 0 for no footer.
    EXPECT_EQ(task(Json::parse(R"({"type":"nonFiscal","password":"1","printFooter":false,"items":"none"})")), kOk);
    EXPECT_EQ(printCodes(), (std::vector<std::uint16_t>{0x53}));
    EXPECT_EQ(sent(0x53).at(0).field("mode"), "0");

    emu->clearLog();
    // The failed barcode stops the task after "a" is on paper, and the finishing command is not
    // sent.
    EXPECT_EQ(task(Json::parse(R"({"type":"nonFiscal","password":30,"items":[{"type":"text","text":"a"},
        {"type":"barcode","barcode":"1","barcodeType":"CODE39"},{"type":"text","text":"b"}]})")),
              R"({"code":-12,"message":"failed to print items","status":"failed"})");
    EXPECT_EQ(lines(), std::vector<std::string>{"a"});
    EXPECT_TRUE(sent(0x53).empty());

    emu->clearLog();
    EXPECT_EQ(task(Json::parse(R"({"type":"nonFiscal","items":[{"type":"text","text":"a"}]})")),
              R"({"code":32769,"message":"no password found","status":"failed"})");
    EXPECT_TRUE(lines().empty());

    emu->script(0x53, {kktemu::Scripted::code(0x50)});
    // The scripted 0x50 comes back as decimal 80. A task without "items" still gets as far as the
    // finishing command.
    EXPECT_EQ(task(Json::parse(R"({"type":"nonFiscal","password":30})")),
              R"({"code":80,"message":"finish documnt is failed","status":"failed"})");
}

// The register's state is read before anything is printed: while a receipt,
// a fiscal slip document or a document the fiscal storage has begun is open,
// the free document prints nothing (a kitchen ticket would land inside a
// customer's receipt), fails with the reason, and leaves the document open.
TEST_F(JapiItems, NonFiscalPrintsNothingWhileADocumentIsOpen)
{
    // The fiscal storage's status with a shift-opening report begun.
    Bytes fnBusy = {0xFF, 0x01, 0x00, 0x03, 0x02, 0x00, 0x00, 0x00, 24, 1, 2, 10, 0};
    const std::string fnNumber = "9999000000000001";
    fnBusy.insert(fnBusy.end(), fnNumber.begin(), fnNumber.end());
    fnBusy.insert(fnBusy.end(), {41, 0, 0, 0});
    // One state of the register: arm brings it about, and printed tells whether the free document
    // may then print.
    struct Row
    {
        const char *name;
        std::function<void()> arm;
        bool printed;
    };
    // Sets the correction flag every time as well as the mode, so a row does not inherit the flag
    // from the correction row before it.
    const auto mode = [this](std::uint8_t value, bool correction = false) {
        emu->update([=](kktemu::State &s) {
            s.mode = value;
            s.correction = correction;
        });
    };
    // The first row has to stay first: it alone uses the interface, which the loop disconnects
    // after arming. In the receipt rows the kind of receipt sits in the high four bits of the
    // mode. An ASSERT inside arm leaves only that lambda, and the loop goes on.
    const Row rows[] = {
        {"sale receipt with a line",
         [&] {
             mode(kktemu::ModeShiftOpen);
             ci->Set_CheckType(0);
             ASSERT_EQ(ci->OpenCheck(), 0);
             Json results = Json::array();
             ASSERT_EQ(japi::printDocumentItems(*ci, Json::parse(R"([{"type":"position","name":"Tea","price":1,
                 "quantity":1,"paymentObject":"commodity"}])"),
                                                false, 1, false, results),
                       0);
             ASSERT_EQ(emu->state().operations.size(), 1u);
         },
         false},
        {"sale return receipt", [&] { mode(kktemu::ModeReceipt | (kktemu::SaleReturn << 4)); }, false},
        {"correction receipt", [&] { mode(kktemu::ModeReceipt | (kktemu::Buy << 4), true); }, false},
        {"fiscal slip document", [&] { mode(13); }, false},
        {"a report begun in the fiscal storage",
         [&] {
             // The mode alone looks like an idle open shift here, so only the fiscal storage's
             // answer can show the begun document.
             mode(kktemu::ModeShiftOpen);
             emu->script(0xFF01, {kktemu::Scripted::answer(fnBusy)});
         },
         false},
        {"shift open, nothing open", [&] { mode(kktemu::ModeShiftOpen); }, true},
        {"shift past 24 hours", [&] { mode(kktemu::ModeShiftOver24h); }, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.arm();
        ci->Disconnect();
        // Arming may itself print, as opening the receipt can, so the record is emptied before the
        // task.
        emu->update([](kktemu::State &s) { s.printed.clear(); });
        emu->clearLog();
        // Taken after arming, so the comparison below shows only what the task changed. Operations
        // are compared by count because the first row's position stays in the state for later
        // rows.
        const kktemu::State before = emu->state();
        const std::string answer =
            task(Json::parse(R"({"type":"nonFiscal","password":30,"items":[{"type":"text","text":"Borscht x2"}]})"));
        const kktemu::State after = emu->state();
        if (row.printed) {
            EXPECT_EQ(answer, kOk);
            EXPECT_EQ(lines(), std::vector<std::string>{"Borscht x2"});
            EXPECT_EQ(after.printed.size(), 2u) << "the line and the document's end";
            continue;
        }
        EXPECT_EQ(answer, R"({"code":74,"message":"a receipt is open on the register","status":"failed"})");
        EXPECT_TRUE(printCodes().empty());
        EXPECT_TRUE(after.printed.empty()) << "the register printed nothing";
        EXPECT_EQ(after.mode, before.mode) << "the document is left open";
        EXPECT_EQ(after.operations.size(), before.operations.size());
        EXPECT_TRUE(sent(0x88).empty()) << "nothing cancelled";
        EXPECT_TRUE(after.closedReceipts.empty());
    }
}

TEST(JapiItemMessages, TheOpenDocumentReasonInBothLanguages)
{
    EXPECT_STREQ(japi::documentOpenMessage(0), "a receipt is open on the register");
    EXPECT_STREQ(japi::documentOpenMessage(1), "на ККТ открыт чек");
}

TEST(JapiTextLines, LineTakingAndCounting)
{
    // Characters of one, two, three and four bytes can be told apart by their lead byte; here 1 +
    // 1 + 3 + 4 = 9 bytes count as 4.
    EXPECT_EQ(japi::utf8Length("aб€😀"), 4u);
    // A stray continuation byte and 0xF8, which cannot begin a character, count as nothing. The
    // literal is split because "\xF8ab" would be read as one long escape.
    EXPECT_EQ(japi::utf8Length("\x80\xF8" "ab"), 2u);
    // Each call moves position past the line it returns, and an empty line marks the end of the
    // text.
    const auto take = [](const std::string &text, std::size_t width, bool words) {
        std::vector<std::string> out;
        std::size_t position = 0;
        for (std::string line; !(line = japi::nextTextLine(text, position, width, words)).empty();)
            out.push_back(line);
        return out;
    };
    // Unlike in utf8Length, a stray byte takes up one place of the width here, so the two of them
    // fill a line.
    EXPECT_EQ(take("\x80\x80" "abc", 2, false), (std::vector<std::string>{"\x80\x80", "ab", "c"}));
    EXPECT_EQ(take("ab   cd", 4, true), (std::vector<std::string>{"ab  ", " cd"})) << "no word start yet";
    // The window "ab   c" holds the start of "cd", so the line ends there and loses its trailing
    // blanks. At width 4 no such start is in view and the blanks stay.
    EXPECT_EQ(take("ab   cd", 6, true), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(take("ab", 2, true), std::vector<std::string>{"ab"});
    EXPECT_EQ(take("ab cd   ", 5, true), (std::vector<std::string>{"ab", "cd   "}));
    EXPECT_EQ(take("\xD0", 3, true), std::vector<std::string>{"\xD0"}) << "a cut character ends the text";
}

// Without a "configure" in the process no font has metrics.
constexpr const char *kNoMetricsMarker = "JAPI_ITEMS_FRESH";

TEST(JapiItemsFresh, WithoutFontMetricsTextsPrintUnwrapped)
{
    // The other tests in this process run a configure, which would leave metrics behind, so this
    // one runs only where the marker is set.
    if (std::getenv(kNoMetricsMarker) == nullptr)
        GTEST_SKIP() << "runs in a process of its own";
    kktemu::Emulator emu(hostbytes::options(kktemu::Protocol::V1));
    // Stores the address directly, since a configure task would also measure the fonts.
    japi::setStoredConnectionUri(uriOf(emu));
    const std::string text = "aaaa bbbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";
    EXPECT_EQ(run(Json{{"type", "nonFiscal"},
                       {"password", 30},
                       {"items", Json::array({Json{{"type", "text"}, {"text", text}},
                                              Json{{"type", "text"}, {"text", "abc"}, {"alignment", "center"}}})}}),
              kOk);
    std::vector<std::string> printed;
    for (const auto &e : commandsOf(emu))
        if (e.code == 0x2F)
            printed.push_back(e.field("text"));
    // With no known width the 60 characters go out as one line, and "abc" gets no padding although
    // it is centred.
    EXPECT_EQ(printed, (std::vector<std::string>{text, "abc"}));
}

TEST(JapiItemsFresh, Runner)
{
    // The child process has the marker set, so the runner skips itself there and does not start
    // another child.
    if (std::getenv(kNoMetricsMarker) != nullptr)
        GTEST_SKIP();
    std::string output;
    // The string has to follow any renaming of the test above, as it picks the test to run by
    // name.
    EXPECT_TRUE(runFreshProcess("JapiItemsFresh.WithoutFontMetricsTextsPrintUnwrapped", kNoMetricsMarker, output))
        << output;
}

} // namespace

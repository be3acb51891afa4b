#include "tarnek/codepages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnek;

namespace {

std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text.push_back(static_cast<char>(v));
    return text;
}

struct DeviceTextCase
{
    const char *name;
    std::string text;
    std::uint8_t fill;
    std::string expected;
};

TEST(CodePages, ToDeviceText)
{
    const std::string chinese = "\xE4\xB8\xAD";      // 中
    const std::string emoji = "\xF0\x9F\x98\x80";     // a four-byte character
    const std::vector<DeviceTextCase> cases{
        {"Cyrillic", "Чек", 0, bytes({0xD7, 0xE5, 0xEA})},
        {"ASCII kept", "A1 z", 0, "A1 z"},
        {"euro sign", "5€", 0, bytes({'5', 0x88})},
        {"numero and yo", "№Ёё", 0, bytes({0xB9, 0xA8, 0xB8})},
        // What Windows-1251 lacks is one "?" (or the fill) each; the rest of
        // the text stays.
        {"outside 1251, no fill", "a" + chinese + "b", 0, "a?b"},
        {"outside 1251, fill 3F", "a" + chinese + "b", 0x3F, "a?b"},
        {"outside 1251, blank fill", "a" + chinese + "b", 0x20, "a b"},
        {"four bytes, no fill", "a" + emoji, 0, "a?"},
        {"four bytes, with fill", "a" + emoji + "b", 0x3F, "a?b"},
        {"stray continuation byte", "a\x80", 0x3F, "a?"},
        {"overlong lead", "\xC0\x80", 0x3F, "??"},
        {"incomplete at the end, fill", "ab\xD0", 0x3F, "ab?"},
        {"incomplete at the end, no fill", "ab\xE2\x82", 0, "ab?"},
        {"pizza with an emoji", "Пицца \xF0\x9F\x8D\x95 ok", 0, bytes({0xCF, 0xE8, 0xF6, 0xF6, 0xE0, ' ', '?', ' ', 'o', 'k'})},
        {"Latin letters outside 1251", "Cr\xC3\xA8me \xC4\x81 \xE4\xB8\xAD \xC5\x9F ok", 0, "Cr?me ? ? ? ok"},
        {"control bytes pass", std::string("a\x00\x1D\x17" "b", 5), 0, std::string("a\x00\x1D\x17" "b", 5)},
        {"empty", "", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toDeviceText(c.text, c.fill), c.expected) << c.name;
}

TEST(CodePages, EveryAssignedByteRoundTrips)
{
    for (int b = 0x01; b <= 0xFF; ++b) {
        if (b == 0x98)
            continue;
        const std::string one = bytes({b});
        EXPECT_EQ(toDeviceText(fromDeviceText(one), 0), one) << std::hex << b;
    }
}

TEST(CodePages, FromDeviceText)
{
    EXPECT_EQ(fromDeviceText(bytes({0xD7, 0xE5, 0xEA})), "Чек");
    EXPECT_EQ(fromDeviceText(bytes({0x41, 0x98, 0x42})), "A ");
    EXPECT_EQ(fromDeviceText(bytes({0x88, 0xB9})), "€№");
    EXPECT_EQ(cp1251ToUtf8("plain"), "plain");
}

TEST(CodePages, Cp866)
{
    EXPECT_EQ(cp1251ToCp866(bytes({0xA8, 0xB8})), bytes({0xF0, 0xF1}));
    EXPECT_EQ(cp1251ToCp866(bytes({0x98, 0x41, 0x88})), bytes({0x20, 0x41, 0x20}));
    EXPECT_EQ(utf8ToCp866("Привет"), bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}));
    // A character without a Windows-1251 form, an emoji included, becomes
    // one "?".
    EXPECT_EQ(utf8ToCp866("a\xE4\xB8\xAD"), "a?");
    EXPECT_EQ(utf8ToCp866("a\xF0\x9F\x98\x80" "b"), "a?b");
    EXPECT_EQ(cp866ToUtf8(bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0xF0, 0xFC})), "ПриветЁ№");
    EXPECT_EQ(cp866ToCp1251(bytes({0xB0, 0xDF, 0xFB, 0xFF})), "    ");
    // Every byte that code page 866 maps comes back unchanged.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string one = bytes({b});
        const std::string back = cp1251ToCp866(cp866ToCp1251(one));
        if (cp866ToCp1251(one) != " ")
            EXPECT_EQ(back, one) << std::hex << b;
    }
}

TEST(CodePages, HexToBytes)
{
    EXPECT_EQ(hexToBytes("0a:FF 1"), (std::vector<std::uint8_t>{0x0A, 0xFF}));
    EXPECT_EQ(hexToBytes(""), std::vector<std::uint8_t>{});
    EXPECT_EQ(hexToBytes("g1h2"), (std::vector<std::uint8_t>{0x12}));
    EXPECT_EQ(hexToBytes("DEADbeef"), (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
}

} // namespace

TEST(CodePages, CleanTextTurnsControlBytesIntoSpaces)
{
    EXPECT_EQ(cleanText(std::string("a\x00" "b\x17" "c\r\nd\x7F\x1F", 10)), "a b c  d  ");
    // Multibyte characters and the texts that end a field elsewhere stay.
    EXPECT_EQ(cleanText("Чек X'/><DO CHECK='CANCEL'/> \"&<>"), "Чек X'/><DO CHECK='CANCEL'/> \"&<>");
}

TEST(CodePages, LeadingCharactersCutAtACharacterBoundary)
{
    bool shortened = true;
    EXPECT_EQ(leadingCharacters("Чек", 3, &shortened), "Чек");
    EXPECT_FALSE(shortened);
    EXPECT_EQ(leadingCharacters("Чек", 2, &shortened), "Че");
    EXPECT_TRUE(shortened);
    EXPECT_EQ(leadingCharacters("a\xF0\x9F\x8D\x95" "b", 2, &shortened), "a\xF0\x9F\x8D\x95");
    EXPECT_TRUE(shortened);
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += "Ж";
    const std::string cut = leadingCharacters(name, 64, &shortened);
    EXPECT_TRUE(shortened);
    EXPECT_EQ(cut.size(), std::size_t(128));
    EXPECT_EQ(toDeviceText(cut, 0).size(), std::size_t(64));
    EXPECT_EQ(leadingCharacters("", 0, &shortened), "");
    EXPECT_FALSE(shortened);
}

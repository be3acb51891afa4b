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
        {"outside 1251, no fill", "a" + chinese + "b", 0, ""},
        {"outside 1251, fill 3F", "a" + chinese + "b", 0x3F, "a?b"},
        {"four bytes, no fill", "a" + emoji, 0, ""},
        {"four bytes, with fill", "a" + emoji, 0x3F, ""},
        {"stray continuation byte", "a\x80", 0x3F, ""},
        {"overlong lead", "\xC0\x80", 0x3F, ""},
        {"incomplete at the end, fill", "ab\xD0", 0x3F, "ab?"},
        {"incomplete at the end, no fill", "ab\xE2\x82", 0, "ab"},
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
    // A character without a Windows-1251 form becomes a blank; an emoji
    // empties the text.
    EXPECT_EQ(utf8ToCp866("a\xE4\xB8\xAD"), "a ");
    EXPECT_EQ(utf8ToCp866("a\xF0\x9F\x98\x80"), "");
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

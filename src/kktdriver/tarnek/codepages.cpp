#include "tarnek/codepages.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace tarnek {

namespace {

// Unicode code points of Windows-1251 bytes 80..FF (0: unassigned).
constexpr std::array<std::uint16_t, 128> kUpperHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

std::string utf8Of(std::uint16_t codePoint)
{
    std::string bytes;
    if (codePoint < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    } else {
        bytes.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    }
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    return bytes;
}

// The UTF-8 bytes of a character packed into one number.
std::uint32_t packed(std::string_view sequence)
{
    std::uint32_t key = 0;
    for (char c : sequence)
        key = (key << 8) | static_cast<std::uint8_t>(c);
    return key;
}

const std::unordered_map<std::uint32_t, std::uint8_t> &deviceTextTable()
{
    static const auto table = [] {
        std::unordered_map<std::uint32_t, std::uint8_t> map;
        for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
            if (kUpperHalf[i] != 0)
                map.emplace(packed(utf8Of(kUpperHalf[i])), static_cast<std::uint8_t>(0x80 + i));
        }
        return map;
    }();
    return table;
}

// Windows-1251 byte pairs with code page 866 outside the two letter blocks.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 12> kOtherLetters{{
    {0xA8, 0xF0}, {0xB8, 0xF1}, {0xAA, 0xF2}, {0xBA, 0xF3}, {0xAF, 0xF4}, {0xBF, 0xF5},
    {0xA1, 0xF6}, {0xA2, 0xF7}, {0xB0, 0xF8}, {0x95, 0xF9}, {0xB7, 0xFA}, {0xB9, 0xFC},
}};

// One byte from Windows-1251 to code page 866 (toCp866) or back; a byte
// without a counterpart becomes a blank.
std::uint8_t recodeByte(std::uint8_t byte, bool toCp866)
{
    if (byte < 0x80)
        return byte;
    if (toCp866) {
        if (byte >= 0xC0 && byte <= 0xEF)
            return static_cast<std::uint8_t>(byte - 0x40);
        if (byte >= 0xF0)
            return static_cast<std::uint8_t>(byte - 0x10);
    } else {
        if (byte <= 0xAF)
            return static_cast<std::uint8_t>(byte + 0x40);
        if (byte >= 0xE0 && byte <= 0xEF)
            return static_cast<std::uint8_t>(byte + 0x10);
    }
    for (const auto &[cp1251, cp866] : kOtherLetters) {
        if (byte == (toCp866 ? cp1251 : cp866))
            return toCp866 ? cp866 : cp1251;
    }
    return 0x20;
}

std::string recode(std::string_view bytes, bool toCp866)
{
    std::string result;
    result.reserve(bytes.size());
    for (char c : bytes)
        result.push_back(static_cast<char>(recodeByte(static_cast<std::uint8_t>(c), toCp866)));
    return result;
}

} // namespace

std::string toDeviceText(std::string_view text, std::uint8_t fill)
{
    if (fill == 0)
        fill = '?';
    const auto &table = deviceTextTable();
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            result.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        if (length == 0) {
            // A byte that starts no character.
            result.push_back(static_cast<char>(fill));
            ++i;
            continue;
        }
        if (i + length > text.size()) {
            result.push_back(static_cast<char>(fill));
            break;
        }
        const auto found = length < 4 ? table.find(packed(text.substr(i, length))) : table.end();
        if (found != table.end())
            result.push_back(static_cast<char>(found->second));
        else
            result.push_back(static_cast<char>(fill));
        i += length;
    }
    return result;
}

std::string cleanText(std::string_view text)
{
    std::string result(text);
    for (char &c : result) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    return result;
}

std::string leadingCharacters(std::string_view text, std::size_t count, bool *shortened)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        // A continuation byte belongs to the character before it.
        if ((byte & 0xC0) == 0x80 && i > 0)
            continue;
        if (seen == count) {
            if (shortened)
                *shortened = true;
            return std::string(text.substr(0, i));
        }
        ++seen;
    }
    if (shortened)
        *shortened = false;
    return std::string(text);
}

std::string fromDeviceText(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            result.push_back(c);
            continue;
        }
        const std::uint16_t codePoint = kUpperHalf[byte - 0x80];
        if (codePoint == 0) {
            result.push_back(' ');
            break;
        }
        result += utf8Of(codePoint);
    }
    return result;
}

std::string cp1251ToCp866(std::string_view bytes)
{
    return recode(bytes, true);
}

std::string cp866ToCp1251(std::string_view bytes)
{
    return recode(bytes, false);
}

std::string cp866ToUtf8(std::string_view bytes)
{
    return fromDeviceText(cp866ToCp1251(bytes));
}

std::string utf8ToCp866(std::string_view text)
{
    return cp1251ToCp866(toDeviceText(text, '?'));
}

std::vector<std::uint8_t> hexToBytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}

} // namespace tarnek

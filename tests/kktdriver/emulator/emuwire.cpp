/*
 * Turns checksums, escapes, text and integers into wire bytes and back, without keeping state
 * outside the Writer and Reader objects. Text conversion runs through a shared table: toCp1251
 * decodes UTF-8 to a code point and looks up its byte, while fromCp1251 takes the same path
 * backwards. Writer appends to its own vector, and its calls chain in field order. Reader walks a
 * buffer it does not own, so that buffer must outlive it, and its failure flag stays set once
 * raised.
 */
#include "emuwire.h"

#include <array>
#include <stdexcept>

namespace kktemu {

// An empty range returns `initial` unchanged, so a checksum can be continued over several pieces
// by passing the previous result back in.
std::uint8_t lrc(const std::uint8_t *data, std::size_t size, std::uint8_t initial)
{
    std::uint8_t v = initial;
    for (std::size_t i = 0; i < size; ++i)
        v ^= data[i];
    return v;
}

// Works bit by bit from the top: each byte enters the high half of the register, and a one shifted
// out of bit 15 brings in the polynomial. Empty input gives FFFF.
std::uint16_t crc16(const std::uint8_t *data, std::size_t size)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// Appends to `out` without clearing it. 9F has to be escaped as well, or a literal 9F before 81
// would read back as 8F. The bytes 01 8F come out as 01 9F 81, so no bare 8F is left in the
// appended part.
void stuffInto(Bytes &out, const std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x8F) {
            out.push_back(0x9F);
            out.push_back(0x81);
        } else if (data[i] == 0x9F) {
            out.push_back(0x9F);
            out.push_back(0x83);
        } else {
            out.push_back(data[i]);
        }
    }
}

namespace {

// Code points of the bytes 80..BF of Windows-1251 (98 is unassigned).
constexpr std::array<char32_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// C0..FF map to one unbroken Cyrillic run, so an offset is enough: CF gives 0410 + 0F = 041F. Just
// the irregular middle range needs the table.
char32_t codePoint(std::uint8_t b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kHigh[b - 0x80];
}

// Inverse of codePoint. Letters outside the unbroken run, such as 0451, are found by searching the
// table: index 56 gives B8.
std::optional<std::uint8_t> byteOf(char32_t c)
{
    if (c < 0x80)
        return static_cast<std::uint8_t>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<std::uint8_t>(0xC0 + (c - 0x0410));
    // FFFD marks the unassigned slot, so it must not match; otherwise a replacement character in
    // the text would turn into byte 98.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c && c != 0xFFFD)
            return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

// Three bytes are enough because codePoint yields nothing above FFFD. For 0411 the two-byte branch
// gives D0 91.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::optional<Bytes> toCp1251(std::string_view utf8)
{
    Bytes out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The cast matters where char is signed: without it bytes from 80 up would be negative and
        // pass as ASCII.
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        char32_t c = 0;
        int extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else {
            return std::nullopt; // four-byte characters have no place in Windows-1251
        }
        // i + extra is the index of the character's last byte, so this check keeps the loop below
        // inside the view.
        if (i + extra >= utf8.size())
            return std::nullopt; // cut off inside a character
        // Each continuation byte adds six bits: D0 91 starts with c = 10, becomes 0411 and then
        // maps to C1.
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<std::uint8_t>(utf8[i + k]);
            if ((n & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (n & 0x3F);
        }
        i += 1 + extra;
        const auto mapped = byteOf(c);
        if (!mapped)
            return std::nullopt;
        out.push_back(*mapped);
    }
    return out;
}

std::string fromCp1251(const std::uint8_t *data, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        appendUtf8(out, codePoint(data[i]));
    return out;
}

Bytes cp1251(std::string_view utf8)
{
    auto converted = toCp1251(utf8);
    if (!converted)
        throw std::invalid_argument("text has no Windows-1251 form");
    return *converted;
}

std::string hex(const std::uint8_t *data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (i)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

// Lowest byte first, and bits above `width` bytes are dropped: 300 with width 2 becomes 2C 01. The
// width must not exceed 8, the size of the value.
Writer &Writer::le(std::uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer &Writer::raw(const Bytes &b)
{
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}

Writer &Writer::text(const Bytes &b, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes.push_back(i < b.size() ? b[i] : 0);
    return *this;
}

// A failed read leaves the position alone, and later reads fail too even if they would fit. A
// caller can therefore read all fields and check failed() once at the end.
std::uint64_t Reader::le(int width)
{
    if (m_failed || remaining() < static_cast<std::size_t>(width)) {
        m_failed = true;
        return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint64_t>(m_data[m_pos + i]) << (8 * i);
    m_pos += width;
    return v;
}

// Shares the failure flag with le(). Taking zero bytes succeeds at the end of the data, so an
// empty result alone does not show a failure.
Bytes Reader::take(std::size_t n)
{
    if (m_failed || remaining() < n) {
        m_failed = true;
        return {};
    }
    Bytes out(m_data + m_pos, m_data + m_pos + n);
    m_pos += n;
    return out;
}

} // namespace kktemu

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text conversions between UTF-8 (the library's interfaces), Windows-1251
// (the register's command link) and code page 866 (texts inside fiscal
// documents). Pure functions; byte strings in and out.
namespace tarnek {

// UTF-8 to Windows-1251. A character without a Windows-1251 form (a
// four-byte one such as an emoji included), a byte that starts no character
// and an incomplete sequence at the end each become one `fill` ("?" when
// fill is 0): a text is never emptied by what it cannot show. Control bytes
// pass unchanged (a marking code carries its separators).
std::string toDeviceText(std::string_view text, std::uint8_t fill);
// Text from data on its way into a register field or a printed line: its
// control bytes (below 0x20, and 0x7F) as spaces.
std::string cleanText(std::string_view text);
// The first `count` characters of a UTF-8 text (a byte that starts no
// character counts as one); `shortened` tells whether anything was left
// out.
std::string leadingCharacters(std::string_view text, std::size_t count, bool *shortened = nullptr);
// Windows-1251 to UTF-8; the unassigned byte 98 gives a blank and ends the
// text.
std::string fromDeviceText(std::string_view bytes);
inline std::string cp1251ToUtf8(std::string_view bytes)
{
    return fromDeviceText(bytes);
}
// Between Windows-1251 and code page 866; bytes without a counterpart become
// blanks.
std::string cp1251ToCp866(std::string_view bytes);
std::string cp866ToCp1251(std::string_view bytes);
std::string cp866ToUtf8(std::string_view bytes);
// toDeviceText with "?" as fill, then to code page 866.
std::string utf8ToCp866(std::string_view text);
// Pairs of hexadecimal digits; other characters are skipped, a last unpaired
// digit is dropped.
std::vector<std::uint8_t> hexToBytes(std::string_view text);

} // namespace tarnek

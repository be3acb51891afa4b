#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text conversions between UTF-8 (the library's interfaces), Windows-1251
// (the register's command link) and code page 866 (texts inside fiscal
// documents). Pure functions; byte strings in and out.
namespace tarnek {

// UTF-8 to Windows-1251. A character without a Windows-1251 form becomes
// `fill`, or empties the whole result when fill is 0; a malformed lead byte
// or a four-byte sequence always empties it; an incomplete sequence at the
// end becomes `fill` (nothing when 0).
std::string toDeviceText(std::string_view text, std::uint8_t fill);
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
// toDeviceText with a blank as fill, then to code page 866.
std::string utf8ToCp866(std::string_view text);
// Pairs of hexadecimal digits; other characters are skipped, a last unpaired
// digit is dropped.
std::vector<std::uint8_t> hexToBytes(std::string_view text);

} // namespace tarnek

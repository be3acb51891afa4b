#pragma once

#include <cstdint>
#include <string>

namespace ng_tools {

// Text to unsigned number the way the C library's strtoul/strtoull read it:
// leading white space and one sign are accepted, decimal digits follow, the
// conversion stops at the first other character (a minus sign negates modulo
// 2^64). No digit at all throws std::invalid_argument("invalid <fn> argument");
// a value beyond 64 bits or above `max` throws std::out_of_range
// ("<fn> argument out of range"). `fn` names the conversion in the messages
// ("stoul" for 32-bit settings, "stoull" for 64-bit values).
std::uint64_t parseUnsigned(const std::string &text, std::uint64_t max, const char *fn);

// The 32-bit form: at most 4294967295.
inline std::uint32_t stoul32(const std::string &text)
{
    return static_cast<std::uint32_t>(parseUnsigned(text, UINT32_MAX, "stoul"));
}

// The 64-bit form.
inline std::uint64_t stoull64(const std::string &text)
{
    return parseUnsigned(text, UINT64_MAX, "stoull");
}

} // namespace ng_tools

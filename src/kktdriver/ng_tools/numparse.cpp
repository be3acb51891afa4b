#include "ng_tools/numparse.h"

#include <cctype>
#include <stdexcept>

namespace ng_tools {

std::uint64_t parseUnsigned(const std::string &text, std::uint64_t max, const char *fn)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (i == firstDigit)
        throw std::invalid_argument(std::string("invalid ") + fn + " argument");
    if (negative)
        value = 0 - value;
    if (overflow || value > max)
        throw std::out_of_range(std::string(fn) + " argument out of range");
    return value;
}

} // namespace ng_tools

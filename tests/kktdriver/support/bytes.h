#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kkttest {

using Bytes = std::vector<std::uint8_t>;

// The parts one after another.
inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace kkttest

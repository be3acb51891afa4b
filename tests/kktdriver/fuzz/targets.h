#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz targets of the driver library: each is one function over bytes that
// returns 0 and aborts (through a failed check) on a broken invariant. The
// libFuzzer programs of this folder and the corpus replay test call them.
namespace kktfuzz {

// The text conversions: the first byte is the fill byte, the rest the text.
int textConversions(const std::uint8_t *data, std::size_t size);

// The answer readers: two bytes of command code (high first), the expected
// size (table field, buffer block), the number (bit 0 set) or text form of a
// table field, then the answer's bytes. Every answer ends in a result code or
// a -9/-11 driver exception.
int answerReader(const std::uint8_t *data, std::size_t size);

// Stops the process with a message when `condition` is false.
void check(bool condition, const char *what);

} // namespace kktfuzz

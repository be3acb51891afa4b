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

// The link readers over a memory transport: an options byte, a count (0 to
// 7) of read sizes, the read sizes (the transport hands the input out in
// pieces of those sizes, in turn) and the bytes the register sends; the
// transport fails once they are used up.
// Version 1: the ENQ handshake of a connect, then answers read one after the
// other (bit 0 of the options: plain transfer); each ends with 0, -1 or -11,
// or a -9/-11 driver exception.
int protocolV1Reader(const std::uint8_t *data, std::size_t size);
// Version 2: frames read one after the other with the expected number from
// the options (bit 0: any number, else options >> 2; bit 1: synchronise
// first); each ends with 0 or -1, or a -11 driver exception.
int protocolV2Reader(const std::uint8_t *data, std::size_t size);

// The TLV block readers and the time text: the input is one TLV block (its
// first eight bytes also a Unix time).
int tlvReaders(const std::uint8_t *data, std::size_t size);

// One task through kkt_driver::entry against the register emulator, which
// was configured once at the start; "configure" tasks are skipped (no other
// register is opened, no search starts) and the emulator starts every task
// in its default state with an empty log. Every task ends with a JSON answer.
int taskEntry(const std::uint8_t *data, std::size_t size);

// Stops the process with a message when `condition` is false.
void check(bool condition, const char *what);

} // namespace kktfuzz

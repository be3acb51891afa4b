#pragma once

// Byte-level helpers of the register emulator: checksums, byte stuffing,
// Windows-1251 text and little-endian field access. Written for the device
// side on their own; nothing here is shared with the driver library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kktemu {

using Bytes = std::vector<std::uint8_t>;

// Exclusive-or of every byte, starting from `initial`.
std::uint8_t lrc(const std::uint8_t *data, std::size_t size, std::uint8_t initial = 0);

// CRC-16 with polynomial 1021, initial value FFFF, no reflection and no final
// exclusive-or ("123456789" gives 29B1).
std::uint16_t crc16(const std::uint8_t *data, std::size_t size);

// Stuffing of the second protocol: 8F becomes 9F 81, 9F becomes 9F 83.
void stuffInto(Bytes &out, const std::uint8_t *data, std::size_t size);

// UTF-8 text to Windows-1251; nullopt when a character has no place there or
// the UTF-8 is malformed.
std::optional<Bytes> toCp1251(std::string_view utf8);
// Windows-1251 bytes to UTF-8 (the one unassigned byte 98 becomes U+FFFD).
std::string fromCp1251(const std::uint8_t *data, std::size_t size);
inline std::string fromCp1251(const Bytes &b) { return fromCp1251(b.data(), b.size()); }
// toCp1251 for texts known to convert (built-in defaults, test data); throws
// std::invalid_argument otherwise.
Bytes cp1251(std::string_view utf8);

// Hex dump "0A FF 10".
std::string hex(const std::uint8_t *data, std::size_t size);
inline std::string hex(const Bytes &b) { return hex(b.data(), b.size()); }

// Little-endian writer of answer fields.
class Writer
{
public:
    Bytes bytes;

    Writer &u8(std::uint64_t v) { return le(v, 1); }
    Writer &u16(std::uint64_t v) { return le(v, 2); }
    Writer &u32(std::uint64_t v) { return le(v, 4); }
    Writer &le(std::uint64_t v, int width);
    Writer &raw(const Bytes &b);
    // Exactly `width` bytes: cut, or padded with zero bytes.
    Writer &text(const Bytes &b, std::size_t width);
};

// Bounded little-endian reader of request fields: a read past the end sets
// `failed` and yields zeros.
class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint64_t le(int width);
    std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
    Bytes take(std::size_t n);
    Bytes rest() { return take(remaining()); }
    std::size_t remaining() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }
    bool failed() const { return m_failed; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

} // namespace kktemu

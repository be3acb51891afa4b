#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The byte buffer of one exchange with the register: a command is written
// into it, the answer is read back from it. Numbers travel least significant
// byte first.
namespace tarnek {

class ByteStream
{
public:
    // `size` zero bytes; read position and end both at `size`.
    explicit ByteStream(std::size_t size = 0);
    // A stream holding `bytes` to be read from the start.
    static ByteStream fromBytes(std::span<const std::uint8_t> bytes);

    // Position and end 0, string window {0, 0}; zeroes the buffer on request.
    void reset(bool zeroFill = false);

    // Writing side: appends at the end.
    ByteStream &write(const void *data, std::size_t length);
    ByteStream &writeBytes(const std::vector<std::uint8_t> &bytes);
    ByteStream &writeU8(std::uint8_t value);
    ByteStream &writeU16(std::uint16_t value);
    ByteStream &writeU32(std::uint32_t value);
    // The low `width` bytes of `value` (zero bytes past the eighth).
    ByteStream &writeNumber(std::uint64_t value, std::size_t width);
    ByteStream &writeAmount(std::uint64_t value) { return writeNumber(value, 5); }
    ByteStream &writeQuantity(std::uint64_t value) { return writeNumber(value, 6); }
    // Cut to the window's maximum, zero-padded to its minimum.
    ByteStream &writeString(std::string_view text);

    // The text window; max below min throws OutOfRangeException.
    void setStringSize(std::size_t min, std::size_t max);
    void setStringSize(std::size_t size) { setStringSize(size, size); }
    std::size_t stringMin() const { return stringMin_; }
    std::size_t stringMax() const { return stringMax_; }

    // Reading side. Short data throws OutOfRangeException (-9).
    void read(void *destination, std::size_t length);
    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    // `width` bytes into 64 bits; bytes past the eighth are read and ignored.
    std::uint64_t readNumber(std::size_t width);
    int readResultByte() { return readU8(); }
    // A field of stringMin() bytes, its text up to the first zero byte; a
    // field past the end throws Exception -11.
    void readString(std::string &text);
    std::string readStringField(std::size_t size);
    // The rest of the answer as text up to the first zero byte.
    std::string readRestString();
    // stringMin() bytes into the vector (grown when smaller).
    void readRest(std::vector<std::uint8_t> &bytes);
    std::vector<std::uint8_t> readRestBytes();

    std::size_t position() const { return position_; }
    std::size_t end() const { return end_; }
    std::size_t remaining() const { return end_ - position_; }
    // Out of order (end below position, position past end): Exception -11.
    void setEnd(std::size_t end);
    void setPosition(std::size_t position);

    const std::vector<std::uint8_t> &buffer() const { return buffer_; }
    // The whole storage, for framings that receive straight into it.
    std::span<std::uint8_t> storage() { return buffer_; }
    // The bytes written so far (buffer up to the end).
    std::vector<std::uint8_t> data() const;

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    std::size_t stringMin_ = 0;
    std::size_t stringMax_ = 0;
};

} // namespace tarnek

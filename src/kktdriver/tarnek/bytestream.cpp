#include "tarnek/bytestream.h"

#include "tarnek/exceptions.h"

#include <algorithm>
#include <cstring>

namespace tarnek {

namespace {

const char kShortData[] = "ByteStream logical data size < buffer for output";
const char kBadPosition[] = "ByteStream data position > command end position";

} // namespace

ByteStream::ByteStream(std::size_t size)
    : buffer_(size, 0)
    , position_(size)
    , end_(size)
{
}

ByteStream ByteStream::fromBytes(std::span<const std::uint8_t> bytes)
{
    ByteStream stream;
    stream.buffer_.assign(bytes.begin(), bytes.end());
    stream.end_ = bytes.size();
    return stream;
}

void ByteStream::reset(bool zeroFill)
{
    if (zeroFill)
        std::fill(buffer_.begin(), buffer_.end(), 0);
    position_ = 0;
    end_ = 0;
    stringMin_ = 0;
    stringMax_ = 0;
}

ByteStream &ByteStream::write(const void *data, std::size_t length)
{
    if (length == 0)
        return *this;
    if (buffer_.size() < end_ + length)
        buffer_.resize(end_ + length);
    std::memcpy(buffer_.data() + end_, data, length);
    end_ += length;
    return *this;
}

ByteStream &ByteStream::writeBytes(const std::vector<std::uint8_t> &bytes)
{
    return write(bytes.data(), bytes.size());
}

ByteStream &ByteStream::writeU8(std::uint8_t value)
{
    return write(&value, 1);
}

ByteStream &ByteStream::writeU16(std::uint16_t value)
{
    return writeNumber(value, 2);
}

ByteStream &ByteStream::writeU32(std::uint32_t value)
{
    return writeNumber(value, 4);
}

ByteStream &ByteStream::writeNumber(std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t byte = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0;
        write(&byte, 1);
    }
    return *this;
}

ByteStream &ByteStream::writeString(std::string_view text)
{
    write(text.data(), std::min(text.size(), stringMax_));
    for (std::size_t i = text.size(); i < stringMin_; ++i)
        writeU8(0);
    return *this;
}

void ByteStream::setStringSize(std::size_t min, std::size_t max)
{
    if (max < min)
        throw OutOfRangeException("min string size must be less then max string size");
    stringMin_ = min;
    stringMax_ = max;
}

void ByteStream::read(void *destination, std::size_t length)
{
    if (remaining() < length)
        throw OutOfRangeException(kShortData);
    if (length != 0)
        std::memcpy(destination, buffer_.data() + position_, length);
    position_ += length;
}

std::uint8_t ByteStream::readU8()
{
    std::uint8_t value = 0;
    read(&value, 1);
    return value;
}

std::uint16_t ByteStream::readU16()
{
    return static_cast<std::uint16_t>(readNumber(2));
}

std::uint32_t ByteStream::readU32()
{
    return static_cast<std::uint32_t>(readNumber(4));
}

std::uint64_t ByteStream::readNumber(std::size_t width)
{
    if (remaining() < width)
        throw OutOfRangeException(kShortData);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t byte = buffer_[position_ + i];
        if (i < 8)
            value |= std::uint64_t(byte) << (8 * i);
    }
    position_ += width;
    return value;
}

void ByteStream::readString(std::string &text)
{
    if (remaining() < stringMin_)
        throw Exception(kResultBadAnswer, kBadPosition);
    const auto *first = buffer_.data() + position_;
    const auto *zero = std::find(first, first + stringMin_, std::uint8_t(0));
    text.assign(reinterpret_cast<const char *>(first), static_cast<std::size_t>(zero - first));
    position_ += stringMin_;
}

std::string ByteStream::readStringField(std::size_t size)
{
    setStringSize(size);
    std::string text;
    readString(text);
    return text;
}

std::string ByteStream::readRestString()
{
    return readStringField(remaining());
}

void ByteStream::readRest(std::vector<std::uint8_t> &bytes)
{
    if (bytes.size() < stringMin_)
        bytes.resize(stringMin_);
    read(bytes.data(), stringMin_);
}

std::vector<std::uint8_t> ByteStream::readRestBytes()
{
    setStringSize(remaining());
    std::vector<std::uint8_t> bytes;
    readRest(bytes);
    return bytes;
}

void ByteStream::setEnd(std::size_t end)
{
    if (end < position_)
        throw Exception(kResultBadAnswer, kBadPosition);
    if (buffer_.size() < end)
        buffer_.resize(end);
    end_ = end;
}

void ByteStream::setPosition(std::size_t position)
{
    if (position > end_)
        throw Exception(kResultBadAnswer, kBadPosition);
    position_ = position;
}

std::vector<std::uint8_t> ByteStream::data() const
{
    return {buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end_)};
}

} // namespace tarnek

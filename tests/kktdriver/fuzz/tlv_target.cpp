/*
 * Works out from the raw bytes which value length a TLV block declares, and holds the block
 * readers to it. The text readers must return the declared value or nothing, and the number
 * readers must succeed only for their exact length. The same bytes then serve as a time for
 * unixTimeToText.
 */
#include "targets.h"

#include "json_tasks/japi.h"

#include <cstring>
#include <vector>

namespace kktfuzz {

namespace {

// Accepts sequences of one to three bytes. The lead byte gives the length: 0xD0 >> 5 is 6, so two
// bytes; 0xE2 >> 4 is 0xE, so three; a stray continuation byte or a four-byte lead gives 0 and
// fails.
bool validUtf8(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

int tlvReaders(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> block(data, data + size);
    // The length is stored low byte first: 05 01 means 261.
    const std::size_t declared = size >= 4 ? (data[2] | (data[3] << 8)) : 0;
    // The size test comes first, so size - 4 cannot wrap around. Bytes behind the declared value
    // are allowed: a block of 10 bytes is usable with any length up to 6.
    const bool usable = size >= 5 && declared <= size - 4;

    const std::string raw = japi::tlvRawString(block);
    check(raw.size() == (usable ? declared : 0), "the raw text is the declared value");
    const std::string text = japi::tlvString(block);
    check(validUtf8(text), "a code page 866 text converts to UTF-8");
    check(text.size() <= raw.size() * 3, "a byte gives at most three UTF-8 bytes");

    std::uint8_t byte = 0;
    bool flag = false;
    std::uint32_t word = 0;
    check(japi::tlvByte(block, byte) == (usable && declared == 1), "a byte only from a one-byte value");
    check(japi::tlvBool(block, flag) == (usable && declared == 1), "a flag only from a one-byte value");
    check(japi::tlvUint32(block, word) == (usable && declared == 4), "a number only from a four-byte value");

    // The first eight bytes as a Unix time: a text of the fixed shape (the
    // year unpadded before 1000), or the empty text.
    std::int64_t seconds = 0;
    // Copied because `data` need not be aligned for a 64-bit read; an input shorter than eight
    // bytes leaves the remaining bytes zero.
    std::memcpy(&seconds, data, size < sizeof seconds ? size : sizeof seconds);
    const std::string when = japi::unixTimeToText(seconds);
    check(when.empty() || (when.size() >= 16 && when.back() == 'Z' && when.find('T') != std::string::npos),
          "a time text is a date, T, a time and Z");
    return 0;
}

} // namespace kktfuzz

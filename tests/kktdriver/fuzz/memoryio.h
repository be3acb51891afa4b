#pragma once

#include "ng_tools/iolayer.h"

#include <cstdint>
#include <vector>

namespace kktfuzz {

// A transport over bytes in memory: each read hands out the next piece of
// the input, as long as the next entry of `pieces` says (1 to 255 bytes,
// cycling; never more than asked); once the input is used up the transport
// closes and every transfer fails. Writes take everything and are kept.
class MemoryIo : public ng_tools::IoLayer
{
public:
    MemoryIo(std::vector<std::uint8_t> input, std::vector<std::uint8_t> pieces);
    ~MemoryIo() override;

    bool openImpl() override;
    void closeImpl() override;
    std::int64_t writeRaw(const std::uint8_t *data, std::size_t size) override;
    std::int64_t readRaw(std::uint8_t *data, std::size_t size) override;
    bool clearReceiveBuffer() override { return true; }
    bool supportsPlainTransfer() const override { return true; }

    const std::vector<std::uint8_t> &written() const { return m_written; }

private:
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_pieces;
    std::size_t m_position = 0;
    std::size_t m_piece = 0;
    std::vector<std::uint8_t> m_written;
};

} // namespace kktfuzz

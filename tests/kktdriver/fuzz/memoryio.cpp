/*
 * Plays a fixed byte vector back in pieces of chosen sizes and collects what is written. Closing
 * does not rewind: a reopened transport goes on where reading stopped, and opening fails once the
 * input is used up.
 */
#include "memoryio.h"

#include <algorithm>
#include <cstring>

namespace kktfuzz {

MemoryIo::MemoryIo(std::vector<std::uint8_t> input, std::vector<std::uint8_t> pieces)
    : IoLayer(ng_tools::getLogger(fmt::format("MemoryIo_{}", ng_tools::pointerText(this))), false, false)
    , m_input(std::move(input))
    , m_pieces(std::move(pieces))
{
    // readRaw takes an index modulo the size of this list, so it must not be empty.
    if (m_pieces.empty())
        m_pieces.push_back(1);
}

MemoryIo::~MemoryIo()
{
    // Closed here because a base class destructor could no longer reach this class's closeImpl.
    close();
}

bool MemoryIo::openImpl()
{
    return m_position < m_input.size();
}

void MemoryIo::closeImpl()
{
}

std::int64_t MemoryIo::writeRaw(const std::uint8_t *data, std::size_t size)
{
    if (!isOpen())
        return -1;
    m_written.insert(m_written.end(), data, data + size);
    return static_cast<std::int64_t>(size);
}

std::int64_t MemoryIo::readRaw(std::uint8_t *data, std::size_t size)
{
    if (m_position >= m_input.size()) {
        close();
        return -1;
    }
    // A piece size of 0 counts as 1, so an open transport makes progress. With pieces 0 and 5,
    // requests for 3 bytes yield 1, then 3.
    const std::size_t piece = std::max<std::size_t>(1, m_pieces[m_piece++ % m_pieces.size()]);
    const std::size_t n = std::min({size, piece, m_input.size() - m_position});
    std::memcpy(data, m_input.data() + m_position, n);
    m_position += n;
    return static_cast<std::int64_t>(n);
}

} // namespace kktfuzz

#include "ng_tools/stubiolayer.h"

namespace ng_tools {

StubIoLayer::StubIoLayer()
    : IoLayer(getLogger(fmt::format("StubIoLayer_{}", pointerText(this))), (cachedLogFlags() & kLogHexTraffic) == 0,
              (cachedLogFlags() & kLogHexTraffic) != 0)
{
}

StubIoLayer::~StubIoLayer()
{
    close();
}

bool StubIoLayer::openImpl()
{
    m_logger->warn("Connection not established");
    return false;
}

void StubIoLayer::closeImpl()
{
}

std::int64_t StubIoLayer::writeRaw(const std::uint8_t *, std::size_t)
{
    return -1;
}

std::int64_t StubIoLayer::readRaw(std::uint8_t *, std::size_t)
{
    return -1;
}

} // namespace ng_tools

#pragma once

#include "ng_tools/iolayer.h"

namespace ng_tools {

// A transport that never opens: what the factory gives for a device URI it
// cannot use, so that the layers above fail at open time with a logged reason.
class StubIoLayer : public IoLayer
{
public:
    StubIoLayer();
    ~StubIoLayer() override;

    bool openImpl() override;
    void closeImpl() override;
    std::int64_t writeRaw(const std::uint8_t *data, std::size_t size) override;
    std::int64_t readRaw(std::uint8_t *data, std::size_t size) override;
};

} // namespace ng_tools

// libFuzzer program of the version 2 link reader.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return kktfuzz::protocolV2Reader(data, size);
}

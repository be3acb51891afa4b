// libFuzzer program of the text conversions.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return kktfuzz::textConversions(data, size);
}

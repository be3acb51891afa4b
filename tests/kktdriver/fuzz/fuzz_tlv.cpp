// libFuzzer program of the TLV block readers.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return kktfuzz::tlvReaders(data, size);
}

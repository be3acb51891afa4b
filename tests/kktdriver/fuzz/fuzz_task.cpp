// libFuzzer program of the task entry against the register emulator.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return kktfuzz::taskEntry(data, size);
}

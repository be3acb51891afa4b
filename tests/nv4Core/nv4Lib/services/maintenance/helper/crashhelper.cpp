// A program that installs the crash handler and then crashes the way its
// argument says, so the tests see a real crash without crashing themselves.

#include <csignal>
#include <cstdio>
#include <cstring>

#include "services/crashdump/crashdumpservice.h"

namespace {

int *volatile nowhere = nullptr;

// Recurses until the stack is exhausted.
int deeper(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return deeper(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "segv";
    if (!CrashDumpService::installHandler())
        return 2;
    if (std::strcmp(mode, "full") == 0) {
        CrashDumpService::isFullDump.store(true);
        *nowhere = 1;
    } else if (std::strcmp(mode, "segv") == 0) {
        *nowhere = 1;
    } else if (std::strcmp(mode, "abort") == 0) {
        std::raise(SIGABRT);
    } else if (std::strcmp(mode, "fpe") == 0) {
        std::raise(SIGFPE);
    } else if (std::strcmp(mode, "overflow") == 0) {
        std::printf("%d\n", deeper(0));
    }
    return 3;
}

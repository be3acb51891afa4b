// The crash handler of the program: writes the crash dump file from inside a
// signal handler, so only async-signal-safe calls are made at crash time.

#include "crashdumpservice.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

// Starts false, so dumps leave out the memory map until the configuration turns it on.
std::atomic<bool> CrashDumpService::isFullDump{false};

namespace {

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int maxFrames = 64;
constexpr size_t altStackSize = 256 * 1024;

std::atomic<bool> handlerInstalled{false};
// Seconds to add to UTC for local time, fixed at install.
long utcOffsetSeconds = 0;
// Static memory, so nothing has to be allocated at crash time. It must hold the handler's whole
// call chain, including the frame array and the 4096-byte copy buffer.
alignas(16) char altStack[altStackSize];

void writeAll(int fd, const char *data, size_t size)
{
    // write() may take only part of the data, so the loop moves on by what was accepted. An
    // interrupted call is repeated; any other error ends the writing quietly and leaves a shorter
    // dump.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Writes `value` in decimal, at least `width` digits.
void writeNumber(int fd, unsigned long long value, int width = 1)
{
    // Digits come out lowest first and are reversed into the second buffer: 7 with width 2 is
    // collected as "70" and written as "07". The do-while gives 0 its one digit, and 32 places are
    // enough for the 20 digits of the largest 64-bit value.
    char digits[32];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 32);
    while (n < width && n < 32)
        digits[n++] = '0';
    char out[32];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    writeAll(fd, out, size_t(n));
}

void writeHex(int fd, unsigned long long value)
{
    char out[2 + 16];
    out[0] = '0';
    out[1] = 'x';
    // Highest four bits first: the shift runs from 60 down to 0, so 16 digits are written, leading
    // zeros included.
    for (int i = 0; i < 16; ++i)
        out[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xf];
    writeAll(fd, out, sizeof out);
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    }
    return "signal";
}

// Puts `value` as `width` decimal digits at `out`.
void putDigits(char *out, long value, int width)
{
    // Filled from the right with leading zeros and no terminator: 5 with width 2 gives "05".
    // Digits beyond the width are dropped.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// "crash-hhmm-ddMMyyyy.dmp" of a local time given as seconds since the epoch.
void dumpName(long long local, char *name)
{
    long long days = local / 86400;
    long long seconds = local % 86400;
    // Division rounds towards zero, so times before 1970 need a borrow: -1 gives day 0 and second
    // -1, corrected to day -1 and second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    const long long z = days + 719468;
    // The shifted count starts at 1 March of year 0, and an era is 400 years or 146097 days. Day 0
    // (1 January 1970) gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day 1,
    // month 1, year 369 + 1600 + 1 = 1970.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, which puts the leap day at the end of the counted year.
    // January and February are 10 and 11 and belong to the next civil year, hence the 1 added
    // below.
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    std::memcpy(name, "crash-", 6);
    putDigits(name + 6, long(seconds / 3600), 2);
    putDigits(name + 8, long(seconds / 60 % 60), 2);
    name[10] = '-';
    putDigits(name + 11, long(day), 2);
    putDigits(name + 13, long(month), 2);
    putDigits(name + 15, long(year), 4);
    // Five bytes, so the terminating zero is copied too; the name takes 24 bytes of the caller's
    // buffer.
    std::memcpy(name + 19, ".dmp", 5);
}

void crashHandler(int sig, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[32];
    dumpName(static_cast<long long>(now.tv_sec) + utcOffsetSeconds, name);

    // If the file cannot be opened, the dump is left out and the signal still goes on to its
    // default action.
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, "signal: ");
        writeText(fd, signalName(sig));
        writeText(fd, " (");
        writeNumber(fd, static_cast<unsigned long long>(sig));
        writeText(fd, ")\n");
        // si_addr holds the fault address for these four signals; SIGABRT has none to report.
        if (info && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL)) {
            writeText(fd, "address: ");
            writeHex(fd, reinterpret_cast<unsigned long long>(info->si_addr));
            writeText(fd, "\n");
        }
        writeText(fd, "time: ");
        writeNumber(fd, static_cast<unsigned long long>(now.tv_sec));
        writeText(fd, " (UTC seconds)\npid: ");
        writeNumber(fd, static_cast<unsigned long long>(::getpid()));
        writeText(fd, "\nbacktrace:\n");
        void *frames[maxFrames];
        // The symbols go straight to the descriptor, because backtrace_symbols() would allocate
        // memory for them.
        const int count = ::backtrace(frames, maxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        if (CrashDumpService::isFullDump.load(std::memory_order_relaxed)) {
            writeText(fd, "memory map:\n");
            const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
            if (maps >= 0) {
                char buffer[4096];
                ssize_t n;
                // Copied in pieces until read() returns 0 or fails with anything but an
                // interruption.
                while ((n = ::read(maps, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
                    if (n > 0)
                        writeAll(fd, buffer, size_t(n));
                }
                ::close(maps);
            }
        }
        ::close(fd);
    }

    // The default action follows once the handler returns: a fault repeats,
    // a raised signal is pending.
    struct sigaction fallback{};
    // The default action must be in place before raise(), or the pending signal would enter this
    // handler again.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

} // namespace

bool CrashDumpService::installHandler()
{
    // exchange() sets the flag and returns its old value in one step, so of two simultaneous calls
    // just one goes on to install.
    if (handlerInstalled.exchange(true))
        return true;

    // The offset is worked out here because localtime_r() is not async-signal-safe. At UTC+3 it is
    // 10800; if the conversion fails it stays 0 and file names use UTC.
    const time_t now = ::time(nullptr);
    struct tm local{};
    if (::localtime_r(&now, &local))
        utcOffsetSeconds = local.tm_gmtoff;
    // Loads the unwinder now: the first backtrace() may allocate.
    void *frames[2];
    (void)::backtrace(frames, 2);

    // Registered for the calling thread, before the handlers that ask for it through SA_ONSTACK.
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = altStackSize;
    stack.ss_flags = 0;
    bool ok = ::sigaltstack(&stack, nullptr) == 0;

    struct sigaction action{};
    action.sa_sigaction = &crashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // The sigaction() call stands left of the && so that each signal is tried even after an
    // earlier failure, while ok stays false.
    for (int sig : crashSignals)
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}

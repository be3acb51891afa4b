#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kkttest {

// Reads up to `count` bytes from a socket or terminal, waiting at most
// timeoutMs for all of them; returns what came (less on time-out, end of
// file or error).
std::vector<std::uint8_t> readWithin(int fd, std::size_t count, int timeoutMs);

// Writes all bytes to a socket (never raising SIGPIPE) or a terminal.
bool writeFully(int fd, const std::vector<std::uint8_t> &bytes);

// Checks `condition` every few milliseconds until it holds (true) or
// timeoutMs have passed (false). A condition that reports an error by
// throwing ends the wait with the exception.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

} // namespace kkttest

#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ng_tools {

struct ResolveResult
{
    std::vector<boost::asio::ip::address> addresses; // in the resolver's order
    std::string error;                               // set when there is none
};

// Addresses of a host name or literal address for TCP, waiting at most
// timeoutMs for the system's resolver (0: a name fails at once; a literal
// address needs no wait). The lookup runs on a thread of its own, so a
// resolver that hangs never holds the caller past the time-out.
ResolveResult resolveHost(const std::string &host, std::int64_t timeoutMs);

} // namespace ng_tools

#include "ng_tools/resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ng_tools {

namespace {

struct Lookup
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    ResolveResult result;
};

ResolveResult lookup(const std::string &host)
{
    ResolveResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        result.error = rc == EAI_SYSTEM ? "system error" : ::gai_strerror(rc);
        return result;
    }
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(ai->ai_addr);
            boost::asio::ip::address_v4::bytes_type bytes;
            std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
            result.addresses.emplace_back(boost::asio::ip::address_v4(bytes));
        } else if (ai->ai_family == AF_INET6) {
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr);
            boost::asio::ip::address_v6::bytes_type bytes;
            std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
            result.addresses.emplace_back(boost::asio::ip::address_v6(bytes, in6->sin6_scope_id));
        }
    }
    ::freeaddrinfo(list);
    if (result.addresses.empty())
        result.error = "no address for host";
    return result;
}

} // namespace

ResolveResult resolveHost(const std::string &host, std::int64_t timeoutMs)
{
    boost::system::error_code ec;
    const auto literal = boost::asio::ip::make_address(host, ec);
    if (!ec)
        return {{literal}, {}};
    if (host.empty())
        return {{}, "empty host name"};
    if (timeoutMs <= 0)
        return {{}, "timed out"};

    auto state = std::make_shared<Lookup>();
    try {
        std::thread([state, host] {
            ResolveResult result = lookup(host);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->result = std::move(result);
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::exception &e) {
        return {{}, e.what()};
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->finished; }))
        return {{}, "timed out"};
    return state->result;
}

} // namespace ng_tools

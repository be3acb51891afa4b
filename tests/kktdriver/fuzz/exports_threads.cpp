// Two threads through the exported kkt_driver::request and
// kkt_driver::response at once, 2,000 rounds each, built with the address and
// undefined-behaviour sanitizers. In each round both threads request, wait
// for each other, then collect: each must get the answer to its own task,
// into a buffer of exactly the size its own request announced (an answer of
// the other thread, of another size, would be written past it). One thread
// alternates configuring the register (its answer names the round) and
// configuring a port where nothing listens (67 bytes), the other a
// connection test (3 bytes) and a text that is no JSON (58 bytes). Exits
// non-zero when an answer was wrong; the sanitizers end the process on any
// report.

#include "emulator.h"

#include "json_tasks/japi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 2000;

std::atomic<int> g_wrong{0};
std::barrier<> g_together(2);

void wrong(const char *who, int n, const std::string &what)
{
    if (++g_wrong <= 5)
        std::fprintf(stderr, "%s round %d: %s\n", who, n, what.c_str());
}

// One round: request, wait for the other thread's request, collect.
void round(const std::string &task, const std::string &expected, const char *who, int n)
{
    const std::int32_t size = kkt_driver::request(task.c_str());
    g_together.arrive_and_wait();
    if (size <= 0) {
        wrong(who, n, "request answered size " + std::to_string(size));
    } else {
        std::vector<char> buffer(static_cast<std::size_t>(size));
        if (!kkt_driver::response(buffer.data())) {
            wrong(who, n, "no answer to collect");
        } else if (const std::string answer(buffer.data()); answer != expected) {
            wrong(who, n, "got " + answer + ", wanted " + expected);
        }
        // Collected: nothing is left for this thread.
        char untouched = 'x';
        if (kkt_driver::response(&untouched) || untouched != 'x')
            wrong(who, n, "a second answer to collect");
    }
    g_together.arrive_and_wait();
}

// A port on 127.0.0.1 where nothing listens: bound once, then released.
std::uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

int main()
{
    kktemu::Options options;
    options.protocol = kktemu::Protocol::V1;
    kktemu::Emulator emu(options);
    const std::string base = "tcp://127.0.0.1:" + std::to_string(emu.port()) + "?timeout=5000";
    const std::string configured = kkt_driver::entry(R"({"type":"configure","uri":")" + base + R"("})");
    if (configured != R"({"status":"completed","uri":")" + base + R"("})") {
        std::fprintf(stderr, "the emulator is not configured: %s\n", configured.c_str());
        return 1;
    }

    const std::string nowhere = "tcp://127.0.0.1:" + std::to_string(closedPort()) + "?timeout=1000";
    std::thread configuring([&] {
        for (int n = 0; n < kRounds; ++n) {
            if (n % 2 == 0) {
                const std::string uri = base + "&round=" + std::to_string(n);
                round(R"({"type":"configure","uri":")" + uri + R"("})",
                      R"({"status":"completed","uri":")" + uri + R"("})", "configure", n);
            } else {
                round(R"({"type":"configure","uri":")" + nowhere + R"("})",
                      R"({"code":32771,"message":"unable connect device","status":"failed"})", "configure nowhere", n);
            }
        }
    });
    std::thread testing([&] {
        for (int n = 0; n < kRounds; ++n) {
            if (n % 2 == 0)
                round(R"({"type":"test"})", "{}", "test", n);
            else
                round("hello " + std::to_string(n), R"({"code":32775,"message":"system error","status":"failed"})",
                      "not JSON", n);
        }
    });
    configuring.join();
    testing.join();
    emu.stop();
    if (g_wrong != 0) {
        std::fprintf(stderr, "%d wrong answers\n", g_wrong.load());
        return 1;
    }
    std::printf("2 threads x %d rounds: every answer its own\n", kRounds);
    return 0;
}

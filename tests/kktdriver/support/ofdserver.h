#pragma once

#include "loopback.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kkttest {

// A fiscal data operator's server on 127.0.0.1 for the sender's tests. For
// each connection it reads the request (exactly `requestSize` bytes, or what
// comes until the peer stops), then writes its answer: a 30-byte header whose
// bytes 24-25 hold the body length, and the body; in one write or split into
// several (with a pause between them), or cut short (then the connection is
// closed). It runs on a thread of its own, joined by the destructor.
class FakeOfdServer
{
public:
    struct Answer
    {
        std::vector<std::uint8_t> body;
        int writes = 1;          // the answer split into this many writes
        std::size_t cutTo = 0;   // when non-zero: only this many bytes are sent
    };

    FakeOfdServer(std::size_t requestSize, Answer answer);
    ~FakeOfdServer();
    FakeOfdServer(const FakeOfdServer &) = delete;
    FakeOfdServer &operator=(const FakeOfdServer &) = delete;

    std::uint16_t port() const { return m_listener.port(); }
    // The whole answer as it is meant (header and body).
    std::vector<std::uint8_t> fullAnswer() const;
    std::vector<std::vector<std::uint8_t>> requests() const;
    int connections() const { return m_connections; }
    // Waits until `count` requests have been read, at most timeoutMs.
    bool waitForRequests(std::size_t count, int timeoutMs) const;

private:
    void run();

    LoopbackListener m_listener;
    std::size_t m_requestSize;
    Answer m_answer;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::vector<std::uint8_t>> m_requests;
    std::thread m_thread;
};

} // namespace kkttest

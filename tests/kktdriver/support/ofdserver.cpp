/*
 * Plays a server that answers with prepared bytes. The constructor starts a thread that takes
 * connections one after another, records what it read and sends the answer whole, split or cut.
 * The recorded requests are shared with the test under a mutex, and a condition variable wakes a
 * waiting test.
 */
#include "ofdserver.h"

#include <algorithm>
#include <chrono>

namespace kkttest {

FakeOfdServer::FakeOfdServer(std::size_t requestSize, Answer answer)
    : m_requestSize(requestSize)
    , m_answer(std::move(answer))
    , m_thread([this] { run(); })
{
}

FakeOfdServer::~FakeOfdServer()
{
    // The loop sees the flag only between connections, so the join may also wait for a connection
    // in progress.
    m_stop = true;
    m_thread.join();
}

std::vector<std::uint8_t> FakeOfdServer::fullAnswer() const
{
    std::vector<std::uint8_t> bytes(30, 0);
    for (std::size_t i = 0; i < 24; ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Low byte first: a body of 300 bytes (0x012C) gives 0x2C, then 0x01.
    bytes[24] = static_cast<std::uint8_t>(m_answer.body.size());
    bytes[25] = static_cast<std::uint8_t>(m_answer.body.size() >> 8);
    bytes.insert(bytes.end(), m_answer.body.begin(), m_answer.body.end());
    return bytes;
}

std::vector<std::vector<std::uint8_t>> FakeOfdServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FakeOfdServer::waitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void FakeOfdServer::run()
{
    while (!m_stop) {
        int fd = m_listener.accept(100);
        if (fd < 0)
            continue;
        ++m_connections;
        const auto request = receive(fd, m_requestSize, 3000);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        m_changed.notify_all();
        std::vector<std::uint8_t> answer = fullAnswer();
        if (m_answer.cutTo > 0 && m_answer.cutTo < answer.size())
            answer.resize(m_answer.cutTo);
        const std::size_t parts = static_cast<std::size_t>(std::max(1, m_answer.writes));
        // Rounded up so that no remainder is left over: 40 bytes in 3 writes give a step of 14 and
        // pieces of 14, 14 and 12.
        const std::size_t step = (answer.size() + parts - 1) / parts;
        for (std::size_t at = 0; at < answer.size(); at += step) {
            const std::size_t end = std::min(answer.size(), at + step);
            sendAll(fd, std::vector<std::uint8_t>(answer.begin() + static_cast<std::ptrdiff_t>(at),
                                                  answer.begin() + static_cast<std::ptrdiff_t>(end)));
            // Waiting for delivery and then pausing keeps the pieces apart, so that the peer can
            // read them separately.
            waitDelivered(fd, 1000);
            if (end < answer.size())
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        closeSocket(fd);
    }
}

} // namespace kkttest

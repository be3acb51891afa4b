#include "ng_tools/iolayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace ng_tools {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isSecret(const std::vector<bool> *secret, std::int64_t i)
{
    return secret && static_cast<std::size_t>(i) < secret->size() && (*secret)[static_cast<std::size_t>(i)];
}

void appendByte(std::string &text, std::uint8_t byte, bool secret)
{
    text.push_back(secret ? '*' : kHexDigits[byte >> 4]);
    text.push_back(secret ? '*' : kHexDigits[byte & 0xF]);
}

std::string spacedHex(const std::uint8_t *bytes, std::int64_t n, const std::vector<bool> *secret)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 3);
    for (std::int64_t i = 0; i < n; ++i) {
        appendByte(text, bytes[i], isSecret(secret, i));
        text.push_back(' ');
    }
    return text;
}

void trimRight(std::string &text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
}

std::size_t totalSize(ReadBuffers buffers)
{
    std::size_t n = 0;
    for (auto b : buffers)
        n += b.size();
    return n;
}

std::vector<std::uint8_t> gather(WriteBuffers buffers)
{
    std::vector<std::uint8_t> block;
    for (auto b : buffers)
        block.insert(block.end(), b.begin(), b.end());
    return block;
}

void scatter(const std::uint8_t *from, std::size_t n, ReadBuffers buffers)
{
    for (auto b : buffers) {
        if (n == 0)
            break;
        const std::size_t part = std::min(n, b.size());
        std::memcpy(b.data(), from, part);
        from += part;
        n -= part;
    }
}

using IoClock = std::chrono::high_resolution_clock;

bool expired(IoClock::time_point start, std::int64_t timeoutMs)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(IoClock::now() - start).count() > timeoutMs;
}

// Repeats `step(done)` (one transfer of the rest) until `size` bytes are
// done, a transfer fails, or more than timeoutMs have passed. `done` reports
// the bytes moved in every case.
template <class Step>
bool timedLoop(std::size_t size, std::int64_t &done, std::int64_t timeoutMs, Step step)
{
    done = 0;
    const auto start = IoClock::now();
    while (static_cast<std::size_t>(done) < size) {
        const std::int64_t n = step(static_cast<std::size_t>(done));
        if (n < 0)
            return false;
        done += n;
        if (static_cast<std::size_t>(done) < size && expired(start, timeoutMs))
            return false;
    }
    return true;
}

} // namespace

std::string pointerText(const void *object)
{
    return fmt::format("{}", fmt::ptr(object));
}

// ---- TrafficLog

TrafficLog::TrafficLog(IoLayer &owner, bool mergePartial, bool hexTraffic)
    : m_owner(owner)
    , m_mergePartial(mergePartial)
    , m_hexTraffic(hexTraffic)
{
}

void TrafficLog::logLine(bool sending, std::string text)
{
    trimRight(text);
    m_owner.logger()->debug("{}{}", sending ? "-> " : "<- ", text);
}

void TrafficLog::feed(bool sending, std::int64_t n, std::size_t requested, const std::uint8_t *bytes,
                      const std::vector<bool> *secret)
{
    const auto &logger = m_owner.logger();
    if (!m_hexTraffic || logger->level() > spdlog::level::debug) {
        m_lastWasWrite = sending ? 1 : 0;
        return;
    }
    std::string text;
    if (n < 0)
        text = "FAIL ";
    else if (n > 0)
        text = spacedHex(bytes, n, secret);

    if (!m_mergePartial) {
        logLine(sending, text);
    } else {
        std::string &otherPending = sending ? m_pendingReceived : m_pendingSent;
        const bool otherWasLast = sending ? m_lastWasWrite == 0 : m_lastWasWrite == 1;
        if (!otherPending.empty() && otherWasLast) {
            logLine(!sending, otherPending);
            otherPending.clear();
        }
        if (n > 0 && static_cast<std::size_t>(n) == requested)
            logLine(sending, text);
        else
            (sending ? m_pendingSent : m_pendingReceived) += text;
    }
    m_lastWasWrite = sending ? 1 : 0;
}

// ---- IoLayer

IoLayer::IoLayer(Logger logger, bool mergePartial, bool hexTraffic)
    : m_logger(std::move(logger))
    , m_traffic(*this, mergePartial, hexTraffic)
{
    m_logger->set_level(spdlog::level::debug);
}

IoLayer::~IoLayer() = default;

std::int64_t IoLayer::timeout() const
{
    return m_timeoutMs;
}

std::int64_t IoLayer::setTimeout(std::int64_t ms)
{
    m_timeoutMs = ms < 0 ? 0 : ms;
    return m_timeoutMs;
}

bool IoLayer::isOpen() const
{
    return m_opened;
}

bool IoLayer::hasOption(const std::string &) const
{
    return false;
}

int IoLayer::getOption(const std::string &) const
{
    return 0;
}

void IoLayer::setOption(const std::string &, int)
{
}

bool IoLayer::supportsPlainTransfer() const
{
    return false;
}

std::int64_t IoLayer::writeSome(WriteBuffers buffers)
{
    const auto block = gather(buffers);
    return writeRaw(block.data(), block.size());
}

std::int64_t IoLayer::readSome(ReadBuffers buffers)
{
    std::vector<std::uint8_t> block(totalSize(buffers));
    const std::int64_t n = readRaw(block.data(), block.size());
    if (n > 0)
        scatter(block.data(), static_cast<std::size_t>(n), buffers);
    return n;
}

bool IoLayer::writeAll(WriteBuffers buffers, std::int64_t &written)
{
    const auto block = gather(buffers);
    return timedLoop(block.size(), written, timeout(),
                     [&](std::size_t done) { return write(block.data() + done, block.size() - done); });
}

bool IoLayer::writeAll(const std::uint8_t *data, std::size_t size, std::int64_t &written)
{
    return timedLoop(size, written, timeout(), [&](std::size_t done) { return writeRaw(data + done, size - done); });
}

bool IoLayer::readExactly(ReadBuffers buffers, std::int64_t &read)
{
    std::vector<std::uint8_t> block(totalSize(buffers));
    if (!timedLoop(block.size(), read, timeout(),
                   [&](std::size_t done) { return readRaw(block.data() + done, block.size() - done); }))
        return false;
    scatter(block.data(), block.size(), buffers);
    return true;
}

bool IoLayer::readExactly(std::uint8_t *data, std::size_t size, std::int64_t &read)
{
    return timedLoop(size, read, timeout(), [&](std::size_t done) { return readRaw(data + done, size - done); });
}

bool IoLayer::clearReceiveBuffer()
{
    return false;
}

std::int64_t IoLayer::available()
{
    return 0;
}

bool IoLayer::open()
{
    if (m_opened)
        return true;
    m_logger->trace("IO timeout = {}ms", m_timeoutMs);
    const bool ok = openImpl();
    if (ok)
        m_logger->info("open() {}", ok);
    else
        m_logger->warn("open() {}", ok);
    m_opened = ok;
    return ok;
}

void IoLayer::close()
{
    if (!m_opened)
        return;
    m_logger->info("close()");
    closeImpl();
    m_opened = false;
}

std::int64_t IoLayer::read(std::uint8_t *data, std::size_t size)
{
    if (!m_opened) {
        m_logger->warn("read() called, but IO closed");
        return -1;
    }
    const std::int64_t n = readRaw(data, size);
    if (m_holding) {
        if (n > 0)
            m_held.insert(m_held.end(), data, data + n);
        return n;
    }
    appendHex(m_receivedHex, data, n);
    m_traffic.feed(false, n, size, data);
    return n;
}

std::int64_t IoLayer::write(const std::uint8_t *data, std::size_t size)
{
    if (!m_opened) {
        m_logger->warn("write() called, but IO closed");
        return -1;
    }
    const std::int64_t n = writeRaw(data, size);
    const auto mask = takeOutgoingMask(n);
    appendHex(m_sentHex, data, n, &mask);
    m_traffic.feed(true, n, size, data, &mask);
    return n;
}

bool IoLayer::writeAllLogged(const std::uint8_t *data, std::size_t size)
{
    std::int64_t written = 0;
    const bool ok = writeAll(data, size, written);
    const auto mask = takeOutgoingMask(written);
    m_traffic.feed(true, written, size, data, &mask);
    return ok;
}

std::vector<bool> IoLayer::takeOutgoingMask(std::int64_t n)
{
    std::vector<bool> mask;
    if (n <= 0 || m_outUsed >= m_outSecret.size())
        return mask;
    const std::size_t from = m_outUsed;
    const std::size_t to = std::min(m_outSecret.size(), from + static_cast<std::size_t>(n));
    mask.assign(m_outSecret.begin() + static_cast<std::ptrdiff_t>(from),
                m_outSecret.begin() + static_cast<std::ptrdiff_t>(to));
    m_outUsed = to;
    return mask;
}

void IoLayer::maskOutgoing(std::vector<bool> secret)
{
    m_outSecret = std::move(secret);
    m_outUsed = 0;
}

void IoLayer::holdIncoming()
{
    m_holding = true;
    m_held.clear();
}

void IoLayer::releaseIncoming(const std::vector<bool> &secret)
{
    if (!m_holding)
        return;
    m_holding = false;
    const std::vector<std::uint8_t> held = std::move(m_held);
    m_held.clear();
    if (held.empty())
        return;
    const auto n = static_cast<std::int64_t>(held.size());
    appendHex(m_receivedHex, held.data(), n, &secret);
    m_traffic.feed(false, n, held.size(), held.data(), &secret);
}

void IoLayer::takeTrafficLog(std::string &sent, std::string &received)
{
    sent = m_sentHex;
    received = m_receivedHex;
    clearTrafficLog();
}

void IoLayer::clearTrafficLog()
{
    m_sentHex.clear();
    m_receivedHex.clear();
}

void IoLayer::setLogLevel(spdlog::level::level_enum level)
{
    m_logger->set_level(level);
}

std::string IoLayer::hexText(const std::uint8_t *bytes, std::int64_t n, const std::vector<bool> *secret)
{
    if (n < 0 || static_cast<std::uint64_t>(n) > kHexCap)
        return {};
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 2);
    for (std::int64_t i = 0; i < n; ++i)
        appendByte(text, bytes[i], isSecret(secret, i));
    return text;
}

void IoLayer::appendHex(std::string &target, const std::uint8_t *bytes, std::int64_t n, const std::vector<bool> *secret)
{
    const std::string chunk = hexText(bytes, n, secret);
    if (target.size() + chunk.size() <= kHexCap)
        target += chunk;
}

} // namespace ng_tools

#pragma once

#include "ng_tools/logging.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ng_tools {

using ReadBuffers = std::span<const std::span<std::uint8_t>>;
using WriteBuffers = std::span<const std::span<const std::uint8_t>>;

class IoLayer;

// Debug lines of a transport's traffic ("-> " sent, "<- " received), either a
// line per transfer or, when merging, partial transfers collected until the
// other direction speaks.
class TrafficLog
{
public:
    TrafficLog(IoLayer &owner, bool mergePartial, bool hexTraffic);

    // One transfer of one side: result n of a request for `requested` bytes;
    // the bytes for which `secret` is set show as "**".
    void feed(bool sending, std::int64_t n, std::size_t requested, const std::uint8_t *bytes,
              const std::vector<bool> *secret = nullptr);

private:
    void logLine(bool sending, std::string text);

    std::string m_pendingReceived;
    std::string m_pendingSent;
    IoLayer &m_owner;
    bool m_mergePartial;
    bool m_hexTraffic;
    int m_lastWasWrite = 0;
};

// The byte transport of the driver library: open/close, reads and writes that
// never wait longer than the I/O time-out, hexadecimal copies of each
// exchange's bytes and optional traffic lines. Counts are signed: negative is
// a failure (the transport is closed, or the transfer failed), 0 is a valid
// result. Used by one thread at a time.
class IoLayer
{
public:
    static constexpr std::size_t kHexCap = 8096;
    static constexpr std::int64_t kDefaultTimeoutMs = 10000;

    IoLayer(Logger logger, bool mergePartial, bool hexTraffic);
    IoLayer(const IoLayer &) = delete;
    IoLayer &operator=(const IoLayer &) = delete;
    // Does not close: each concrete transport closes in its own destructor.
    virtual ~IoLayer();

    virtual std::int64_t timeout() const;
    // Stores ms (a negative value as 0) and returns what was stored.
    virtual std::int64_t setTimeout(std::int64_t ms);
    virtual bool isOpen() const;
    virtual bool hasOption(const std::string &name) const;
    virtual int getOption(const std::string &name) const;
    virtual void setOption(const std::string &name, int value);
    virtual bool supportsPlainTransfer() const;

    virtual bool openImpl() = 0;
    virtual void closeImpl() = 0;

    virtual std::int64_t writeSome(WriteBuffers buffers);
    // One transfer of at most size bytes.
    virtual std::int64_t writeRaw(const std::uint8_t *data, std::size_t size) = 0;
    virtual std::int64_t readSome(ReadBuffers buffers);
    virtual std::int64_t readRaw(std::uint8_t *data, std::size_t size) = 0;
    // All bytes or false; `written`/`read` report the bytes moved either way.
    virtual bool writeAll(WriteBuffers buffers, std::int64_t &written);
    virtual bool writeAll(const std::uint8_t *data, std::size_t size, std::int64_t &written);
    virtual bool readExactly(ReadBuffers buffers, std::int64_t &read);
    virtual bool readExactly(std::uint8_t *data, std::size_t size, std::int64_t &read);
    // Discards unread input; false when that was not possible.
    virtual bool clearReceiveBuffer();
    // The bytes that arrived and wait to be read, without waiting; 0 when
    // none do or the transport cannot tell.
    virtual std::int64_t available();

    bool open();
    void close();
    std::int64_t read(std::uint8_t *data, std::size_t size);
    std::int64_t read(std::span<std::uint8_t> range) { return read(range.data(), range.size()); }
    std::int64_t write(const std::uint8_t *data, std::size_t size);
    bool writeAllLogged(const std::uint8_t *data, std::size_t size);
    void takeTrafficLog(std::string &sent, std::string &received);

    // Secrets in the traffic (passwords, and the checksums computed over
    // them): the traffic lines and the hexadecimal copies show such a byte as
    // "**". `secret` flags the bytes that the next writes send, one flag per
    // byte in order, until all are used or maskOutgoing is called again.
    void maskOutgoing(std::vector<bool> secret);
    // Received bytes are kept out of the traffic lines and copies until
    // releaseIncoming, which shows them as one line with the bytes at the
    // positions that `secret` flags (counted from the hold) masked.
    void holdIncoming();
    void releaseIncoming(const std::vector<bool> &secret);
    bool holdingIncoming() const { return m_holding; }
    // The bytes received since holdIncoming.
    const std::vector<std::uint8_t> &heldIncoming() const { return m_held; }
    void clearTrafficLog();
    void setLogLevel(spdlog::level::level_enum level);
    const Logger &logger() const { return m_logger; }

    // The transport a device URI names, closed; never null (see iofactory.cpp).
    static std::unique_ptr<IoLayer> createFromURI(const std::string &uri);

    // Two upper-case hexadecimal digits per byte ("**" for a byte that
    // `secret` flags), no separator; empty for a negative count or one above
    // the cap.
    static std::string hexText(const std::uint8_t *bytes, std::int64_t n, const std::vector<bool> *secret = nullptr);

protected:
    Logger m_logger;

private:
    static void appendHex(std::string &target, const std::uint8_t *bytes, std::int64_t n,
                          const std::vector<bool> *secret = nullptr);
    // The flags of the next n outgoing bytes (empty: none secret); consumes them.
    std::vector<bool> takeOutgoingMask(std::int64_t n);

    std::string m_sentHex;
    std::string m_receivedHex;
    std::int64_t m_timeoutMs = kDefaultTimeoutMs;
    bool m_opened = false;
    std::vector<bool> m_outSecret;
    std::size_t m_outUsed = 0;
    bool m_holding = false;
    std::vector<std::uint8_t> m_held;
    TrafficLog m_traffic;
};

// Formats an object's address as "0x..." for per-object logger names.
std::string pointerText(const void *object);

} // namespace ng_tools

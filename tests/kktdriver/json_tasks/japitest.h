#pragma once

// Helpers of the JSON task tests: the zone and language pinned before the
// library starts, tasks run through kkt_driver::entry against the register
// emulator, and the commands it logged.

#include "emulator.h"
#include "hostbytes.h"
#include "subprocess.h"

#include "json_tasks/japi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace japitest {

using japi::Json;
using kktemu::Bytes;
using kktemu::LogEntry;

// Set while the test program loads, before any library text is chosen.
inline const bool kPinnedEnvironment = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("TARNEK_LANG", "en", 1);
    return true;
}();

inline std::string uriOf(const kktemu::Emulator &emu)
{
    return "tcp://127.0.0.1:" + std::to_string(emu.port()) + "?timeout=2000";
}

inline std::string configureTask(const kktemu::Emulator &emu)
{
    return R"({"type":"configure","uri":")" + uriOf(emu) + R"("})";
}

// The answer of a task given as a JSON value.
inline std::string run(const Json &task)
{
    return kkt_driver::entry(task.dump());
}

// The URI of a register on 127.0.0.1:port with a protocol and a time-out.
inline std::string linkUri(std::uint16_t port, kktemu::Protocol protocol, int timeoutMs)
{
    return "tcp://127.0.0.1:" + std::to_string(port) + "?timeout=" + std::to_string(timeoutMs) +
           (protocol == kktemu::Protocol::V2 ? "&protocol=v2" : "&protocol=v1");
}

// "configure" on `uri`, which must complete.
inline void configureOn(const std::string &uri)
{
    ASSERT_EQ(kkt_driver::entry(R"({"type":"configure","uri":")" + uri + R"("})"),
              R"({"status":"completed","uri":")" + uri + R"("})");
}

// A receipt line of one piece.
inline Json position(const std::string &name, double price)
{
    return Json{{"type", "position"}, {"name", name}, {"price", price}, {"quantity", 1},
                {"paymentObject", "commodity"}};
}

// Three lines, 28.25 in all, paid 30 in cash.
inline Json threeLineSale()
{
    return Json{{"type", "sell"},
                {"password", 30},
                {"items", {position("Tea", 10), position("Bread", 5), position("Soup", 13.25)}},
                {"payments", {{{"type", "cash"}, {"sum", 30}}}},
                {"total", 28.25}};
}

inline std::vector<LogEntry> commandsOf(const kktemu::Emulator &emu)
{
    std::vector<LogEntry> out;
    for (const auto &e : emu.log())
        if (e.kind == LogEntry::Kind::Command)
            out.push_back(e);
    return out;
}

// The logged commands with `code`, in order.
inline std::vector<LogEntry> commandsWith(const kktemu::Emulator &emu, std::uint16_t code)
{
    std::vector<LogEntry> out;
    for (const auto &e : commandsOf(emu))
        if (e.code == code)
            out.push_back(e);
    return out;
}

inline std::vector<std::uint16_t> codesOf(const kktemu::Emulator &emu)
{
    std::vector<std::uint16_t> out;
    for (const auto &e : commandsOf(emu))
        out.push_back(e.code);
    return out;
}

// Waits until the emulator saw the link close after the last command it got.
inline bool linkClosedAfterLastCommand(const kktemu::Emulator &emu)
{
    return emu.waitForLog([](const std::vector<LogEntry> &entries) {
        bool closed = false;
        for (const auto &e : entries) {
            if (e.kind == LogEntry::Kind::Command)
                closed = false;
            else if (e.kind == LogEntry::Kind::HangUp)
                closed = true;
        }
        return closed;
    });
}

// The fields after the command code (the password is not logged).
inline Bytes payloadOf(const LogEntry &e)
{
    const std::size_t codeLength = e.code > 0xFF ? 2 : 1;
    return e.bytes.size() > codeLength ? Bytes(e.bytes.begin() + codeLength, e.bytes.end()) : Bytes{};
}

// A TLV block: tag and length little-endian, then the value.
inline Bytes tlvBlock(std::uint16_t tag, const Bytes &value)
{
    Bytes out = {static_cast<std::uint8_t>(tag & 0xFF), static_cast<std::uint8_t>(tag >> 8),
                 static_cast<std::uint8_t>(value.size() & 0xFF), static_cast<std::uint8_t>(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

inline Bytes bytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// Standard base64 with "=" padding.
inline std::string base64Of(const std::string &raw)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < raw.size(); i += 3) {
        std::uint32_t group = 0;
        const std::size_t n = std::min<std::size_t>(3, raw.size() - i);
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(raw[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out.push_back(k <= n ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
    return out;
}

// Runs the tests matching `filter` of this test program in a process of its
// own, with `marker` set in its environment (so that they run there and are
// skipped here). True when all passed; the output goes to `output`.
inline bool runFreshProcess(const std::string &filter, const char *marker, std::string &output)
{
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return false;
    const std::string program(self.data(), static_cast<std::size_t>(n));
    const auto result = kkttest::runProcess(program, {"--gtest_filter=" + filter},
                                            {std::string(marker) + "=1", "TZ=UTC", "TARNEK_LANG=en",
                                             "TARNEK_LOG_PATH=/dev/null", "PATH=/usr/bin:/bin"},
                                            "/tmp", std::chrono::seconds(60));
    output = result.out + result.err;
    return result.exitCode == 0 && !result.timedOut && output.find("[  PASSED  ]") != std::string::npos &&
           output.find("[  SKIPPED ]") == std::string::npos;
}

// Tests against one register emulator over TCP with the driver configured on
// it.
class EmulatorTest : public testing::Test
{
protected:
    // A fresh emulator, its state changed by `change`, the driver configured
    // on it and its log emptied.
    void startConfigured(const std::function<void(kktemu::State &)> &change = {})
    {
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(kktemu::Protocol::V1));
        if (change)
            emu->update(change);
        ASSERT_EQ(kkt_driver::entry(configureTask(*emu)), R"({"status":"completed","uri":")" + uriOf(*emu) + R"("})");
        emu->clearLog();
    }

    // The logged commands with `code`, in order.
    std::vector<LogEntry> all(std::uint16_t code) const { return commandsWith(*emu, code); }

    std::unique_ptr<kktemu::Emulator> emu;
};

} // namespace japitest

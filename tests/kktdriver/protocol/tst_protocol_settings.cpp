// Protocol settings from the device URI and per-command time-outs.

#include "linktest.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include "ng_tools/stubiolayer.h"

#include <cstdlib>

using namespace linktest;

namespace {

// The messages of these tests are the English ones.
const bool kEnglish = ::setenv("TARNEK_LANG", "en", 1) == 0;

// One URI with the settings it must give. The fields marked for version 1 are compared when the
// protocol made is a ProtocolV1; in rows for version 2 they are fillers.
struct UriCase
{
    const char *uri;
    // Counted from zero as info() reports it: 0 is protocol v1, 1 is protocol v2.
    int version;
    std::int64_t timeout;
    std::int64_t ackTimeout;      // version 1 only
    int enqMode;                  // version 1 only
    // Wanted and active are separate states: plain_transfer=auto gives wanted without active,
    // while "on" and "force" give active without wanted. Any other value, such as "yes", gives
    // neither.
    bool plainWanted;             // version 1 only
    bool plainActive;             // version 1 only
    // Pieces of text that must appear in the log, in any order. An empty list checks nothing about
    // the log.
    std::vector<const char *> lines;
};

TEST(ProtocolSettings, FromTheDeviceUri)
{
    // Values are matched strictly: "V2" in capitals still gives version 1, and enq_mode=enforced
    // stays on auto where 1 enforces it. A number may have a tail, so 20000ms reads as 20000. A
    // missing or invalid ack_timeout takes the value of timeout, while an odd but valid one, 500
    // or 9000, is kept and logged.
    const std::vector<UriCase> cases = {
        {"tcp://127.0.0.1:4001?timeout=30000&plain_transfer=auto", 0, 30000, 30000, 0, true, false,
         {"protocol v1", "timeout: 30000"}},
        {"serial://ttyS1?baudrate=115200&protocol=v2&timeout=5000", 1, 5000, 0, 0, false, false, {"protocol v2"}},
        {"tcp://127.0.0.1:4001?protocol=V2", 0, 15000, 15000, 0, false, false,
         {"Empty/bad timeout value `???`", "Using default `15000`"}},
        {"tcp://127.0.0.1:4001?timeout=20000ms", 0, 20000, 20000, 0, false, false, {}},
        {"tcp://127.0.0.1:4001?timeout=abc", 0, 15000, 15000, 0, false, false,
         {"Empty/bad timeout value `???`", "Using default `15000`"}},
        {"tcp://127.0.0.1:4001", 0, 15000, 15000, 0, false, false, {}},
        // Time-outs are 32-bit unsigned: never negative, never wider.
        {"tcp://127.0.0.1:4001?timeout=-1", 0, 15000, 15000, 0, false, false,
         {"Empty/bad timeout value `???`", "Using default `15000`"}},
        {"tcp://127.0.0.1:4001?timeout=4294967296", 0, 15000, 15000, 0, false, false,
         {"Empty/bad timeout value `???`", "Using default `15000`"}},
        {"tcp://127.0.0.1:4001?protocol=v2&timeout=-1", 1, 15000, 0, 0, false, false,
         {"Empty/bad timeout value `???`", "Using default `15000`"}},
        {"tcp://127.0.0.1:4001?timeout=4294967295", 0, 4294967295, 4294967295, 0, false, false, {}},
        {"tcp://127.0.0.1:4001?timeout=3000&ack_timeout=-1", 0, 3000, 3000, 0, false, false,
         {"invalid ack_timeout value"}},
        {"tcp://127.0.0.1:4001?timeout=0", 0, 0, 0, 0, false, false, {}},
        {"tcp://127.0.0.1:4001?timeout=3000&enq_mode=1", 0, 3000, 3000, 1, false, false, {"enq_mode: enforced"}},
        {"tcp://127.0.0.1:4001?timeout=3000&enq_mode=enforced", 0, 3000, 3000, 0, false, false, {"enq_mode: auto"}},
        {"tcp://127.0.0.1:4001?timeout=3000&ack_timeout=500", 0, 3000, 500, 0, false, false,
         {"ack_timeout too short <1 second"}},
        {"tcp://127.0.0.1:4001?timeout=3000&ack_timeout=9000", 0, 3000, 9000, 0, false, false,
         {"ACK timeout > timeout"}},
        {"tcp://127.0.0.1:4001?timeout=3000&ack_timeout=abc", 0, 3000, 3000, 0, false, false,
         {"invalid ack_timeout value"}},
        {"tcp://127.0.0.1:4001?timeout=3000&plain_transfer=on", 0, 3000, 3000, 0, false, true,
         {"plain transfer mode enabled"}},
        {"tcp://127.0.0.1:4001?timeout=3000&plain_transfer=force", 0, 3000, 3000, 0, false, true, {}},
        {"tcp://127.0.0.1:4001?timeout=3000&plain_transfer=yes", 0, 3000, 3000, 0, false, false, {}},
        {"tcp://127.0.0.1:4001?timeout=3000&byte_timeout=10", 0, 3000, 3000, 0, false, false,
         {"byte_timeout deprecated, only timeout used"}},
        {"::not a uri", 0, 15000, 15000, 0, false, false, {"fallback to protocol v1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        // Made anew for each row and before the protocol, because the messages are written while
        // the URI is read. One capture for the whole loop would let an earlier row's message
        // satisfy a later one.
        kkttest::LogCapture capture;
        const auto protocol = tarnek::getProtocolFromString(c.uri, std::make_unique<ng_tools::StubIoLayer>());
        ASSERT_TRUE(protocol);
        EXPECT_EQ(protocol->info().version, c.version);
        EXPECT_EQ(protocol->timeout(), c.timeout);
        // The type of the object is checked apart from the version number: whatever is not a
        // ProtocolV1 must be a ProtocolV2.
        if (const auto *v1 = dynamic_cast<const tarnek::ProtocolV1 *>(protocol.get())) {
            EXPECT_EQ(v1->ackTimeout(), c.ackTimeout);
            EXPECT_EQ(v1->enqMode(), c.enqMode);
            EXPECT_EQ(v1->plainTransferWanted(), c.plainWanted);
            EXPECT_EQ(v1->plainTransferActive(), c.plainActive);
        } else {
            EXPECT_NE(dynamic_cast<const tarnek::ProtocolV2 *>(protocol.get()), nullptr);
        }
        for (const char *line : c.lines)
            EXPECT_TRUE(capture.contains(line)) << line << "\n" << capture.dump();
    }
}

// How long a register that stopped answering is read again before an
// outcome is given up: both versions, 10 s unless the URI says otherwise.
TEST(ProtocolSettings, SettleTimeFromTheDeviceUri)
{
    const struct
    {
        const char *uri;
        std::int64_t settle;
        // Null when no message is expected to be looked for.
        const char *line;
    } cases[] = {
        {"tcp://127.0.0.1:4001?timeout=3000", 10000, nullptr},
        {"tcp://127.0.0.1:4001", 10000, nullptr},
        {"tcp://127.0.0.1:4001?timeout=3000&settle_timeout=2500", 2500, "settle_timeout: 2500"},
        {"serial://ttyS1?baudrate=115200&protocol=v2&settle_timeout=0", 0, "settle_timeout: 0"},
        {"serial://ttyS1?protocol=v2&timeout=3000", 10000, nullptr},
        {"tcp://127.0.0.1:4001?settle_timeout=-1", 10000, "invalid settle_timeout value"},
        {"tcp://127.0.0.1:4001?protocol=v2&settle_timeout=abc", 10000, "invalid settle_timeout value"},
    };
    // The default of 10000 does not follow timeout: 3000 and no timeout at all give the same. Zero
    // is a valid setting and is kept, whereas -1 and abc fall back to the default.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        kkttest::LogCapture capture;
        const auto protocol = tarnek::getProtocolFromString(c.uri, std::make_unique<ng_tools::StubIoLayer>());
        ASSERT_TRUE(protocol);
        EXPECT_EQ(protocol->settleTimeout(), c.settle);
        if (c.line)
            EXPECT_TRUE(capture.contains(c.line)) << capture.dump();
    }
}

TEST(ProtocolSettings, UriHelpers)
{
    kkttest::LogCapture capture;
    EXPECT_EQ(tarnek::getUriHostPort("tcp://10.0.0.5:4001"), std::make_pair(std::string("10.0.0.5"), std::uint16_t{4001}));
    EXPECT_EQ(tarnek::getUriHostPort("tcp://10.0.0.5").second, 7778);
    EXPECT_TRUE(capture.contains("Empty/bad port value. Using default `7778`"));
    // 70000 does not fit in 16 bits and must give the default, not the wrapped value 4464. The
    // next line holds the largest port that is accepted.
    EXPECT_EQ(tarnek::getUriHostPort("tcp://10.0.0.5:70000").second, 7778);
    EXPECT_EQ(tarnek::getUriHostPort("tcp://10.0.0.5:65535").second, 65535);
    // With two slashes the name sits in the host part, with one it is a path. The helper returns
    // whichever the URI has.
    EXPECT_EQ(tarnek::getUriHostOrPath("serial://COM3?baudrate=9600"), "COM3");
    EXPECT_EQ(tarnek::getUriHostOrPath("serial:/dev/ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(tarnek::getUriScheme("tcp://a:1"), "tcp");
    EXPECT_EQ(tarnek::getUriScheme("::bad"), "");
    // Percent codes are decoded, and of two parameters with the same name the first wins. A name
    // without a value reads as an empty string.
    EXPECT_EQ(tarnek::getUriQueryParam("tcp://a:1?x=1%202&x=3&y", "x"), "1 2");
    EXPECT_EQ(tarnek::getUriQueryParam("tcp://a:1?y", "y"), "");
    EXPECT_TRUE(tarnek::isConnectUriValid("tcp://a:1"));
    EXPECT_FALSE(tarnek::isConnectUriValid("::bad"));
    EXPECT_TRUE(capture.contains("io_url looks bad"));
}

// `text` is a list of code:milliseconds pairs, the codes in hexadecimal of either case. `error`
// tells whether the complaint about the format must be logged.
struct TimeoutsCase
{
    const char *text;
    std::unordered_map<std::uint16_t, std::int64_t> expected;
    bool error;
};

TEST(CommandTimeouts, ReadFromTheVariable)
{
    // One bad entry discards the whole list: "0A:100,0B" gives an empty map, not 0A alone. A comma
    // at the end is accepted, an empty entry in the middle is not. For a code given twice the last
    // value wins, and a third field, as in "0A:100:7", is ignored. Values stop at 4294967295.
    const std::vector<TimeoutsCase> cases = {
        {"0A:30000,0B:15000,FF45:333444", {{0x0A, 30000}, {0x0B, 15000}, {0xFF45, 333444}}, false},
        {"  ff45:100,0a:200, \t", {{0xFF45, 100}, {0x0A, 200}}, false},
        {"0A:100,0A:300", {{0x0A, 300}}, false},
        {"0A:100:7", {{0x0A, 100}}, false},
        {"", {}, false},
        {"   ", {}, false},
        {"0A:100,0B", {}, true},
        {"0A:100,,0B:200", {}, true},
        {"ZZ:100", {}, true},
        {"0A:", {}, true},
        {"0A:99999999999999999999999", {}, true},
        {"11:-1", {}, true},
        {"11:4294967296", {}, true},
        {"11:4294967295", {{0x11, 4294967295}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        kkttest::LogCapture capture;
        EXPECT_EQ(tarnek::parseCommandTimeouts(c.text), c.expected);
        // Compared with the flag and not just expected, so a complaint about a good list fails as
        // well. Blank text gives an empty map without one.
        EXPECT_EQ(capture.contains("invalid TARNEK_CMD_TIMEOUTS format (0A:30000,0B:15000,FF45:333444), using "
                                   "protocol timeout for all commands"),
                  c.error);
    }
    // Null is what getenv returns for a variable that is not set.
    EXPECT_TRUE(tarnek::parseCommandTimeouts(nullptr).empty());
}

TEST(CommandTimeouts, AListedCommandKeepsItsOwnTimeOutAndTheNextUsesTheProtocols)
{
    ::setenv("TARNEK_CMD_TIMEOUTS", "11:200", 1);
    // The variable is set just around the making of the protocol, which keeps its own copy of the
    // list. Removing it at once keeps it from other tests in this process.
    Emulator emu(hostbytes::options(kktemu::Protocol::V1));
    auto protocol = protocolFor(tcpUri(emu.port(), "timeout=1200"));
    ::unsetenv("TARNEK_CMD_TIMEOUTS");
    ASSERT_EQ(protocol->commandTimeouts().size(), 1u);
    // Connecting comes before the fault, while the emulator still answers. Silence is set without
    // a count and holds for both commands below.
    ASSERT_TRUE(protocol->connect());
    emu.setFault(kktemu::Fault::Silence);

    auto start = tarnek::steadyNowNs();
    EXPECT_EQ(protocol->execute(tarnek::ReadLongStatusCommand(30)).result, -1);
    // 0x11 is the listed code. The limit lies under the protocol's 1200 ms yet far above 200,
    // which leaves room for a slow machine.
    EXPECT_LT(tarnek::elapsedMs(start), 1100) << "its own 200 ms";
    EXPECT_EQ(protocol->timeout(), 1200) << "the command's time-out ends with it";

    start = tarnek::steadyNowNs();
    EXPECT_EQ(protocol->execute(tarnek::ReadShortStatusCommand(30)).result, -1);
    // 0x10 is not listed, so it must wait the full 1200 ms; 10 ms are allowed for timer rounding.
    // Had the 200 ms stayed in force, this command would end far too early.
    EXPECT_GE(tarnek::elapsedMs(start), 1190) << "the protocol's time-out";
}

} // namespace

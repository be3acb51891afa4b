#include "logcapture.h"
#include "ng_tools/iolayer.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

using ng_tools::IoLayer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A transport whose transfers follow a script: each readRaw takes the next
// chunk (nullopt: failure; none left: 0 bytes), each writeRaw the next result
// (none left: everything).
class ScriptedIo : public IoLayer
{
public:
    ScriptedIo(bool mergePartial, bool hexTraffic = true)
        : IoLayer(ng_tools::getLogger(fmt::format("ScriptedIo_{}", ng_tools::pointerText(this))), mergePartial,
                  hexTraffic)
    {
    }
    ~ScriptedIo() override { close(); }

    bool openImpl() override
    {
        ++opens;
        return openResult;
    }
    void closeImpl() override { ++closes; }
    std::int64_t readRaw(std::uint8_t *data, std::size_t size) override
    {
        if (reads.empty())
            return 0;
        auto chunk = reads.front();
        reads.pop_front();
        if (!chunk)
            return -1;
        const std::size_t n = std::min(size, chunk->size());
        std::copy_n(chunk->begin(), n, data);
        return static_cast<std::int64_t>(n);
    }
    std::int64_t writeRaw(const std::uint8_t *data, std::size_t size) override
    {
        std::int64_t n = static_cast<std::int64_t>(size);
        if (stall)
            return 0;
        if (!writeResults.empty()) {
            n = std::min<std::int64_t>(writeResults.front(), static_cast<std::int64_t>(size));
            writeResults.pop_front();
        }
        if (n > 0)
            written.insert(written.end(), data, data + n);
        return n;
    }

    int opens = 0;
    int closes = 0;
    bool openResult = true;
    bool stall = false; // every write moves nothing
    std::deque<std::optional<Bytes>> reads;
    std::deque<std::int64_t> writeResults;
    Bytes written;
};

std::vector<std::string> traffic(const kkttest::LogCapture &log)
{
    std::vector<std::string> out;
    for (const auto &text : log.textsOf("ScriptedIo_"))
        if (text.rfind("-> ", 0) == 0 || text.rfind("<- ", 0) == 0)
            out.push_back(text);
    return out;
}

TEST(IoLayer, OpensOnceAndLogsTheResult)
{
    kkttest::LogCapture log;
    ScriptedIo io(false);
    io.setLogLevel(spdlog::level::trace);
    EXPECT_TRUE(io.open());
    EXPECT_TRUE(io.open());
    EXPECT_EQ(io.opens, 1);
    EXPECT_EQ(log.count("open() true"), 1u) << log.dump();
    EXPECT_EQ(log.count("IO timeout = 10000ms"), 1u);
    io.close();
    io.close();
    EXPECT_EQ(io.closes, 1);
    EXPECT_EQ(log.count("close()"), 1u);

    ScriptedIo refused(false);
    refused.openResult = false;
    EXPECT_FALSE(refused.open());
    EXPECT_FALSE(refused.isOpen());
    auto line = log.find("open() false");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, spdlog::level::warn);
}

TEST(IoLayer, TransfersOnAClosedTransportFail)
{
    kkttest::LogCapture log;
    ScriptedIo io(false);
    std::uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_EQ(io.read(b, 4), -1);
    EXPECT_EQ(io.write(b, 4), -1);
    EXPECT_TRUE(log.contains("read() called, but IO closed"));
    EXPECT_TRUE(log.contains("write() called, but IO closed"));
    EXPECT_TRUE(traffic(log).empty());
}

TEST(IoLayer, ReadIsCopiedAsHexAndTrafficLine)
{
    kkttest::LogCapture log;
    ScriptedIo io(false);
    ASSERT_TRUE(io.open());
    io.reads = {Bytes{0x06, 0x02, 0x05}, std::nullopt};
    std::uint8_t b[3];
    EXPECT_EQ(io.read(b, 3), 3);
    const Bytes out{0xAB, 0x0C};
    EXPECT_EQ(io.write(out.data(), out.size()), 2);
    EXPECT_EQ(io.read(b, 3), -1);
    EXPECT_EQ(traffic(log), (std::vector<std::string>{"<- 06 02 05", "-> AB 0C", "<- FAIL"}));
    std::string sent = "x", received = "y";
    io.takeTrafficLog(sent, received);
    EXPECT_EQ(sent, "AB0C");
    EXPECT_EQ(received, "060205");
    io.takeTrafficLog(sent, received);
    EXPECT_EQ(sent, "");
    EXPECT_EQ(received, "");
}

TEST(IoLayer, MergingCollectsPartialTransfers)
{
    kkttest::LogCapture log;
    ScriptedIo io(true);
    ASSERT_TRUE(io.open());
    const Bytes five{1, 2, 3, 4, 5};
    io.reads = {Bytes{0xA1, 0xA2, 0xA3, 0xA4}, Bytes{0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}};
    std::uint8_t b[10];
    io.write(five.data(), five.size());
    io.read(b, 10);
    io.read(b, 6);
    EXPECT_EQ(traffic(log), (std::vector<std::string>{"-> 01 02 03 04 05", "<- B1 B2 B3 B4 B5 B6"}));
    io.write(five.data(), 5);
    EXPECT_EQ(traffic(log), (std::vector<std::string>{"-> 01 02 03 04 05", "<- B1 B2 B3 B4 B5 B6",
                                                      "<- A1 A2 A3 A4", "-> 01 02 03 04 05"}));
}

TEST(IoLayer, TrafficLinesNeedTheFlagAndDebugLevel)
{
    kkttest::LogCapture log;
    ScriptedIo quiet(false, false);
    ScriptedIo info(false, true);
    info.setLogLevel(spdlog::level::info);
    const Bytes five{1, 2, 3, 4, 5};
    for (ScriptedIo *io : {&quiet, &info}) {
        ASSERT_TRUE(io->open());
        io->write(five.data(), five.size());
        std::string sent, received;
        io->takeTrafficLog(sent, received);
        EXPECT_EQ(sent, "0102030405");
    }
    EXPECT_TRUE(traffic(log).empty()) << log.dump();
}

TEST(IoLayer, HexTextsStayWithinTheirCap)
{
    ScriptedIo io(false, false);
    ASSERT_TRUE(io.open());
    io.reads = {Bytes(4045, 0x11), Bytes(4, 0x22), Bytes(3, 0x33), Bytes(4097, 0x44)};
    std::vector<std::uint8_t> b(5000);
    io.read(b.data(), 4045);
    io.read(b.data(), 4);
    io.read(b.data(), 3);
    std::string sent, received;
    io.takeTrafficLog(sent, received);
    ASSERT_EQ(received.size(), 8096u);
    EXPECT_EQ(received.substr(8090), "333333");

    // A transfer above the cap leaves no text at all.
    io.read(b.data(), 4097);
    io.takeTrafficLog(sent, received);
    EXPECT_EQ(received, "");
    EXPECT_EQ(IoLayer::hexText(b.data(), -1), "");
}

TEST(IoLayer, TimeoutIsNeverNegative)
{
    ScriptedIo io(false);
    EXPECT_EQ(io.timeout(), 10000);
    EXPECT_EQ(io.setTimeout(-5), 0);
    EXPECT_EQ(io.timeout(), 0);
    EXPECT_EQ(io.setTimeout(250), 250);
}

TEST(IoLayer, TimedLoopsCollectPartialTransfers)
{
    ScriptedIo io(false);
    ASSERT_TRUE(io.open());
    const Bytes data{1, 2, 3, 4, 5, 6};
    std::int64_t written = 0;
    io.writeResults = {2, 0, 3};
    EXPECT_TRUE(io.writeAll(data.data(), data.size(), written));
    EXPECT_EQ(written, 6);
    EXPECT_EQ(io.written, data);

    io.writeResults = {4, -1};
    EXPECT_FALSE(io.writeAll(data.data(), data.size(), written));
    EXPECT_EQ(written, 4);

    // Nothing moves: the loop ends after the time-out.
    io.setTimeout(30);
    io.stall = true;
    EXPECT_FALSE(io.writeAll(data.data(), data.size(), written));
    EXPECT_EQ(written, 0);
    io.stall = false;

    std::uint8_t first[2] = {}, second[3] = {};
    std::vector<std::span<std::uint8_t>> buffers{first, second};
    io.reads = {Bytes{9, 8}, Bytes{7, 6, 5}};
    std::int64_t read = 0;
    EXPECT_TRUE(io.readExactly(ng_tools::ReadBuffers(buffers), read));
    EXPECT_EQ(read, 5);
    EXPECT_EQ(second[2], 5);

    // The buffers get the bytes only when the whole request came.
    first[0] = 0;
    io.reads = {Bytes{1}, std::nullopt};
    EXPECT_FALSE(io.readExactly(ng_tools::ReadBuffers(buffers), read));
    EXPECT_EQ(read, 1);
    EXPECT_EQ(first[0], 0);
}

TEST(IoLayer, GatheredWritesAreLoggedOnce)
{
    kkttest::LogCapture log;
    ScriptedIo io(false);
    ASSERT_TRUE(io.open());
    const Bytes a{0x01, 0x02}, b{0x03};
    std::vector<std::span<const std::uint8_t>> buffers{a, b};
    EXPECT_EQ(io.writeSome(ng_tools::WriteBuffers(buffers)), 3);
    std::int64_t written = 0;
    EXPECT_TRUE(io.writeAll(ng_tools::WriteBuffers(buffers), written));
    EXPECT_TRUE(io.writeAllLogged(a.data(), a.size()));
    EXPECT_EQ(traffic(log), (std::vector<std::string>{"-> 01 02 03", "-> 01 02"}));
    std::string sent, received;
    io.takeTrafficLog(sent, received);
    EXPECT_EQ(sent, "010203"); // writeAllLogged leaves the hexadecimal text alone
}

} // namespace

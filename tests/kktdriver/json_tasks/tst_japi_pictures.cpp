// Pictures loaded into the register's graphics memory by "loadImage" and
// printed at once from its start.

#include "japitest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace japitest;
using hostbytes::bytes;

class JapiPictures : public EmulatorTest
{
protected:
    void SetUp() override
    {
        startConfigured();
    }

    // Filters the emulator's log down to code 0x4E in sending order, so tests can count and index
    // the load commands. The log grows until clearLog().
    std::vector<LogEntry> loads() const
    {
        std::vector<LogEntry> out;
        for (const auto &e : commandsOf(*emu))
            if (e.code == 0x4E)
                out.push_back(e);
        return out;
    }
};

// Answers are compared as whole text, so key order and spacing count too.
constexpr const char *kOk = R"({"code":0,"message":"ok","status":"completed"})";

TEST_F(JapiPictures, DotsBecomeLineBits)
{
    // The explicit length 20 keeps the zero bytes, since a plain literal would end at the first
    // one. At width 10 this is two rows: dots 0, 7 and 8 lit, then dot 7 alone. The first dot is
    // the lowest bit, so the rows become 81 01 and 80 00.
    const std::string pixels("\x01\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\0\x01\0\0", 20);
    EXPECT_EQ(run({{"type", "loadImage"}, {"pixels", base64Of(pixels.substr(0, 8))}, {"width", 8}, {"line", 0}}), kOk);
    EXPECT_EQ(emu->state().graphicsLines.at(201), bytes({0x81}));
    EXPECT_EQ(run({{"type", "loadImage"}, {"pixels", base64Of(pixels)}, {"width", 10}, {"line", "12"}}), kOk);
    EXPECT_EQ(emu->state().graphicsLines.at(213), bytes({0x81, 0x01}));
    EXPECT_EQ(emu->state().graphicsLines.at(214), bytes({0x80, 0x00}));
}

TEST_F(JapiPictures, WidePicturesGoInChunksAndStopAtTheLastLine)
{
    // Seven rows of 512 dots, 64 bytes each, travel as 3 + 3 + 1 rows.
    const std::string wide(512 * 7, '\x01');
    EXPECT_EQ(run({{"type", "loadImage"}, {"pixels", base64Of(wide)}, {"width", 512}, {"line", 10}}), kOk);
    const auto sent = loads();
    ASSERT_EQ(sent.size(), 3u);
    const std::vector<std::pair<int, int>> chunks = {{211, 3}, {214, 3}, {217, 1}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Bytes p = payloadOf(sent[i]);
        EXPECT_EQ(p[0], 64);
        // Start line and row count are two-byte values, low byte first.
        EXPECT_EQ(p[1] | (p[2] << 8), chunks[i].first);
        EXPECT_EQ(p[3] | (p[4] << 8), chunks[i].second);
    }

    emu->clearLog();
    // Five one-dot rows starting at the last line: one fits, the other four are dropped, and the
    // answer is still a success.
    EXPECT_EQ(run({{"type", "loadImage"}, {"pixels", base64Of(std::string(5, '\x01'))}, {"width", 1}, {"line", 399}}),
              kOk);
    ASSERT_EQ(loads().size(), 1u);
    const Bytes p = payloadOf(loads()[0]);
    EXPECT_EQ(p[1] | (p[2] << 8), 600);
    EXPECT_EQ(p[3] | (p[4] << 8), 1);
}

TEST_F(JapiPictures, BadKeysAreAnsweredAndLoadNothing)
{
    const std::string pixels = base64Of(std::string(8, '\x01'));
    EXPECT_EQ(run({{"type", "loadImage"}, {"pixels", pixels}, {"width", 0}, {"line", 0}}),
              R"({"code":32769,"message":"width must be positive number","status":"failed"})");
    EXPECT_EQ(run({{"type", "loadImage"}, {"width", 8}, {"line", 0}}),
              R"({"code":32769,"message":"pixels are not found","status":"failed"})");
    EXPECT_EQ(run({{"type", "loadImage"}, {"pixels", pixels}, {"width", 8}, {"line", 400}}),
              R"({"code":32769,"message":"line must be between 0 and 399","status":"failed"})");
    // Text that is not base64 ends in the general system error, not in a message about the key.
    EXPECT_EQ(run({{"type", "loadImage"}, {"pixels", "!!!!"}, {"width", 8}, {"line", 0}}),
              R"({"code":32775,"message":"system error","status":"failed"})");
    EXPECT_TRUE(loads().empty());
}

TEST_F(JapiPictures, PrintedAtOnceFromTheFirstLine)
{
    kkt_driver::classic_interface ci;
    ci.Set_ConnectionURI(uriOf(*emu));
    ASSERT_EQ(ci.Connect(), 0);
    emu->clearLog();
    EXPECT_EQ(japi::printPicture(ci, base64Of(std::string(16, '\x01')), 8), 0);
    EXPECT_EQ(emu->state().graphicsLines.at(1), bytes({0xFF}));
    EXPECT_EQ(emu->state().graphicsLines.at(2), bytes({0xFF}));
    const auto printed = emu->state().printed;
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back().code, 0x4D);
    EXPECT_EQ(printed.back().data[0] | (printed.back().data[1] << 8), 1);
    EXPECT_EQ(printed.back().data[2] | (printed.back().data[3] << 8), 3);
    ci.Disconnect();
}

} // namespace

#include "ng_tools/logging.h"
#include "ng_tools/numparse.h"
#include "subprocess.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace ng_tools;
namespace fs = std::filesystem;

namespace {

std::string freshDir()
{
    std::string pattern = testing::TempDir() + "tarnek_log_XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The lines of a log text split at CR LF; `bare` counts lines that end in a
// lone LF.
std::vector<std::string> crlfLines(const std::string &text, int &bare)
{
    std::vector<std::string> lines;
    bare = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n')
            continue;
        if (i == 0 || text[i - 1] != '\r') {
            ++bare;
            lines.push_back(text.substr(start, i - start));
        } else {
            lines.push_back(text.substr(start, i - 1 - start));
        }
        start = i + 1;
    }
    return lines;
}

// The logger name field and the message of a pattern line:
// "[date time] [thread] [name32] [L] message".
std::pair<std::string, std::string> nameAndMessage(const std::string &line)
{
    std::size_t p = line.find("] [");         // after the time
    p = line.find("] [", p + 3);              // after the thread
    const std::string name = line.substr(p + 3, kLoggerNameWidth);
    const std::string rest = line.substr(p + 3 + kLoggerNameWidth + 2); // "] "
    return {name, rest.substr(4)};             // "[I] "
}

kkttest::ProcessResult probe(const std::string &dir, std::vector<std::string> env, std::vector<std::string> steps)
{
    return kkttest::runProcess(kkttest::probeProgram(), steps, env, dir);
}

// ---- settings, sinks and names, in this process

struct SettingsCase
{
    std::map<std::string, std::string> env;
    bool debugConsole;
    bool discard;
    std::uint32_t fileCount;
    std::uint32_t partSize;
    std::string path;
    std::vector<std::string> warningParts;
};

class LogSettingsFromEnvironment : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(LogSettingsFromEnvironment, ReadsEachVariable)
{
    const auto &c = GetParam();
    const auto s = readLogSettings([&](const char *name) -> const char * {
        auto it = c.env.find(name);
        return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(s.debugConsole, c.debugConsole);
    EXPECT_EQ(s.discard, c.discard);
    EXPECT_EQ(s.fileCount, c.fileCount);
    EXPECT_EQ(s.partSize, c.partSize);
    EXPECT_EQ(s.path, c.path);
    ASSERT_EQ(s.warnings.size(), c.warningParts.size());
    for (std::size_t i = 0; i < s.warnings.size(); ++i)
        EXPECT_NE(s.warnings[i].find(c.warningParts[i]), std::string::npos) << s.warnings[i];
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogSettingsFromEnvironment,
    testing::Values(
        SettingsCase{{}, false, false, 2, 10485760, "tarnek.log", {}},
        SettingsCase{{{"TARNEK_DEBUG_CONSOLE", ""}, {"TARNEK_LOG_PATH", "x.log"}}, true, false, 2, 10485760, "x.log", {}},
        SettingsCase{{{"TARNEK_LOG_PATH", "NUL"}}, false, true, 2, 10485760, "NUL", {}},
        SettingsCase{{{"TARNEK_LOG_PATH", "/dev/null"}}, false, true, 2, 10485760, "/dev/null", {}},
        SettingsCase{{{"TARNEK_LOG_PATH", "nul"}}, false, false, 2, 10485760, "nul", {}},
        SettingsCase{{{"TARNEK_LOG_PATH", "/dev/null2"}}, false, false, 2, 10485760, "/dev/null2", {}},
        SettingsCase{{{"TARNEK_LOG_FILE_COUNT", "3x"}, {"TARNEK_LOG_PART_SIZE", " +4096"}}, false, false, 3, 4096,
                     "tarnek.log", {}},
        SettingsCase{{{"TARNEK_LOG_FILE_COUNT", "x3"}}, false, false, 2, 10485760, "tarnek.log",
                     {"invalid TARNEK_LOG_FILE_COUNT value, using default `2`: invalid stoul argument"}},
        SettingsCase{{{"TARNEK_LOG_PART_SIZE", "4294967296"}, {"TARNEK_LOG_FILE_COUNT", "-1"}}, false, false, 2,
                     10485760, "tarnek.log",
                     {"TARNEK_LOG_FILE_COUNT value, using default `2`: stoul argument out of range",
                      "TARNEK_LOG_PART_SIZE value, using default `10485760`: stoul argument out of range"}}));

TEST(LogSink, FollowsTheSettings)
{
    const std::string dir = freshDir();
    bool fallback = true;
    LogSettings s;
    s.debugConsole = true;
    s.discard = true;
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(makeLogSink(s, fallback)));
    EXPECT_FALSE(fallback);
    s.debugConsole = false;
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::null_sink_mt>(makeLogSink(s, fallback)));
    s.discard = false;
    s.path = dir + "/a.log";
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(makeLogSink(s, fallback)));
    s.partSize = 0;
    s.fileCount = 1;
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::basic_file_sink_mt>(makeLogSink(s, fallback)));
    EXPECT_FALSE(fallback);

    // Refused arguments or a path that cannot be a file: the console.
    s.fileCount = 2;
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(makeLogSink(s, fallback)));
    EXPECT_TRUE(fallback);
    s.partSize = 100;
    s.fileCount = 200001;
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(makeLogSink(s, fallback)));
    EXPECT_TRUE(fallback);
    std::ofstream(dir + "/plain") << "x";
    s.fileCount = 2;
    s.path = dir + "/plain/b.log";
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(makeLogSink(s, fallback)));
    EXPECT_TRUE(fallback);
    fs::remove_all(dir);
}

TEST(LoggerName, IsFittedTo32Bytes)
{
    EXPECT_EQ(fitLoggerName("probe"), "probe" + std::string(27, ' '));
    const std::string exact(32, 'n');
    EXPECT_EQ(fitLoggerName(exact), exact);
    const std::string forty = "0123456789012345678901234567890123456789";
    EXPECT_EQ(fitLoggerName(forty), forty.substr(0, 31) + "\x85");
    EXPECT_EQ(getLogger("LoggerNameTest")->name(), fitLoggerName("LoggerNameTest"));
    EXPECT_EQ(getLogger("LoggerNameTest")->level(), spdlog::level::info);
}

struct NumberCase
{
    std::string text;
    std::uint64_t max;
    std::int64_t expected; // -1 invalid argument, -2 out of range
};

class UnsignedText : public testing::TestWithParam<NumberCase>
{
};

TEST_P(UnsignedText, ReadsLikeTheCLibrary)
{
    const auto &c = GetParam();
    if (c.expected == -1)
        EXPECT_THROW(parseUnsigned(c.text, c.max, "stoul"), std::invalid_argument);
    else if (c.expected == -2)
        EXPECT_THROW(parseUnsigned(c.text, c.max, "stoul"), std::out_of_range);
    else
        EXPECT_EQ(parseUnsigned(c.text, c.max, "stoul"), static_cast<std::uint64_t>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, UnsignedText,
                         testing::Values(NumberCase{"42", UINT32_MAX, 42}, NumberCase{"  +7z", UINT32_MAX, 7},
                                         NumberCase{"4294967295", UINT32_MAX, 4294967295LL},
                                         NumberCase{"4294967296", UINT32_MAX, -2}, NumberCase{"-1", UINT32_MAX, -2},
                                         NumberCase{"-0", UINT32_MAX, 0}, NumberCase{"", UINT32_MAX, -1},
                                         NumberCase{"x1", UINT32_MAX, -1}, NumberCase{"+", UINT32_MAX, -1},
                                         NumberCase{"99999999999999999999", UINT64_MAX, -2},
                                         NumberCase{"1234567890123", UINT64_MAX, 1234567890123LL}));

TEST(UnsignedTextMessages, NameTheConversion)
{
    try {
        stoull64("abc");
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "invalid stoull argument");
    }
    EXPECT_EQ(stoull64("18446744073709551615"), UINT64_MAX);
}

// ---- the set-up of a whole process

TEST(LogProcess, WritesTheBannerAndPaddedNamesToTheFile)
{
    const std::string dir = freshDir();
    auto r = probe(dir, {"TARNEK_LOG_PATH=t.log"}, {"log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int bare = 0;
    const auto lines = crlfLines(readFile(dir + "/t.log"), bare);
    EXPECT_EQ(bare, 0);
    ASSERT_EQ(lines.size(), 6u) << readFile(dir + "/t.log");
    EXPECT_EQ(nameAndMessage(lines[0]), std::make_pair(fitLoggerName("tarnek"), std::string(100, '-')));
    EXPECT_EQ(nameAndMessage(lines[1]).second, "tarnek log start!");
    EXPECT_EQ(nameAndMessage(lines[2]).second.rfind("OS: Linux ", 0), 0u);
    EXPECT_EQ(nameAndMessage(lines[3]).second.rfind("ARCH: ", 0), 0u);
    EXPECT_EQ(nameAndMessage(lines[4]), std::make_pair(fitLoggerName("probe"), std::string("probe line")));
    EXPECT_EQ(nameAndMessage(lines[5]).first, "ng_tools::a_logger_name_of_exac\x85");
    EXPECT_NE(lines[4].find("] [I] probe line"), std::string::npos) << lines[4];
    fs::remove_all(dir);
}

TEST(LogProcess, DefaultsToTarnekLogInTheWorkingFolder)
{
    const std::string dir = freshDir();
    auto r = probe(dir, {}, {"log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readFile(dir + "/tarnek.log").find("probe line"), std::string::npos);
    fs::remove_all(dir);
}

TEST(LogProcess, NulAndDevNullWriteNothing)
{
    for (const std::string path : {"NUL", "/dev/null"}) {
        const std::string dir = freshDir();
        auto r = probe(dir, {"TARNEK_LOG_PATH=" + path}, {"log", "flags"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::is_empty(dir)) << path;
        fs::remove_all(dir);
    }
}

TEST(LogProcess, TheConsoleWinsOverAPath)
{
    const std::string dir = freshDir();
    auto r = probe(dir, {"TARNEK_DEBUG_CONSOLE=", "TARNEK_LOG_PATH=t.log"}, {"log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/t.log"));
    EXPECT_NE(r.err.find("tarnek log start!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("probe line"), std::string::npos);
    fs::remove_all(dir);
}

TEST(LogProcess, ABadCountKeepsLoggingWithAWarning)
{
    const std::string dir = freshDir();
    auto r = probe(dir, {"TARNEK_LOG_PATH=t.log", "TARNEK_LOG_FILE_COUNT=x3"}, {"log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = readFile(dir + "/t.log");
    EXPECT_NE(text.find("[W] invalid TARNEK_LOG_FILE_COUNT value, using default `2`: invalid stoul argument"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("probe line"), std::string::npos);
    fs::remove_all(dir);
}

TEST(LogProcess, PlainFileWhenPartsAreOff)
{
    const std::string dir = freshDir();
    const std::vector<std::string> env{"TARNEK_LOG_PATH=t.log", "TARNEK_LOG_PART_SIZE=0", "TARNEK_LOG_FILE_COUNT=1"};
    ASSERT_EQ(probe(dir, env, {"log"}).exitCode, 0);
    ASSERT_EQ(probe(dir, env, {"log"}).exitCode, 0);
    const std::string text = readFile(dir + "/t.log");
    EXPECT_NE(text.find("probe line"), text.rfind("probe line")); // appended, not truncated
    fs::remove_all(dir);

    // Part size 0 with the default count: the rotating file refuses it.
    const std::string other = freshDir();
    auto r = probe(other, {"TARNEK_LOG_PATH=t.log", "TARNEK_LOG_PART_SIZE=0"}, {"log"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(other + "/t.log"));
    EXPECT_NE(r.err.find("driver was unable to open log file path. fallback to console sink"), std::string::npos)
        << r.err;
    fs::remove_all(other);
}

TEST(LogProcess, RotatesIntoTheGivenNumberOfParts)
{
    const std::string dir = freshDir();
    auto r = probe(dir, {"TARNEK_LOG_PATH=t.log", "TARNEK_LOG_PART_SIZE=4000", "TARNEK_LOG_FILE_COUNT=2"},
                   {"spam", "300"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/t.log"));
    EXPECT_TRUE(fs::exists(dir + "/t.1.log"));
    EXPECT_TRUE(fs::exists(dir + "/t.2.log"));
    EXPECT_FALSE(fs::exists(dir + "/t.3.log"));
    EXPECT_LE(fs::file_size(dir + "/t.1.log"), 4000u);
    fs::remove_all(dir);
}

TEST(LogProcess, TheFlagWord)
{
    const std::string dir = freshDir();
    auto bad = probe(dir, {"TARNEK_DEBUG_CONSOLE=", "TARNEK_LOG_FLAGS=abc"}, {"flags"});
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out, "18446744073709551615\n");
    EXPECT_NE(bad.err.find(fitLoggerName("getLogFlags") + "] [E] invalid TARNEK_LOG_FLAGS value, only numbers allowed"),
              std::string::npos)
        << bad.err;

    // Parser lines only with flag 0x10.
    auto off = probe(dir, {"TARNEK_DEBUG_CONSOLE=", "TARNEK_LOG_FLAGS=0"}, {"flags", "uri", "stub://x"});
    EXPECT_EQ(off.out, "0\n");
    EXPECT_EQ(off.err.find("invalid uri scheme"), std::string::npos) << off.err;
    auto on = probe(dir, {"TARNEK_DEBUG_CONSOLE=", "TARNEK_LOG_FLAGS=16"}, {"flags", "uri", "stub://x"});
    EXPECT_EQ(on.out, "16\n");
    EXPECT_NE(on.err.find("invalid uri scheme: stub, returning stub iolayer"), std::string::npos) << on.err;
    fs::remove_all(dir);
}

} // namespace

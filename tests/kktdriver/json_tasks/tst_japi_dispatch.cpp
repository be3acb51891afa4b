// The dispatcher: the connection around each task, "configure",
// "continuePrint", "test", the answers of the task layer itself and the log
// lines of a task.
#include "japitest.h"

#include "logcapture.h"
#include "ptypair.h"
#include "serialprobe.h"

#include "ng_tools/serialio.h"

#include <gtest/gtest.h>

namespace {

using namespace japitest;

// Expected both for text that cannot be parsed and for tasks that break off inside with an
// unexpected error, so the tests also check whether the register was contacted.
const std::string kSystemError = R"({"code":32775,"message":"system error","status":"failed"})";

// The stored URI outlives a single test. Configuring before each one points it at that test's own
// emulator, and the emptied log leaves just the commands the test caused.
class JapiDispatch : public EmulatorTest
{
protected:
    void SetUp() override
    {
        startConfigured();
    }
};

TEST_F(JapiDispatch, ConfigureMeasuresTheFontsAndStoresTheUri)
{
    kkttest::LogCapture log;
    // The added protocol makes this URI differ from the one SetUp stored, so finding it stored
    // afterwards proves that this call replaced it.
    const std::string uri = uriOf(*emu) + "&protocol=v1";
    EXPECT_EQ(kkt_driver::entry(R"({"type":"configure","uri":")" + uri + R"(","ffd_version":105})"),
              R"({"status":"completed","uri":")" + uri + R"("})");
    EXPECT_TRUE(log.contains("japi configure"));
    EXPECT_EQ(japi::storedConnectionUri(), uri);
    EXPECT_EQ(japi::ffdVersion(), 105);
    std::vector<Bytes> fonts;
    for (const auto &e : commandsOf(*emu))
        if (e.code == 0x26)
            fonts.push_back(payloadOf(e));
    // The connection reads the register's fonts too; the last nine are the
    // task's own.
    ASSERT_GE(fonts.size(), 9u);
    // Counts from the end of the list: with 12 entries font 1 is expected at index 3 and font 9 at
    // index 11.
    for (std::uint8_t font = 1; font <= 9; ++font)
        EXPECT_EQ(fonts[fonts.size() - 9 + font - 1], Bytes{font});
    // Font 7 of the emulator: 512 dots of 16.
    std::int32_t charWidth = 0, printWidth = 0;
    ASSERT_TRUE(japi::fontMetrics(7, charWidth, printWidth));
    EXPECT_EQ(charWidth, 16);
    EXPECT_EQ(printWidth, 512);
    EXPECT_FALSE(japi::fontMetrics(8, charWidth, printWidth)); // the register has seven
    // Font 10 lies beyond the nine that "configure" asks for.
    EXPECT_FALSE(japi::fontMetrics(10, charWidth, printWidth));

    // A version that is not a number does not fail the task. It gives 12, and the 105 set above
    // does not survive.
    EXPECT_EQ(kkt_driver::entry(R"({"type":"configure","uri":")" + uri + R"(","ffd_version":"abc"})"),
              R"({"status":"completed","uri":")" + uri + R"("})");
    EXPECT_EQ(japi::ffdVersion(), 12);
}

TEST_F(JapiDispatch, ConfigureWithoutUriAndNoRegisterFound)
{
    kkttest::PtyPair silent;
    const std::string path = silent.slavePath();
    // The lister captures `path` by reference, so the previous one must be put back before this
    // test ends. That happens ahead of the checks, and a failed check cannot leave it installed.
    const auto previous = ng_tools::setSerialPortLister([&] { return std::vector<std::string>{path}; });
    const std::string stored = japi::storedConnectionUri();
    const std::string answer = kkt_driver::entry(R"({"type":"configure","ffd_version":7})");
    ng_tools::setSerialPortLister(previous);
    EXPECT_EQ(answer, R"({"code":32770,"message":"no device found","status":"failed"})");
    EXPECT_EQ(japi::storedConnectionUri(), stored);
    // The version is taken over although the search for a register failed, while the URI keeps its
    // old value.
    EXPECT_EQ(japi::ffdVersion(), 7);
    // Without a "uri" the task does not fall back on the stored register: the TCP emulator sees no
    // command.
    EXPECT_TRUE(commandsOf(*emu).empty());
}

TEST_F(JapiDispatch, ConfigureWithoutUriTakesTheFoundRegister)
{
    kktemu::Emulator serial(hostbytes::options(kktemu::Protocol::V1, kktemu::Link::Pty));
    const std::string path = serial.ptyPath();
    const auto previous = ng_tools::setSerialPortLister([&] { return std::vector<std::string>{path}; });
    const kkttest::SerialProbeTimeout probe(5000);
    const std::string answer = kkt_driver::entry(R"({"type":"configure"})");
    ng_tools::setSerialPortLister(previous);
    // The URI is completed with the time-out, protocol and speed of the found register, and this
    // full form is both answered and stored.
    const std::string uri = "serial://" + path + "?timeout=15000&protocol=v1&baudrate=115200";
    EXPECT_EQ(answer, R"({"status":"completed","uri":")" + uri + R"("})");
    EXPECT_EQ(japi::storedConnectionUri(), uri);
    // Connects through the URI stored a moment ago, which shows that it is usable as written.
    EXPECT_EQ(kkt_driver::entry(R"({"type":"test"})"), "{}");
}

TEST_F(JapiDispatch, ConfigureWithAnUnreachableRegister)
{
    const std::string stored = japi::storedConnectionUri();
    EXPECT_EQ(kkt_driver::entry(R"({"type":"configure","uri":"tcp://127.0.0.1:1?timeout=300"})"),
              R"({"code":32771,"message":"unable connect device","status":"failed"})");
    // A failed "configure" keeps the old URI, so later tasks still reach the register that worked
    // before.
    EXPECT_EQ(japi::storedConnectionUri(), stored);
}

TEST_F(JapiDispatch, AnswersOfTheTaskLayer)
{
    struct Case
    {
        const char *task;
        std::string answer;
        // Whether the task gets as far as the register. Broken JSON and a "type" that is an object
        // or array end before the connection; a missing, empty, null or unknown type is answered
        // after it.
        bool connects;
    };
    // Type names are case-sensitive, hence "Sell" is unknown. Trailing commas and comments are
    // refused as broken JSON. A password of -1 counts as no password. The message texts are
    // compared letter by letter, spelling included.
    const Case cases[] = {
        {R"({"type":"test"})", "{}", true},
        {R"({"type":"Sell"})", R"({"code":80,"message":"uknown command","status":"failed"})", true},
        {R"({})", R"({"code":32769,"message":"type is not defined","status":"failed"})", true},
        {R"({"type":""})", R"({"code":32769,"message":"type is not defined","status":"failed"})", true},
        {R"({"type":null})", R"({"code":32769,"message":"type is not defined","status":"failed"})", true},
        {R"({"type":{"a":1}})", kSystemError, false},
        {R"({"type":[]})", kSystemError, false},
        {"hello", kSystemError, false},
        {R"({"type":"test",})", kSystemError, false},
        {R"({"type":"test"} // note)", kSystemError, false},
        {"", kSystemError, false},
        {R"({"type":"continuePrint"})", R"({"code":32769,"message":"no password found","status":"failed"})", true},
        {R"({"type":"continuePrint","password":-1})", R"({"code":32769,"message":"no password found","status":"failed"})",
         true},
    };
    for (const auto &c : cases) {
        emu->clearLog();
        EXPECT_EQ(kkt_driver::entry(c.task), c.answer) << c.task;
        const auto log = emu->log();
        // Connecting sends commands of its own, so one logged command is enough to show that the
        // link was used, even for "test".
        const bool connected = std::any_of(log.begin(), log.end(),
                                           [](const LogEntry &e) { return e.kind == LogEntry::Kind::Command; });
        EXPECT_EQ(connected, c.connects) << c.task;
    }
    EXPECT_EQ(japi::storedConnectionUri(), uriOf(*emu));
}

TEST_F(JapiDispatch, DeeplyNestedTasksAreRefused)
{
    // The two depths bracket the limit: 100000 nested arrays are refused before any connection,
    // 200 are accepted. The exact limit in between is left open.
    const std::string deep = R"({"type":"test","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(kkt_driver::entry(deep), kSystemError);
    EXPECT_TRUE(commandsOf(*emu).empty());
    const std::string shallow = R"({"type":"test","x":)" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(kkt_driver::entry(shallow), "{}");
}

TEST_F(JapiDispatch, UnreachableRegisterAnswersItsConnectCode)
{
    const std::string stored = japi::storedConnectionUri();
    japi::setStoredConnectionUri("tcp://127.0.0.1:1?timeout=300");
    // The connect code is not written down here but taken from a direct Connect() to the same
    // address, and the task must answer with that very code.
    kkt_driver::classic_interface probe;
    probe.Set_ConnectionURI("tcp://127.0.0.1:1?timeout=300");
    const std::int32_t code = probe.Connect();
    ASSERT_NE(code, 0);
    const std::string expected =
        R"({"code":)" + std::to_string(code) + R"(,"message":"fr connection failed","status":"failed"})";
    EXPECT_EQ(kkt_driver::entry(R"({"type":"test"})"), expected);
    // The connection comes before the look at "type", so an empty task also gets the connection
    // error and not "type is not defined".
    EXPECT_EQ(kkt_driver::entry(R"({})"), expected);
    japi::setStoredConnectionUri(stored);
}

TEST_F(JapiDispatch, ContinuePrintResumesAndWaits)
{
    // The password may be given as a string of digits as well as a number.
    EXPECT_EQ(kkt_driver::entry(R"({"type":"continuePrint","password":"30","authkey":"k"})"), "{}");
    const auto codes = codesOf(*emu);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0xB0), codes.end());

    // No paper: the wait fails, the answer says so.
    emu->update([](kktemu::State &s) { s.subMode = 1; });
    // The resume command itself went through, so a failed wait is a warning and not an error.
    EXPECT_EQ(kkt_driver::entry(R"({"type":"continuePrint","password":30})"), R"({"warnings":{"notPrinted":true}})");

    emu->update([](kktemu::State &s) { s.subMode = 0; });
    // Here the resume command is refused, which fails the whole task with the register's own code.
    emu->script(0xB0, {kktemu::Scripted::code(80)});
    EXPECT_EQ(kkt_driver::entry(R"({"type":"continuePrint","password":30})"),
              R"({"code":80,"message":"ContinuePrint failed","status":"failed"})");
}

TEST_F(JapiDispatch, AFailedTaskClosesTheLinkAndLogsNoSecret)
{
    kkttest::LogCapture log;
    // An array is no usable password, but this shows only after the connection is up. The task
    // therefore breaks off with an open link, which has to be closed on the way out.
    const std::string task = R"({"type":"continuePrint","password":[3141,5926],"authkey":"swordfish","token":"t0k3n"})";
    EXPECT_EQ(kkt_driver::entry(task), kSystemError);
    ASSERT_FALSE(commandsOf(*emu).empty());
    EXPECT_TRUE(linkClosedAfterLastCommand(*emu));
    EXPECT_TRUE(log.contains(R"("password":"***")")) << log.dump();
    EXPECT_TRUE(log.contains(R"("authkey":"***")"));
    // The two numbers are the elements of the password array: masking must replace the whole value
    // and not just its first part.
    for (const char *secret : {"3141", "5926", "swordfish", "t0k3n"})
        EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.dump();

    // Drops the lines of the failed task, so the next matches come from the second one.
    log.clear();
    EXPECT_EQ(kkt_driver::entry(R"({"type":"continuePrint","password":"30"})"), "{}");
    EXPECT_TRUE(log.contains(R"(Request: {"type":"continuePrint","password":"***"})")) << log.dump();
    EXPECT_TRUE(log.contains("Response: {}"));
    // Searched with its quotes, since a bare 30 could turn up in a time or a port.
    EXPECT_FALSE(log.contains(R"("30")")) << log.dump();
}

TEST(JapiMasking, SecretValuesOfAnyShape)
{
    struct Case
    {
        const char *text;
        const char *masked;
    };
    const Case cases[] = {
        {R"({"password": 30, "type":"x"})", R"({"password": "***", "type":"x"})"},
        {R"({"a":{"Token":"q\"w"},"b":1})", R"({"a":{"Token":"***"},"b":1})"},
        {R"({"authkey":{"x":[1,"}"]},"c":2})", R"({"authkey":"***","c":2})"},
        {R"({"pass\u0077ord":12})", R"({"pass\u0077ord":"***"})"},
        {R"(not json "password":77)", R"(not json "password":"***")"},
        {R"({"password":)", R"({"password":"***")"},
        {R"({"note":"password","x":1})", R"({"note":"password","x":1})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(japi::maskTaskText(c.text), c.masked) << c.text;
}

TEST(JapiAnswers, CompactSortedAndStrictUtf8)
{
    const Json answer = Json{{"zeta", 1}, {"alpha", Json{{"b", "Привет"}, {"a", true}}}, {"m", Json::array()}};
    EXPECT_EQ(japi::serialize(answer), R"({"alpha":{"a":true,"b":"Привет"},"m":[],"zeta":1})");
    // C0 AF is not valid UTF-8. Serializing throws instead of substituting a replacement
    // character.
    EXPECT_THROW(japi::serialize(Json{{"s", std::string("\xC0\xAF")}}), Json::type_error);
    // The status follows from the code: 0 gives "completed", and a nonzero code, here the negative
    // -5, gives "failed".
    EXPECT_EQ(japi::serialize(japi::makeResult(0, "ok")), R"({"code":0,"message":"ok","status":"completed"})");
    EXPECT_EQ(japi::serialize(japi::makeResult(-5, "x")), R"({"code":-5,"message":"x","status":"failed"})");
}

// ---- a library that no "configure" has touched, in a process of its own

constexpr const char *kFreshMarker = "JAPI_FRESH_LIBRARY";

// The presence of the variable decides, not its value. runFreshProcess() sets it for the child.
bool inFreshProcess()
{
    return std::getenv(kFreshMarker) != nullptr;
}

// The stored URI, the version and the font sizes belong to the process, and other tests here
// change them. Their initial values can be checked just in a process where no task has run yet.
TEST(JapiFreshLibrary, TasksBeforeAnyConfigure)
{
    if (!inFreshProcess())
        GTEST_SKIP() << "runs in a process of its own";
    // The stored URI is empty: the interface keeps its default serial port,
    // which does not exist here.
    kkt_driver::classic_interface probe;
    const std::int32_t code = probe.Connect();
    ASSERT_NE(code, 0);
    EXPECT_EQ(kkt_driver::entry(R"({"type":"test"})"),
              R"({"code":)" + std::to_string(code) + R"(,"message":"fr connection failed","status":"failed"})");
    EXPECT_EQ(japi::ffdVersion(), 12);

    // Connected without a "configure": no font was measured.
    kktemu::Emulator target(hostbytes::options(kktemu::Protocol::V1));
    // Stores the URI directly, bypassing "configure" and with it the measuring of the fonts.
    japi::setStoredConnectionUri(uriOf(target));
    const Json info = Json::parse(kkt_driver::entry(R"({"type":"getDeviceInfo","password":30})"));
    ASSERT_TRUE(info.contains("deviceInfo")) << info.dump();
    EXPECT_TRUE(info["deviceInfo"].contains("model"));
    EXPECT_FALSE(info["deviceInfo"].contains("receiptLineLength"));
    std::int32_t charWidth = 0, printWidth = 0;
    // The call succeeds for font 0 although nothing was measured; the zero width is what tells the
    // two apart.
    EXPECT_TRUE(japi::fontMetrics(0, charWidth, printWidth));
    EXPECT_EQ(charWidth, 0);

    EXPECT_EQ(kkt_driver::entry(configureTask(target)), R"({"status":"completed","uri":")" + uriOf(target) + R"("})");
    const Json measured = Json::parse(kkt_driver::entry(R"({"type":"getDeviceInfo","password":30})"));
    // The same task now includes the line length, because "configure" has measured the fonts in
    // between.
    EXPECT_EQ(measured["deviceInfo"]["receiptLineLength"], 32);
}

TEST(JapiFreshLibrary, RunsInAProcessOfItsOwn)
{
    if (inFreshProcess())
        GTEST_SKIP();
    std::string output;
    // A skipped child test counts as a failure in runFreshProcess(), so the marker passed here
    // must be the one inFreshProcess() looks for.
    EXPECT_TRUE(runFreshProcess("JapiFreshLibrary.TasksBeforeAnyConfigure", kFreshMarker, output)) << output;
}

} // namespace

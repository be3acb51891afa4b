/*
 * Checks how a root context and the exchange contexts under it are built from JSON text, and what
 * the log callback receives along the way. A test hands a DapiLog to dapi_fr_init as user data,
 * reads fields of the resulting struct directly through the internal header, then compares text
 * and level of the logged lines. Exchange contexts take their callback from the root, so a root
 * built without one keeps its children quiet too. Log, root and context are declared in that order
 * because locals are destroyed in reverse, and the later ones still refer to the earlier ones.
 */
#include "dapi/dapi_internal.h"
#include "dapihandles.h"
#include "dapilog.h"
#include "tarnek/factorypasswords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kkttest::DapiLog;

namespace {

using Root = kkttest::DapiRoot;
using Exchange = kkttest::DapiExchange;

Exchange make(dapi_fr_context *root, const std::string &config)
{
    // The length travels separately from the pointer, so the text is bounded by size() and not by
    // its terminator. A refused configuration comes back as an empty handle, which the tests
    // compare with nullptr.
    return Exchange(dapi_crpt_ctx_make(root, config.c_str(), config.size()));
}

TEST(DapiInit, AnyConfigurationThatIsNotAnIntegerObjectKeepsTheDefaults)
{
    // Expected defaults come from the function that supplies the factory passwords, so changing
    // them there needs no edit here.
    const auto &factory = tarnek::factoryPasswords();
    // The cast gives the first element the type const char *, like the string literals; a bare
    // nullptr would make the list's element type impossible to deduce. The last entry holds
    // numbers of the wrong kind: -1 is negative and 1.5 is not an integer, so both keys keep their
    // defaults.
    for (const char *config : {static_cast<const char *>(nullptr), "{}", R"({"fs_table":"x"})", "not json",
                               "[18]", R"({"fs_table":-1,"admin_password":1.5})"}) {
        SCOPED_TRACE(config ? config : "null");
        DapiLog log;
        Root root(dapi_fr_init(config, &DapiLog::callback, &log));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->fs_table, 18u);
        EXPECT_EQ(root->user_password, factory.operatorPassword);
        EXPECT_EQ(root->admin_password, factory.sysAdminPassword);
        const auto lines = log.lines();
        // Exactly one line is allowed, so falling back to a default here must not add a warning of
        // its own.
        ASSERT_EQ(lines.size(), 1u) << log.dump();
        EXPECT_EQ(lines[0].level, 1);
        // rfind with position 0 can match at the start alone, which makes this a prefix test.
        EXPECT_EQ(lines[0].text.rfind("dapi_fr_init(config: ", 0), 0u);
    }
}

TEST(DapiInit, ReadsIntegerKeysAndMasksThePasswordsInItsLine)
{
    DapiLog log;
    Root root(dapi_fr_init(R"({"admin_password":4321,"user_password":8765,"fs_table":7})", &DapiLog::callback,
                           &log));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->admin_password, 4321u);
    EXPECT_EQ(root->user_password, 8765u);
    EXPECT_EQ(root->fs_table, 7u);
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0].text;
    EXPECT_EQ(line.find("4321"), std::string::npos) << line;
    EXPECT_EQ(line.find("8765"), std::string::npos) << line;
    // The harmless key stays readable in the same line, so masking must work per key and not drop
    // the whole configuration.
    EXPECT_NE(line.find("\"fs_table\":7"), std::string::npos) << line;
}

TEST(DapiInit, TextThatIsNotJsonIsLoggedByItsLengthOnly)
{
    DapiLog log;
    Root root(dapi_fr_init("password=12345", &DapiLog::callback, &log));
    EXPECT_EQ(log.countOutsideAddresses("12345"), 0u) << log.dump();
    EXPECT_TRUE(log.contains("<14 bytes, not JSON>")) << log.dump();
}

TEST(DapiInit, NullConfigurationIsLoggedAsNullAndDeinitNamesTheContext)
{
    DapiLog log;
    // Held as a raw pointer because the test itself ends the context's life and then inspects the
    // line that this produced.
    auto *root = dapi_fr_init(nullptr, &DapiLog::callback, &log);
    EXPECT_TRUE(log.contains("dapi_fr_init(config: NULL)"));
    // Built while the context still exists; after dapi_fr_deinit the pointer value may no longer
    // be used.
    const std::string expected = fmt::format("dapi_fr_deinit(context: {})", fmt::ptr(root));
    dapi_fr_deinit(root);
    EXPECT_EQ(log.lines().back().text, expected);
    EXPECT_EQ(log.lines().back().level, 1);
    // The text before the pointer is 24 characters long, 14 for the function name and 10 for
    // "(context: ", so the address must start with 0x at index 24.
    EXPECT_EQ(expected.find("0x"), 24u);
    // Null has to be accepted by the three release functions. There is nothing to compare
    // afterwards: returning normally is the expected result.
    dapi_fr_deinit(nullptr);
    dapi_crpt_ctx_free(nullptr);
    dapi_crpt_interpreter_ctx_free(nullptr);
}

TEST(DapiCtxMake, NullParentGivesNullSilently)
{
    DapiLog log;
    Root root(dapi_fr_init(nullptr, &DapiLog::callback, &log));
    // Drops the line written by dapi_fr_init, so an empty log below speaks for the refused call
    // alone.
    log.clear();
    EXPECT_EQ(make(nullptr, R"({"token":"t"})"), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

struct RefusedCase
{
    const char *name;
    std::string config;
    std::string line;
};

TEST(DapiCtxMake, RefusedConfigurationsSayWhyAtLevelFour)
{
    // The 33 nested arrays sit inside the configuration object, which makes 34 levels. The
    // brackets are balanced, so depth is the reason for the refusal, not syntax.
    const std::string deep = std::string(33, '[') + std::string(33, ']');
    const std::vector<RefusedCase> cases{
        {"empty object", "{}", "missing token key in config"},
        {"numeric token", R"({"token":5})", "token value is not string"},
        {"trailing comma", R"({"token":"t",})", "unable to parse config: "},
        {"comment", "{\"token\":\"t\" /* c */}", "unable to parse config: "},
        {"not an object", R"(["token"])", "unable to parse config: "},
        {"too deep", "{\"token\":\"t\",\"x\":" + deep + "}", "unable to parse config: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps a line of an earlier case from satisfying the check; four
        // of the cases expect the same text.
        DapiLog log;
        Root root(dapi_fr_init(nullptr, &DapiLog::callback, &log));
        EXPECT_EQ(make(root.get(), c.config), nullptr);
        EXPECT_EQ(log.levelOf(c.line), 4) << log.dump();
    }
}

TEST(DapiCtxMake, ZeroLengthLogsTheEmptyConfigurationLine)
{
    DapiLog log;
    Root root(dapi_fr_init(nullptr, &DapiLog::callback, &log));
    const char *config = R"({"token":"t"})";
    EXPECT_EQ(dapi_crpt_ctx_make(root.get(), config, 0), nullptr);
    // A null pointer with a length of 5 must be treated like a valid pointer with length 0, hence
    // two identical lines.
    EXPECT_EQ(dapi_crpt_ctx_make(root.get(), nullptr, 5), nullptr);
    EXPECT_EQ(log.count("dapi_crpt_ctx_make: config is empty, you need to pass at least config with token key"), 2u)
        << log.dump();
}

TEST(DapiCtxMake, DefaultsAndTypedKeys)
{
    DapiLog log;
    Root root(dapi_fr_init(nullptr, &DapiLog::callback, &log));
    // Numbers written as strings are not converted: "9" and "2" leave 1500 ms and 6 hours in
    // place. Unlike a string key of the wrong type, this produces no line of level 3 or above.
    auto plain = make(root.get(), R"({"token":"t","timeout":"9","cdn_list_lifetime":"2"})");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->parent, root.get());
    EXPECT_EQ(plain->token, "t");
    EXPECT_EQ(plain->timeout_ms, 1500);
    EXPECT_EQ(plain->cdn_list_lifetime_hours, 6);
    EXPECT_EQ(plain->cdn_list_uri, dapi::defaultCdnListUri());
    EXPECT_FALSE(plain->forced_uri);
    EXPECT_FALSE(plain->ca_cert_path);
    EXPECT_FALSE(plain->fs_serial);
    EXPECT_TRUE(plain->cdn_hosts.empty());
    EXPECT_TRUE(plain->connections.empty());
    for (const auto &line : log.lines())
        EXPECT_LT(line.level, 3) << line.text;

    auto full = make(root.get(), R"({"token":"t","timeout":250,"cdn_list_lifetime":1,"fs_serial":"FS1",
        "cdn_list_uri":"https://list.test","force_cdn_uri":"https://cdn.test:8443","ca_cert_path":"/ca.pem"})");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->timeout_ms, 250);
    EXPECT_EQ(full->cdn_list_lifetime_hours, 1);
    EXPECT_EQ(full->fs_serial, "FS1");
    EXPECT_EQ(full->cdn_list_uri, "https://list.test");
    EXPECT_EQ(full->forced_uri, "https://cdn.test:8443");
    EXPECT_EQ(full->ca_cert_path, "/ca.pem");
}

TEST(DapiCtxMake, AStringKeyOfAnotherTypeFallsBackWithAWarning)
{
    DapiLog log;
    Root root(dapi_fr_init(nullptr, &DapiLog::callback, &log));
    auto context = make(root.get(), R"({"token":"t","ca_cert_path":5,"cdn_list_uri":[]})");
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(context->ca_cert_path);
    EXPECT_EQ(context->cdn_list_uri, dapi::defaultCdnListUri());
    EXPECT_EQ(log.levelOf("ca_cert_path value is not string, using default"), 4) << log.dump();
    EXPECT_EQ(log.levelOf("cdn_list_uri value is not string, using default"), 4) << log.dump();
}

TEST(DapiCtxMake, ReadsOnlyTheGivenLengthAndNeverLogsTheToken)
{
    DapiLog log;
    Root root(dapi_fr_init(nullptr, &DapiLog::callback, &log));
    const std::string json = R"({"token":"very-secret-key","admin_password":77,"user_password":78})";
    // Not NUL-terminated: the bytes after the JSON are not part of it.
    std::vector<char> bytes(json.begin(), json.end());
    // If these two bytes were read, they would follow the closing brace and spoil the JSON, so a
    // non-null context shows that the length was respected.
    bytes.insert(bytes.end(), {'x', 'y'});
    auto context = Exchange(dapi_crpt_ctx_make(root.get(), bytes.data(), json.size()));
    ASSERT_NE(context, nullptr) << log.dump();
    EXPECT_EQ(context->token, "very-secret-key");
    const std::string line = log.lines().at(log.lines().size() - 1).text;
    EXPECT_EQ(line.rfind(fmt::format("dapi_crpt_ctx_make(parent: {}, in: ", fmt::ptr(root.get())), 0), 0u) << line;
    EXPECT_EQ(log.count("very-secret-key"), 0u) << log.dump();
    // The line prints the parent's address, whose hex digits could contain 77 by chance, so
    // addresses are left out of the count.
    EXPECT_EQ(log.countOutsideAddresses("77"), 0u) << log.dump();
    EXPECT_EQ(log.count("xy"), 0u) << log.dump();
}

TEST(DapiCtxMake, ANullCallbackSilencesEverythingUnderTheRoot)
{
    // Two roots side by side: the silent one's failures reach neither callback.
    DapiLog log;
    Root loud(dapi_fr_init(nullptr, &DapiLog::callback, &log));
    // The log is still passed as user data, so the missing callback is the one thing that can
    // account for the silence.
    Root silent(dapi_fr_init("{}", nullptr, &log));
    ASSERT_NE(silent, nullptr);
    log.clear();
    EXPECT_EQ(make(silent.get(), "{}"), nullptr);
    EXPECT_EQ(make(silent.get(), R"({"token":1})"), nullptr);
    // This call succeeds but takes the fallback that warns at level 4 under a root with a
    // callback, so warnings are covered as well as refusals.
    EXPECT_NE(make(silent.get(), R"({"token":"t","ca_cert_path":1})"), nullptr);
    EXPECT_EQ(dapi_crpt_interpreter_ctx_make(silent.get(), "[]", 2), nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.dump();
    // Repeats a refused call under the other root, proving that the log was still able to receive
    // lines.
    EXPECT_EQ(make(loud.get(), "{}"), nullptr);
    EXPECT_FALSE(log.lines().empty());
}

} // namespace

// The built shared library as its callers see it: loaded with dlopen, its
// entry points resolved by their C++ names, and nothing else exported.
#include "japitest.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace japitest;

using EntryFn = std::string (*)(const std::string &);
using RequestFn = std::int32_t (*)(const char *);
using ResponseFn = bool (*)(char *);

class JapiExports : public testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
        // keeps the library's symbols out of the lookup for libraries loaded later.
        handle = ::dlopen(KKT_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        // The mangled names contain the parameter types, so changing a signature changes the name
        // and the lookup gives null. The return type is not part of them and must be kept right in
        // the aliases above by hand.
        request = reinterpret_cast<RequestFn>(::dlsym(handle, "_ZN10kkt_driver7requestEPKc"));
        response = reinterpret_cast<ResponseFn>(::dlsym(handle, "_ZN10kkt_driver8responseEPc"));
        entry = reinterpret_cast<EntryFn>(
            ::dlsym(handle, "_ZN10kkt_driver5entryERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
        ASSERT_NE(request, nullptr);
        ASSERT_NE(response, nullptr);
        ASSERT_NE(entry, nullptr);
    }
    // Runs after a failed SetUp too, when the handle may be null.
    void TearDown() override
    {
        if (handle)
            ::dlclose(handle);
    }

    void *handle = nullptr;
    RequestFn request = nullptr;
    ResponseFn response = nullptr;
    EntryFn entry = nullptr;
};

TEST_F(JapiExports, RequestAndResponse)
{
    const std::string expected = R"({"code":32775,"message":"system error","status":"failed"})";
    // The fill shows that response() leaves the buffer untouched when there is no answer to
    // collect.
    std::vector<char> buffer(256, 'x');
    EXPECT_FALSE(response(buffer.data()));
    EXPECT_EQ(buffer[0], 'x');

    // The size includes the terminating zero, so it can be used directly as the buffer size.
    EXPECT_EQ(request("hello"), static_cast<std::int32_t>(expected.size() + 1));
    ASSERT_TRUE(response(buffer.data()));
    EXPECT_EQ(std::string(buffer.data()), expected);
    std::fill(buffer.begin(), buffer.end(), 'y');
    // An answer can be collected once; the next call finds none.
    EXPECT_FALSE(response(buffer.data()));
    EXPECT_EQ(buffer[0], 'y');

    // A second request replaces an answer that was never collected.
    request("hello");
    kktemu::Emulator emu(hostbytes::options(kktemu::Protocol::V1));
    const std::string configure = configureTask(emu);
    const std::int32_t size = request(configure.c_str());
    std::vector<char> answer(static_cast<std::size_t>(size));
    ASSERT_TRUE(response(answer.data()));
    EXPECT_EQ(std::string(answer.data()), R"({"status":"completed","uri":")" + uriOf(emu) + R"("})");
    // Two characters of "{}" and the terminating zero.
    EXPECT_EQ(request(R"({"type":"test"})"), 3);
    std::vector<char> empty(3, 'z');
    ASSERT_TRUE(response(empty.data()));
    EXPECT_EQ(std::string(empty.data()), "{}");
    EXPECT_EQ(entry(R"({"type":"test"})"), "{}");
}

TEST(JapiExportList, OnlyTheFourEntries)
{
    const auto result = kkttest::runProcess("/usr/bin/nm", {"-D", "--defined-only", KKT_DRIVER_LIBRARY},
                                            {"PATH=/usr/bin:/bin"}, "/tmp", std::chrono::seconds(30));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> names;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Keeps what follows the last space of an nm line: "0000 T name" gives "name". Mangled
        // names contain no spaces.
        const auto space = line.rfind(' ');
        names.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    // Sorted, so the comparison does not depend on the order nm prints. One more or one fewer
    // export fails it. The name starting with "Java_" follows the JNI naming scheme.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Java_ru_pelvarin_tarnekx_ClassicJson_entry",
                         "_ZN10kkt_driver5entryERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                         "_ZN10kkt_driver7requestEPKc",
                         "_ZN10kkt_driver8responseEPc",
                     }))
        << result.out;
}

} // namespace

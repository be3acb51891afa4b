/*
 * Runs dapi_crpt_exchange against local HTTPS responders that play the CDN list and two hosts. A
 * first exchange fetches the list, checks the health of the named hosts, picks the one with the
 * best response time and posts the body there; later exchanges reuse the list and the open
 * connection kept in the context. Tests script the replies by path, then compare return code, HTTP
 * status and body with the request, connection and handshake counts on the server side. Replies
 * must be set before the exchange that consumes them, and a fresh context is needed where an
 * earlier list or connection would interfere.
 */
#include "dapi/dapi_internal.h"
#include "dapihandles.h"
#include "dapilog.h"
#include "httpsresponder.h"
#include "logcapture.h"

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kkttest::DapiLog;
using kkttest::HttpsResponder;

namespace {

constexpr const char *kInfo = "/api/v4/true-api/cdn/info";
constexpr const char *kHealth = "/api/v4/true-api/cdn/health/check";
constexpr const char *kCheck = "/api/v4/true-api/codes/check";
// Distinctive text, so that a search of the logs cannot hit it by accident.
constexpr const char *kToken = "token-6b1f0e-never-logged";
const std::string kCheckAnswer = R"({"code":0,"codes":[]})";

using Root = kkttest::DapiRoot;
using Exchange = kkttest::DapiExchange;

// Joins the hosts into a list answer: "u" and "v" give
// {"code":0,"hosts":[{"host":"u"},{"host":"v"}]}, and no hosts give an empty array. The names are
// inserted without escaping, so they must not contain quotes or backslashes. Doubled braces in the
// format string stand for single ones.
std::string hostsAnswer(const std::vector<std::string> &hosts)
{
    std::string list;
    for (const auto &host : hosts)
        list += (list.empty() ? "" : ",") + fmt::format(R"({{"host":"{}"}})", host);
    return R"({"code":0,"hosts":[)" + list + "]}";
}

// Returns the text as a JSON string with its surrounding quotes and with escapes, as a file path
// with backslashes needs. The template that takes the result therefore puts no quotes around that
// placeholder.
std::string jsonText(const std::string &text)
{
    return boost::json::serialize(boost::json::value(text));
}

struct Result
{
    // Both numbers start at -1, so a test can tell a status that the call left alone from one it
    // wrote.
    int code = -1;
    int status = -1;
    std::string body;
};

// A CDN list naming hosts A and B; B answers its health check 600 ms late.
class DapiExchange : public ::testing::Test
{
protected:
    DapiExchange()
        : root(dapi_fr_init(nullptr, &DapiLog::callback, &log))
    {
        list.setReply(kInfo, {200, hostsAnswer({a.uri(), b.uri()})});
        a.setReply(kHealth, {200, R"({"code":0})"});
        // The delay of 600 ms stays below the default time-out of 1500 ms, so B passes its check
        // but loses to A.
        b.setReply(kHealth, {200, R"({"code":0})", 600});
        a.setReply(kCheck, {200, kCheckAnswer});
        b.setReply(kCheck, {200, kCheckAnswer});
    }

    // Builds a context that trusts the test CA. The extra text is pasted right behind the last
    // value, so it has to begin with a comma, as in ,"timeout":0, and an empty one adds nothing.
    Exchange context(const std::string &extra = {})
    {
        const std::string config = fmt::format(R"({{"token":"{}","cdn_list_uri":"{}","ca_cert_path":{}{}}})", kToken,
                                               list.uri(), jsonText(kkttest::testCertPath("ca.crt")), extra);
        Exchange made(dapi_crpt_ctx_make(root.get(), config.data(), config.size()));
        // A non-fatal check, since the fatal form cannot be used in a function that returns a
        // value. On failure the caller receives an empty handle.
        EXPECT_NE(made, nullptr) << log.dump();
        return made;
    }

    // Sends one fixed check request. A null timeout passes no limit for this call, which leaves
    // the one from the context's configuration.
    Result exchange(dapi_crpt_exchange_context *ctx, std::size_t bufferSize = 4096,
                    const std::uint64_t *timeout = nullptr)
    {
        const std::string body = R"({"codes":["010460043993125621JgXJ5.T"]})";
        std::vector<char> buffer(bufferSize);
        // Starts at 0 so that a failing call which writes no length yields an empty body. On
        // success the body is cut out by this length and not by a terminator.
        std::size_t length = 0;
        Result result;
        result.code = dapi_crpt_exchange(ctx, kCheck, body.data(), body.size(), buffer.data(), buffer.size(), &length,
                                         &result.status, timeout);
        result.body.assign(buffer.data(), length);
        return result;
    }

    // Looks in two places, the callback's log and the capture. The capture has to be created
    // before the context, otherwise earlier lines would escape the search.
    void expectNoToken(const kkttest::LogCapture &capture)
    {
        EXPECT_EQ(log.count(kToken), 0u) << log.dump();
        EXPECT_EQ(capture.count(kToken), 0u) << capture.dump();
    }

    // Declared before root because members are constructed in this order: dapi_fr_init receives
    // the log's address and writes to it at once. Destruction runs the other way, so the log
    // outlives the root.
    DapiLog log;
    Root root;
    HttpsResponder list;
    HttpsResponder a;
    HttpsResponder b;
};

TEST_F(DapiExchange, FirstExchangeChoosesTheFasterHostAndLaterOnesReuseItsConnection)
{
    kkttest::LogCapture capture;
    auto ctx = context();
    const Result first = exchange(ctx.get());
    ASSERT_EQ(first.code, 0) << log.dump();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, kCheckAnswer);
    EXPECT_EQ(list.requests(kInfo), 1);
    EXPECT_EQ(a.requests(kHealth), 1);
    EXPECT_EQ(b.requests(kHealth), 1);
    EXPECT_EQ(a.requests(kCheck), 1);
    EXPECT_EQ(b.requests(kCheck), 0);
    // The expected text stops in front of the measured time, which differs from run to run.
    EXPECT_EQ(log.levelOf(fmt::format("CDN list updated: got 2 CDNs, best one \"{}\" with response time ", a.uri())),
              2)
        << log.dump();
    EXPECT_EQ(log.levelOf("CDN list empty or received more than 6 hours ago, updating..."), 2);
    ASSERT_EQ(ctx->cdn_hosts.size(), 2u);
    // Only B delays its answer by 600 ms, so this entry must be B, placed behind the faster host.
    EXPECT_GE(ctx->cdn_hosts[1].response_ms, 600);

    // The copy must stay alive while post refers to its last element.
    const auto requests = a.received();
    const auto &post = requests.back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.headers.at("x-api-key"), kToken);
    EXPECT_EQ(post.headers.at("user-agent"), "dapi_crpt_client/0.1");
    EXPECT_EQ(post.headers.at("content-type"), "application/json");
    EXPECT_EQ(post.headers.at("host"), "127.0.0.1");
    EXPECT_EQ(post.headers.at("content-length"), std::to_string(post.body.size()));
    // Pins the full set: a header added to the client's request would fail here even if the five
    // above stay correct.
    EXPECT_EQ(post.headers.size(), 5u);
    const auto info = list.received().front();
    EXPECT_EQ(info.method, "GET");
    EXPECT_EQ(info.headers.count("content-length"), 0u);
    EXPECT_EQ(info.headers.at("x-api-key"), kToken);

    // The second exchange reuses the open connection.
    const int handshakes = a.handshakes();
    log.clear();
    ASSERT_EQ(exchange(ctx.get()).code, 0) << log.dump();
    EXPECT_EQ(log.levelOf("found cached session, trying to use it"), 0);
    EXPECT_EQ(a.handshakes(), handshakes);
    EXPECT_EQ(list.requests(kInfo), 1);

    // The server dropped it: one reconnect, then success.
    a.dropConnection();
    log.clear();
    const Result third = exchange(ctx.get());
    ASSERT_EQ(third.code, 0) << log.dump();
    EXPECT_EQ(third.body, kCheckAnswer);
    // Whether the write or the following read notices the closed connection depends on timing.
    // Either line is accepted, but the sum must be 1.
    EXPECT_EQ(log.count("cached session write failed, reconnecting") +
                  log.count("cached session read failed, reconnecting"),
              1u)
        << log.dump();
    EXPECT_EQ(a.handshakes(), handshakes + 1);
    // One request per exchange: the reconnect must not deliver the third one twice.
    EXPECT_EQ(a.requests(kCheck), 3);
    EXPECT_TRUE(log.contains(">>>>>>>>>>>>>>>>SEND>>>>>>>>>>>>>>>>\nPOST /api/v4/true-api/codes/check HTTP/1.1"));
    EXPECT_TRUE(log.contains("X-API-KEY: ***"));
    expectNoToken(capture);
}

TEST_F(DapiExchange, HostsThatAllFailTheirChecksStillMakeAList)
{
    // Two kinds of failed check: an HTTP error from A, and from B a status of 200 whose JSON code
    // is not 0.
    a.setReply(kHealth, {500, "{}"});
    b.setReply(kHealth, {200, R"({"code":3})"});
    auto ctx = context(R"(,"timeout":2000)");
    ASSERT_EQ(exchange(ctx.get()).code, 0) << log.dump();
    ASSERT_EQ(ctx->cdn_hosts.size(), 2u);
    // A failed check is recorded as taking the whole time-out, here 2000 ms, which ranks it no
    // better than any host that answered in time.
    EXPECT_EQ(ctx->cdn_hosts[0].response_ms, 2000);
    EXPECT_EQ(ctx->cdn_hosts[1].response_ms, 2000);
    EXPECT_TRUE(log.contains("CDN list updated: got 2 CDNs, best one")) << log.dump();
    // Both hosts tie, so the test leaves open which one gets the request and checks the sum.
    EXPECT_EQ(a.requests(kCheck) + b.requests(kCheck), 1);
}

TEST_F(DapiExchange, AFailedListIsAskedForAgainByTheNextExchange)
{
    list.setReply(kInfo, {200, R"({"code":1})"});
    auto ctx = context();
    EXPECT_EQ(exchange(ctx.get()).code, DAPI_IO_ERROR);
    EXPECT_EQ(exchange(ctx.get()).code, DAPI_IO_ERROR);
    // Two exchanges on one context cause two requests, so a failed list must not count as received
    // and start the 6-hour lifetime.
    EXPECT_EQ(list.requests(kInfo), 2);
    EXPECT_EQ(a.requests(kHealth) + a.requests(kCheck), 0);

    list.setReply(kInfo, {404, "{}"});
    EXPECT_EQ(exchange(ctx.get()).code, DAPI_IO_ERROR);
    EXPECT_EQ(log.levelOf("update_cdn_list: unable to get cdn list, status code: 404"), 4) << log.dump();
}

TEST_F(DapiExchange, AMalformedListIsAnOtherFailureAndIsNotEchoed)
{
    // None of these can be read as a list: no JSON, no hosts key, a host that is a number, and an
    // array at the top. They give DAPI_OTHER_ERROR, whereas a well-formed answer with a code other
    // than 0 gives DAPI_IO_ERROR.
    for (const std::string &answer : {std::string("<html>secret-page</html>"), std::string(R"({"code":0})"),
                                      std::string(R"({"code":0,"hosts":[{"host":7}]})"), std::string("[]")}) {
        SCOPED_TRACE(answer);
        log.clear();
        list.setReply(kInfo, {200, answer});
        auto ctx = context();
        EXPECT_EQ(exchange(ctx.get()).code, DAPI_OTHER_ERROR);
        EXPECT_EQ(log.levelOf("dapi_crpt_exchange failed: "), 4) << log.dump();
    }
    EXPECT_EQ(log.count("secret-page"), 0u);
}

TEST_F(DapiExchange, OnlyPlainHttpsHostsOfTheListAreUsed)
{
    const std::string port = std::to_string(b.port());
    // The first five entries carry B's real port, so using one would show up in B's connection
    // count. With port 0 that makes six skipped entries, and A as the last one shows that skipping
    // goes on to the end of the list.
    list.setReply(kInfo, {200, hostsAnswer({"https://user@127.0.0.1:" + port, "https://127.0.0.1:" + port + "/x",
                                            "https://127.0.0.1:" + port + "?verification=skip",
                                            "https://127.0.0.1:" + port + "#f", "tcp://127.0.0.1:" + port,
                                            "https://127.0.0.1:0", a.uri()})});
    auto ctx = context();
    ASSERT_EQ(exchange(ctx.get()).code, 0) << log.dump();
    EXPECT_TRUE(log.contains(fmt::format("got 1 CDNs, best one \"{}\"", a.uri()))) << log.dump();
    EXPECT_EQ(log.count("skipped a listed host that is not https://host[:port]"), 6u);
    EXPECT_EQ(b.connections(), 0);

    list.setReply(kInfo, {200, hostsAnswer({"https://127.0.0.1:" + port + "?verification=skip"})});
    // A new context is needed, as the first one already holds a list that is still fresh. With its
    // one entry skipped, the new list leaves no host to send to.
    auto other = context();
    EXPECT_EQ(exchange(other.get()).code, DAPI_IO_ERROR);
    EXPECT_EQ(b.connections(), 0);
}

TEST_F(DapiExchange, AtMostSixteenHostsAreChecked)
{
    // The same address twenty times: repeats are not merged, so the limit of 16 shows directly in
    // A's count and in the stored list.
    list.setReply(kInfo, {200, hostsAnswer(std::vector<std::string>(20, a.uri()))});
    auto ctx = context();
    ASSERT_EQ(exchange(ctx.get()).code, 0) << log.dump();
    EXPECT_EQ(a.requests(kHealth), 16);
    EXPECT_EQ(ctx->cdn_hosts.size(), 16u);
}

TEST_F(DapiExchange, AForcedHostIsUsedWithoutListOrHealthChecks)
{
    auto ctx = context(fmt::format(R"(,"force_cdn_uri":"{}")", b.uri()));
    ASSERT_EQ(exchange(ctx.get()).code, 0) << log.dump();
    ASSERT_EQ(exchange(ctx.get()).code, 0) << log.dump();
    EXPECT_EQ(list.connections(), 0);
    EXPECT_EQ(b.requests(kHealth), 0);
    EXPECT_EQ(b.requests(kCheck), 2);
    // Two exchanges, one handshake: the connection is also kept when the host is forced.
    EXPECT_EQ(b.handshakes(), 1);
}

struct AnswerCase
{
    const char *name;
    HttpsResponder::Reply reply;
    std::size_t bufferSize;
    int timeoutMs; // generous unless the case waits for the time-out
    int code;
    int status;
    std::string body;
};

TEST_F(DapiExchange, AnswersOfTheHost)
{
    const std::string longBody(6000, 'x');
    // An HTTP error is still a completed exchange, so status 500 comes with code 0. A 16-byte body
    // for a 10-byte buffer also gives code 0, with the first 10 bytes and a length of 10. Failures
    // leave status at -1 and the body empty; a connection cut inside the body gives
    // DAPI_OTHER_ERROR, while a stall or a missing answer gives DAPI_IO_ERROR.
    const std::vector<AnswerCase> cases{
        {"status 500", {500, R"({"error":1})"}, 4096, 5000, 0, 500, R"({"error":1})"},
        {"body longer than the buffer", {200, "0123456789abcdef"}, 10, 5000, 0, 200, "0123456789"},
        {"body over several reads", {200, longBody}, 8192, 5000, 0, 200, longBody},
        {"header split over two writes", {200, kCheckAnswer, 0, true}, 4096, 5000, 0, 200, kCheckAnswer},
        {"body ended by the connection's end", {200, kCheckAnswer, 0, false, false, false, false, true}, 4096, 5000, 0, 200,
         kCheckAnswer},
        {"connection closed in the body", {200, longBody, 0, false, false, false, true}, 8192, 5000, DAPI_OTHER_ERROR, -1, ""},
        {"connection closed without an answer", {200, "", 0, false, false, false, false, false, true}, 4096, 5000,
         DAPI_IO_ERROR, -1, ""},
        {"header stalls", {200, kCheckAnswer, 0, false, true}, 4096, 1000, DAPI_IO_ERROR, -1, ""},
        {"body stalls", {200, kCheckAnswer, 0, false, false, true}, 4096, 1000, DAPI_IO_ERROR, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A separate host and context per case, so no open connection or request count carries
        // over.
        HttpsResponder host;
        host.setReply(kCheck, c.reply);
        auto ctx = context(fmt::format(R"(,"force_cdn_uri":"{}","timeout":{})", host.uri(), c.timeoutMs));
        const Result result = exchange(ctx.get(), c.bufferSize);
        EXPECT_EQ(result.code, c.code) << log.dump();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        // Holds for the failing cases too: a request that fails on a new connection is not sent
        // again, unlike one on a cached session.
        EXPECT_EQ(host.requests(kCheck), 1);
    }
}

TEST_F(DapiExchange, ArgumentsAndSetUpFailures)
{
    auto ctx = context();
    char buffer[16];
    EXPECT_EQ(dapi_crpt_exchange(nullptr, kCheck, "", 0, buffer, sizeof buffer, nullptr, nullptr, nullptr),
              DAPI_INVALID_ARGUMENT);
    EXPECT_EQ(dapi_crpt_exchange(ctx.get(), nullptr, "", 0, buffer, sizeof buffer, nullptr, nullptr, nullptr),
              DAPI_INVALID_ARGUMENT);
    EXPECT_EQ(dapi_crpt_exchange(ctx.get(), kCheck, "", 0, nullptr, 16, nullptr, nullptr, nullptr),
              DAPI_INVALID_ARGUMENT);
    // The three calls above must be refused before the list is contacted.
    EXPECT_EQ(list.connections(), 0);

    // No CA file: nothing opens.
    const std::string noCa = fmt::format(R"({{"token":"t","cdn_list_uri":"{}"}})", list.uri());
    Exchange withoutCa(dapi_crpt_ctx_make(root.get(), noCa.data(), noCa.size()));
    EXPECT_EQ(exchange(withoutCa.get()).code, DAPI_IO_ERROR);
    EXPECT_EQ(list.requests(kInfo), 0);

    // A time-out of 0 fails the list.
    auto zero = context(R"(,"timeout":0)");
    EXPECT_EQ(exchange(zero.get()).code, DAPI_IO_ERROR);

    // An address that does not parse, or is not https.
    for (const char *forced : {"https://[bad", "http://127.0.0.1:1"}) {
        // Building the context succeeds with either address; the exchange is where it gets
        // rejected.
        auto bad = context(fmt::format(R"(,"force_cdn_uri":"{}")", forced));
        EXPECT_EQ(exchange(bad.get()).code, DAPI_OTHER_ERROR) << forced;
    }

    // A call's own time-out bounds a stalled answer.
    a.setReply(kCheck, {200, kCheckAnswer, 0, false, false, true});
    auto forced = context(fmt::format(R"(,"force_cdn_uri":"{}","timeout":60000)", a.uri()));
    // Passed by address, so it needs to be a variable that lives through the call. Its 300 ms
    // apply instead of the context's 60000 ms.
    const std::uint64_t shortTimeout = 300;
    EXPECT_EQ(exchange(forced.get(), 4096, &shortTimeout).code, DAPI_IO_ERROR);
}

} // namespace

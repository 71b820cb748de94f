// The web query seam over libcurl: small answers into memory, and every way they go wrong.
#include "FaultServer.h"

#include "platform/linux/CurlQuery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

using platform::WebAnswer;
using testserver::Pattern;
using testserver::RefusingPort;
using testserver::SilentPort;

namespace {

using namespace std::chrono_literals;

struct QueryCase {
    const char* path;
    // The largest body allowed, itself included: 5000 bytes pass a limit of 5000, while 5001 do
    // not.
    std::size_t maxBytes;
    WebAnswer::Way way;
    long status;
};

class CurlQueryCases : public testing::TestWithParam<QueryCase> { };

TEST_P(CurlQueryCases, AnswersWithinTheLimitsOnly)
{
    const QueryCase& c = GetParam();
    testserver::FaultServer server;
    ASSERT_TRUE(server.Listening());
    platform::CurlQuery query;
    platform::WebQueryLimits limits;
    limits.maxBytes = c.maxBytes;
    limits.timeout = 5s;
    // The empty last argument is a stop token without a source, so no stop can ever be asked for
    // in these cases.
    const WebAnswer answer = query.Get(server.Url(c.path), limits, {});
    EXPECT_EQ(answer.way, c.way) << answer.error;
    EXPECT_EQ(answer.status, c.status);
    if (c.way == WebAnswer::Way::Ok) {
        // The case holds a limit and not a length, so the body is compared with the pattern of its
        // own size.
        EXPECT_EQ(answer.body, Pattern(0, answer.body.size()));
    } else {
        // Bytes that came before the failure must not be handed out: the cut case receives part of
        // its body and still has to return none.
        EXPECT_TRUE(answer.body.empty());
        EXPECT_FALSE(answer.error.empty());
    }
}

// The cut answer's limit of 400000 lies above its announced 200000 bytes, so the size limit can't
// be what ends it. The refused redirect keeps the status 302 of the answer that asked for it.
INSTANTIATE_TEST_SUITE_P(Answers, CurlQueryCases,
    testing::Values(QueryCase { "/file/5000", 5000, WebAnswer::Way::Ok, 200 },
        QueryCase { "/redirect/3", 4096, WebAnswer::Way::Ok, 200 },
        // Announced larger than allowed, and larger only as it comes.
        QueryCase { "/file/5001", 5000, WebAnswer::Way::TooLarge, 200 },
        QueryCase { "/chunked/100000", 5000, WebAnswer::Way::TooLarge, 200 },
        QueryCase { "/status/404", 4096, WebAnswer::Way::ServerAnswer, 404 },
        QueryCase { "/status/503", 4096, WebAnswer::Way::ServerAnswer, 503 },
        QueryCase { "/cut/200000", 400000, WebAnswer::Way::NoConnection, 200 },
        QueryCase { "/redirect-to-file", 4096, WebAnswer::Way::Refused, 302 }));

TEST(CurlQuery, AnUnreachableOrSilentServerFailsAsSuch)
{
    platform::CurlQuery query;
    platform::WebQueryLimits limits;
    // The silent port uses up this whole second; the other two queries fail without waiting for
    // it.
    limits.timeout = 1s;
    const RefusingPort refusing;
    EXPECT_EQ(
        query.Get("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/", limits, {}).way,
        WebAnswer::Way::NoConnection);
    const SilentPort silent;
    EXPECT_EQ(query.Get("http://127.0.0.1:" + std::to_string(silent.Port()) + "/", limits, {}).way,
        WebAnswer::Way::TimedOut);
    // The scheme itself is turned down, which is told apart from a connection that failed.
    EXPECT_EQ(query.Get("ftp://127.0.0.1/", limits, {}).way, WebAnswer::Way::Refused);
}

TEST(CurlQuery, AStopEndsAQueryThatWaits)
{
    const SilentPort silent;
    platform::CurlQuery query;
    platform::WebQueryLimits limits;
    // Far longer than the 200 ms before the stop, so a query that didn't hear the stop would end
    // as TimedOut and fail the test.
    limits.timeout = 60s;
    std::stop_source stop;
    // Declared after the stop source it refers to, so it is destroyed first, and a jthread joins
    // when destroyed. The pause lets the query reach its wait, so that the stop has to wake it.
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const WebAnswer answer = query.Get(
        "http://127.0.0.1:" + std::to_string(silent.Port()) + "/", limits, stop.get_token());
    EXPECT_EQ(answer.way, WebAnswer::Way::Stopped);
}

} // namespace

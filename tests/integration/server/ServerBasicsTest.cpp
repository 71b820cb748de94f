// The idle page, routing, the request log, the command line and stopping.

#include "ServerHarness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace servertest;

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(IdlePage, IsStillSelfContainedHtmlNamingTheProgram)
{
    ServerProcess server({});
    ASSERT_TRUE(server.Started());

    const auto page = HttpGet(server.Url("/api/downloadstats.php"));
    ASSERT_TRUE(page.transferred);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("Zintaro"), std::string::npos);
    EXPECT_NE(page.body.find("No update files offered"), std::string::npos);
    const std::string html = Lower(page.body);
    EXPECT_TRUE(html.starts_with("<!doctype html>"));
    EXPECT_NE(html.find("</html>"), std::string::npos);
    // The player area must show it with no network at all.
    for (const char* outside :
        { "http:", "https:", "//", "src=", "href=", "url(", "@import", "<script" }) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    // It stands still: the engine renders in software on many machines, and an idle program
    // must not keep a core busy drawing.
    for (const char* moving : { "animation", "@keyframes", "transition", "http-equiv", "<marquee",
             "<video", "<canvas" }) {
        EXPECT_EQ(html.find(moving), std::string::npos) << moving;
    }
}

TEST(IdlePage, ShowsWhatTheServiceHandedOutSinceItStarted)
{
    TempDir dir;
    WriteFile(dir / "update/a.bin", "12345");
    WriteFile(dir / "update/a.bin.sig", "sig");
    WriteFile(dir / "update/<b>&c.tlf", std::string(2048, 'x'));
    ServerProcess server({ "--update-dir", (dir / "update").string() });
    ASSERT_TRUE(server.Started());

    // Counted: whole GETs of update files, and every resolver lookup; not HEAD, not a range.
    HttpGet(server.Url("/download/autoupdate/a.bin"));
    HttpGet(server.Url("/download/autoupdate/a.bin"));
    HttpGet(server.Url("/download/autoupdate/a.bin"), { .head = true, .range = {} });
    HttpGet(server.Url("/download/autoupdate/a.bin"), { .head = false, .range = "1-2" });
    HttpGet(server.Url("/download/autoupdate/missing.bin"));
    HttpGet(server.Url("/flv.php?param=http://example.invalid/v"));
    // The log line comes after the answer; wait for all six before reading the page.
    ASSERT_EQ(server.LogLines(6).size(), 6u);

    const std::string page = HttpGet(server.Url("/api/downloadstats.php")).body;
    const std::vector<std::string> expected = {
        "<td>a.bin</td><td>5 B</td><td>2 downloads</td>",
        // The busiest file first; a name is text, never markup.
        "<td>&lt;b&gt;&amp;c.tlf</td><td>2.0 KiB</td><td>0 downloads</td>",
        "2 update downloads (12 B sent), 1 video address looked up",
    };
    std::size_t at = 0;
    for (const auto& piece : expected) {
        const auto found = page.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << "\n" << page;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(page.find(".sig"), std::string::npos);
}

TEST(Routing, AnswersOnlyItsOwnPaths)
{
    ServerProcess server({});
    ASSERT_TRUE(server.Started());
    for (const char* path : { "/", "/api/downloadstats", "/api/downloadstats.php.bak",
             "/API/downloadstats.php", "/flv.php/x", "/download/autoupdate",
             "/download/autoupdate/", "/download/files.php" }) {
        SCOPED_TRACE(path);
        const auto answer = HttpGet(server.Url(path));
        EXPECT_TRUE(answer.transferred);
        EXPECT_EQ(answer.status, 404);
    }
}

TEST(RequestLog, WritesOneLinePerRequestWithTimeClientMethodTargetStatusAndBytes)
{
    TempDir dir;
    WriteFile(dir / "update/a.bin", "12345");
    ServerProcess server({ "--update-dir", (dir / "update").string() });
    ASSERT_TRUE(server.Started());

    const auto page = HttpGet(server.Url("/api/downloadstats.php"));
    HttpGet(server.Url("/missing?x=1"));
    HttpGet(server.Url("/download/autoupdate/a.bin"));
    HttpGet(server.Url("/download/autoupdate/a.bin"), { .head = true, .range = {} });
    // Raw control characters from a client must not split or forge a log line.
    RawExchange(
        server.Port(), "GET /odd\x01name\rx?q=1 HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");

    const auto lines = server.LogLines(5);
    ASSERT_EQ(lines.size(), 5u);
    const std::regex shape(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z 127\.0\.0\.1 (GET|HEAD) [!-~]+ \d{3} \d+)");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    }
    // Connections are answered on several threads, so the order is not fixed.
    auto logged = [&lines](const std::string& rest) {
        return std::any_of(lines.begin(), lines.end(), [&rest](const std::string& line) {
            const auto firstBlank = line.find(' ');
            return line.compare(line.find(' ', firstBlank + 1) + 1, std::string::npos, rest) == 0;
        });
    };
    EXPECT_TRUE(logged("GET /api/downloadstats.php 200 " + std::to_string(page.body.size())));
    EXPECT_TRUE(logged("GET /missing?x=1 404 15"));
    EXPECT_TRUE(logged("GET /download/autoupdate/a.bin 200 5"));
    EXPECT_TRUE(logged("HEAD /download/autoupdate/a.bin 200 0"));
    EXPECT_TRUE(logged("GET /odd\\x01name\\x0dx?q=1 404 15"));
}

// Every line arrives whole while many connections log at once, long lines (over the size a
// pipe takes in one piece) among them.
TEST(RequestLog, LinesStayWholeWhenManyConnectionsLogAtOnce)
{
    ServerProcess server({});
    ASSERT_TRUE(server.Started());
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    // Escaped, the long target alone fills some 8 KiB of its line.
    const std::string longTarget = "/long" + std::string(3000, '\x7f');
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string target
                    = (i + t) % 2 == 0 ? longTarget : "/short-" + std::to_string(i);
                RawExchange(server.Port(),
                    "GET " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }

    const auto lines = server.LogLines(kThreads * kEach);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
    const std::regex shortLine(R"(\S+ 127\.0\.0\.1 GET /short-\d+ 404 15)");
    const std::regex longLine(R"(\S+ 127\.0\.0\.1 GET /long(\\x7f){2043}\.\.\. \d{3} \d+)");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shortLine) || std::regex_match(line, longLine))
            << line.substr(0, 200) << " ... (" << line.size() << " bytes)";
    }
}

TEST(CommandLine, RefusesBadArgumentsWithUsageAndStatus2)
{
    const std::vector<std::vector<std::string>> cases = {
        { "--bogus" },
        { "stray" },
        { "--listen" },
        { "--listen", "127.0.0.1" },
        { "--listen", "127.0.0.1:70000" },
        { "--listen", "127.0.0.1:80x" },
        { "--listen", ":8377" },
        { "--listen", "::1:8377" },
        { "--update-dir=" },
        { "--resolver-timeout", "0" },
        { "--resolver-timeout", "ten" },
        { "--resolver-timeout", "-5" },
        { "--yt-dlp", "/nonexistent/yt-dlp" },
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto finished = RunServerToEnd(arguments);
        EXPECT_EQ(finished.exitCode, 2);
        EXPECT_EQ(finished.output, "");
        EXPECT_NE(finished.errors.find("usage: zintaro-server"), std::string::npos)
            << finished.errors;
    }
}

TEST(CommandLine, HelpPrintsUsage)
{
    const auto finished = RunServerToEnd({ "--help" });
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_TRUE(finished.output.starts_with("usage: zintaro-server")) << finished.output;
}

TEST(CommandLine, SecondServerOnTheSamePortFailsInsteadOfSharingIt)
{
    ServerProcess first({});
    ASSERT_TRUE(first.Started());
    const auto second = RunServerToEnd({ "--listen", "127.0.0.1:" + std::to_string(first.Port()) });
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.errors.find("cannot listen"), std::string::npos) << second.errors;
}

// Answers on one connection come in the order of the requests, also when the client sends
// them all at once and the last one asks to close.
TEST(KeepAlive, PipelinedRequestsAreAnsweredInOrder)
{
    TempDir dir;
    WriteFile(dir / "update/a.bin", "12345");
    ServerProcess server({ "--update-dir", (dir / "update").string() });
    ASSERT_TRUE(server.Started());
    const std::string answers = RawExchange(server.Port(),
        "GET /download/autoupdate/a.bin HTTP/1.1\r\nHost: t\r\n\r\n"
        "GET /missing HTTP/1.1\r\nHost: t\r\n\r\n"
        "HEAD /download/autoupdate/a.bin HTTP/1.1\r\nHost: t\r\n\r\n"
        "GET /download/autoupdate/files.php HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");

    const std::regex statusLine(R"(HTTP/1\.1 (\d{3}) )");
    std::vector<std::string> statuses;
    for (auto it = std::sregex_iterator(answers.begin(), answers.end(), statusLine);
         it != std::sregex_iterator(); ++it) {
        statuses.push_back((*it)[1]);
    }
    EXPECT_EQ(statuses, (std::vector<std::string> { "200", "404", "200", "200" })) << answers;
    EXPECT_TRUE(answers.ends_with("\r\n\r\na.bin#5\r\n")) << answers;
    EXPECT_EQ(answers.find("12345"), answers.find("\r\n\r\n") + 4) << answers;
}

// More clients keep their connections open than the server has threads (64), each sending a
// request now and then, too often for its connection to time out but idle in between: every
// new client is still answered. (Were idle connections to keep their threads until they time
// out, the new ones would wait forever.)
TEST(KeepAlive, IdleConnectionsBeyondTheThreadsDoNotStarveNewClients)
{
    ServerProcess server({});
    ASSERT_TRUE(server.Started());
    const std::string request = "GET /download/autoupdate/files.php HTTP/1.1\r\nHost: t\r\n\r\n";
    auto answered = [&request](Connection& connection) {
        return connection.Send(request) && connection.ReceiveSome(4096).starts_with("HTTP/1.1 200");
    };

    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> kept; // those answered and still open
    std::atomic<bool> done = false;
    std::thread refresher([&] {
        while (!done) {
            {
                const std::lock_guard lock(mutex);
                // One the server closed to free its thread answers no more: let it go.
                std::erase_if(kept, [&](const auto& connection) { return !answered(*connection); });
            }
            std::this_thread::sleep_for(std::chrono::seconds(1)); // the server's timeout is 5 s
        }
    });
    constexpr int kClients = 100;
    for (int i = 0; i < kClients && !::testing::Test::HasFailure(); ++i) {
        SCOPED_TRACE(i);
        auto client = std::make_unique<Connection>(server.Port());
        EXPECT_TRUE(answered(*client));
        const std::lock_guard lock(mutex);
        kept.push_back(std::move(client));
    }
    done = true;
    refresher.join();
}

class Stopping : public ::testing::TestWithParam<int> { };

TEST_P(Stopping, EndsWithStatus0WhileClientsIdleOrStall)
{
    TempDir dir;
    {
        WriteFile(dir / "update/big.bin", "");
        std::filesystem::resize_file(dir / "update/big.bin", 64 << 20);
    }
    ServerProcess server({ "--update-dir", (dir / "update").string() });
    ASSERT_TRUE(server.Started());

    // One keep-alive connection idle after its answer, one download its client stopped reading.
    Connection idle(server.Port());
    ASSERT_TRUE(idle.Send("GET /api/downloadstats.php HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_TRUE(idle.ReceiveSome(64).starts_with("HTTP/1.1 200"));
    Connection stalled(server.Port());
    ASSERT_TRUE(stalled.Send("GET /download/autoupdate/big.bin HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_TRUE(stalled.ReceiveSome(64).starts_with("HTTP/1.1 200"));

    const int status = server.Stop(GetParam());
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopping, ::testing::Values(SIGTERM, SIGINT),
    [](const auto& p) { return std::string(p.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

} // namespace

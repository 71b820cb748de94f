// /flv.php: the mapping file, the address decoded once, refusals and try-later answers, and
// yt-dlp (a fake one).

#include "ServerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace servertest;

namespace {

const char* const kMapping
    = "# page address<TAB>file address\r\n"
      "\r\n"
      "http://www.youtube.com/watch?v=abc&list=x\thttp://media.example/abc.mp4\r\n"
      "http://example.org/lf-line\thttp://media.example/lf.mp4\n"
      "http://example.org/a%20b\thttp://media.example/encoded.mp4\n"
      "http://example.org/with space\thttp://media.example/space.mp4\n"
      "http://example.org/M\xc3\xbcsik\thttp://media.example/utf8.mp4\n"
      "http://example.org/100%\thttp://media.example/percent.mp4\n"
      "http://example.org/%zz%4+1\thttp://media.example/literal.mp4\n"
      "http://example.org/page#part\thttp://media.example/hash.mp4\n"
      "http://example.org/dup\thttp://media.example/first.mp4\n"
      "http://example.org/dup\thttp://media.example/second.mp4\n"
      "http://example.org/no-tab http://media.example/never.mp4\n"
      "http://example.org/bad-file\thttp://media.example/two\tfields.mp4\n"
      "#http://example.org/commented\thttp://media.example/never.mp4\n"
      "http://example.org/last\thttp://media.example/last.mp4";

// The program reads the first line: "200" and the address, anything else is a refusal.
void ExpectRefusal(const HttpAnswer& answer)
{
    EXPECT_TRUE(answer.transferred);
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(answer.body.starts_with("200")) << answer.body;
    EXPECT_TRUE(answer.body.ends_with("\r\n")) << answer.body;
    EXPECT_EQ(answer.body.find("\r\n"), answer.body.size() - 2) << "one line: " << answer.body;
}

// Anything that may work later is an HTTP error, whose body the program never reads.
void ExpectTryLater(const HttpAnswer& answer)
{
    EXPECT_TRUE(answer.transferred);
    EXPECT_EQ(answer.status, 503);
    EXPECT_FALSE(answer.body.starts_with("200")) << answer.body;
}

class MappingFile : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir / "map.tsv", kMapping); }
    HttpAnswer Ask(ServerProcess& server, const std::string& query)
    {
        return HttpGet(server.Url("/flv.php?" + query));
    }

    TempDir dir;
};

TEST_F(MappingFile, AnswersTheWholeAddressDecodedOnce)
{
    ServerProcess server({ "--resolver-map", (dir / "map.tsv").string() });
    ASSERT_TRUE(server.Started());
    constexpr const char* kLater = "503 no resolver for this address\r\n";
    constexpr const char* kNever = "404 unknown address\r\n";
    struct Case {
        const char* query;
        std::optional<const char*> file; // nothing: not mapped, and the answer is `miss`
        const char* miss = kLater; // a web address may be had once there is yt-dlp
    };
    const Case cases[] = {
        { "param=http://www.youtube.com/watch?v=abc&list=x", "http://media.example/abc.mp4" },
        { "param=http://www.youtube.com/watch?v=abc", std::nullopt }, // cut at "&": must not match
        { "param=http://www.youtube.com/watch?v=abc&list=x&t=1", std::nullopt },
        { "param=http://example.org/lf-line", "http://media.example/lf.mp4" },
        { "param=http://example.org/a%2520b", "http://media.example/encoded.mp4" }, // once only
        // A blank, not what the entry holds; and no web address for yt-dlp.
        { "param=http://example.org/a%20b", std::nullopt, kNever },
        { "param=http://example.org/with%20space", "http://media.example/space.mp4" },
        { "param=http://example.org/M%C3%BCsik", "http://media.example/utf8.mp4" },
        { "param=http://example.org/M%c3%bcsik", "http://media.example/utf8.mp4" },
        { "param=http://example.org/100%", "http://media.example/percent.mp4" },
        { "param=http://example.org/100%25", "http://media.example/percent.mp4" },
        { "param=http://example.org/%zz%4+1", "http://media.example/literal.mp4" },
        { "param=http://example.org/%25zz%254%2B1", "http://media.example/literal.mp4" },
        { "param=http://example.org/page%23part", "http://media.example/hash.mp4" },
        { "param=http://example.org/dup", "http://media.example/first.mp4" },
        { "param=http://example.org/last", "http://media.example/last.mp4" },
        { "lang=de&param=http://example.org/lf-line", "http://media.example/lf.mp4" },
        { "param=http://example.org/no-tab", std::nullopt },
        { "param=http://example.org/bad-file", std::nullopt },
        { "param=http://example.org/unknown", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto answer = Ask(server, c.query);
        if (c.file) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.contentType.substr(0, 10), "text/plain");
            EXPECT_EQ(answer.body, "200\r\n" + std::string(*c.file) + "\r\n");
        } else if (c.miss == kLater) {
            ExpectTryLater(answer);
            EXPECT_EQ(answer.body, kLater) << "yt-dlp may come later: the entry waits";
        } else {
            ExpectRefusal(answer);
            EXPECT_EQ(answer.body, kNever);
        }
    }
    EXPECT_EQ(Ask(server, "param=ytsearch:unknown").body, kNever)
        << "what is no web address can never be had";
}

// High-quality mode appends its suffix to a video page address; the page is the same.
TEST_F(MappingFile, FindsAPageAskedForWithTheQualitySuffix)
{
    ServerProcess server({ "--resolver-map", (dir / "map.tsv").string() });
    ASSERT_TRUE(server.Started());
    const std::string page = "param=http://www.youtube.com/watch?v=abc&list=x";
    const std::string mapped = "200\r\nhttp://media.example/abc.mp4\r\n";
    // As the player's page sends it ("%" as %25), and raw, decoded once more on the way.
    EXPECT_EQ(Ask(server, page + "&ap=%252526fmt%253D18").body, mapped);
    EXPECT_EQ(Ask(server, page + "&ap=%2526fmt%3D18").body, mapped);
    EXPECT_EQ(Ask(server, page).body, mapped);
    // Only at the end, and only the whole suffix.
    ExpectTryLater(Ask(server, page + "&ap=%252526fmt%253D18&t=1"));
    ExpectTryLater(Ask(server, page + "&ap=%252526fmt%253D22"));
}

TEST_F(MappingFile, AcceptsAnAddressWithABlankAsSentRaw)
{
    ServerProcess server({ "--resolver-map", (dir / "map.tsv").string() });
    ASSERT_TRUE(server.Started());
    const std::string answer = RawExchange(server.Port(),
        "GET /flv.php?param=http://example.org/with space HTTP/1.1\r\nHost: t\r\nConnection: "
        "close\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n200\r\nhttp://media.example/space.mp4\r\n")) << answer;
}

TEST_F(MappingFile, RefusesAddressesThatCanNeverBeHadInBand)
{
    ServerProcess server({ "--resolver-map", (dir / "map.tsv").string() });
    ASSERT_TRUE(server.Started());
    const std::string site = "http://example.org/";
    const std::size_t longest = 4096 - site.size();
    // Longer than the limit as sent, not as decoded; the request line allows 8 KiB.
    std::string encoded;
    for (int i = 0; i < 1500; ++i) {
        encoded += "%61";
    }
    encoded += std::string(longest - 1500, 'a');
    struct Case {
        std::string address;
        const char* line;
    };
    // Within the limits, an address nothing knows is tried later (503); the rest never.
    const Case cases[] = {
        { "", "400 empty address" },
        { site + "a%01z", "400 malformed address" },
        { site + "a%00z", "400 malformed address" },
        { site + "a%0D%0Az", "400 malformed address" },
        { site + "a%7fz", "400 malformed address" },
        { site + std::string(longest + 1, 'a'), "414 address too long" },
        // The limits hold for the address as decoded.
        { site + std::string(longest, 'a'), "503 no resolver for this address" },
        { site + encoded, "503 no resolver for this address" },
        { site + encoded + "%61", "414 address too long" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 60));
        const auto answer = Ask(server, "param=" + c.address);
        if (std::string_view(c.line).starts_with("503")) {
            ExpectTryLater(answer);
        } else {
            ExpectRefusal(answer);
        }
        EXPECT_EQ(answer.body, std::string(c.line) + "\r\n");
    }
    const std::string control = RawExchange(server.Port(),
        "GET /flv.php?param=http://example.org/a\x01z HTTP/1.1\r\nHost: t\r\nConnection: "
        "close\r\n\r\n");
    EXPECT_TRUE(control.starts_with("HTTP/1.1 200")) << control;
    EXPECT_TRUE(control.ends_with("\r\n\r\n400 malformed address\r\n")) << control;

    // The program always sends "param="; anything else is no resolver request at all. A
    // request line past the HTTP layer's limit never reaches the resolver.
    struct HttpCase {
        std::string target;
        long status;
    };
    const HttpCase httpCases[] = {
        { "/flv.php", 400 },
        { "/flv.php?", 400 },
        { "/flv.php?other=1", 400 },
        { "/flv.php?xparam=http://example.org/lf-line", 400 },
        { "/flv.php?param=" + site + std::string(9000, 'a'), 414 },
        { "/flv.php?param=" + site + std::string(100000, 'a'), 414 },
    };
    for (const auto& c : httpCases) {
        SCOPED_TRACE(c.target.substr(0, 60));
        const auto answer = HttpGet(server.Url(c.target));
        EXPECT_TRUE(answer.transferred);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.body.starts_with("200")) << answer.body;
    }

    // Still serving after all of that.
    EXPECT_EQ(Ask(server, "param=http://example.org/lf-line").body,
        "200\r\nhttp://media.example/lf.mp4\r\n");
}

TEST_F(MappingFile, IsReadAgainWhenItChangesAppearsOrGoes)
{
    const auto map = dir / "later.tsv";
    ServerProcess server({ "--resolver-map", map.string() });
    ASSERT_TRUE(server.Started());
    const std::string query = "param=http://example.org/new";

    ExpectTryLater(Ask(server, query));
    WriteFile(map, "http://example.org/new\thttp://media.example/one.mp4\n");
    EXPECT_EQ(Ask(server, query).body, "200\r\nhttp://media.example/one.mp4\r\n");
    // Same size, rewritten in place at once: time stamps may not tell the versions apart.
    WriteFile(map, "http://example.org/new\thttp://media.example/two.mp4\n");
    EXPECT_EQ(Ask(server, query).body, "200\r\nhttp://media.example/two.mp4\r\n");
    std::filesystem::remove(map);
    ExpectTryLater(Ask(server, query));
}

// A stand-in for yt-dlp: records its arguments, which descriptors it inherited and what
// its standard input is, then does what the test asks.
class YtDlp : public ::testing::Test {
protected:
    std::filesystem::path Fake(std::string_view behaviour, const std::string& name = "fake-yt-dlp")
    {
        const auto path = dir / "bin" / name;
        const std::string report = (dir / "report").string();
        WriteScript(path,
            // Before anything else the shell opens: dash keeps its own descriptors at 10+.
            "leaks=''\n"
            "for n in 3 4 5 6 7 8 9; do [ -e /proc/$$/fd/$n ] && leaks=\"$leaks $n\"; done\n"
            "{ printf '%s\\n' \"$@\"; echo \"leaks:$leaks\"; echo \"stdin:$(readlink "
            "/proc/$$/fd/0)\"; } > '"
                + report + "'\n" + std::string(behaviour));
        return path;
    }
    std::string Report() { return ReadFile(dir / "report"); }
    HttpAnswer Ask(ServerProcess& server, const std::string& pageAddress)
    {
        return HttpGet(server.Url("/flv.php?param=" + pageAddress));
    }

    TempDir dir;
    const std::string address = "http://www.youtube.com/watch?v=xyz&t=5";
};

TEST_F(YtDlp, GetsTheDecodedAddressAsOneArgumentAndNothingInherited)
{
    ServerProcess server({ "--yt-dlp", Fake("echo https://media.example/video.mp4").string() });
    ASSERT_TRUE(server.Started());

    EXPECT_EQ(
        Ask(server, address + "&q=%C3%BC%25").body, "200\r\nhttps://media.example/video.mp4\r\n");
    // A progressive file over http(s) only: a manifest would pass for a video. The usual
    // quality is format 18 where the site has it.
    EXPECT_EQ(Report(),
        "--no-playlist\n--get-url\n-f\n18[protocol=https]/18[protocol=http]/"
        "best[protocol=https]/best[protocol=http]\n--\n"
            + address + "&q=\xc3\xbc%\nleaks:\nstdin:/dev/null\n");
}

TEST_F(YtDlp, GetsTheBestProgressiveFormatForTheQualitySuffixAndThePageWithoutIt)
{
    ServerProcess server({ "--yt-dlp", Fake("echo https://media.example/best.mp4").string() });
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(Ask(server, address + "&ap=%252526fmt%253D18").body,
        "200\r\nhttps://media.example/best.mp4\r\n");
    EXPECT_EQ(Report(),
        "--no-playlist\n--get-url\n-f\nbest[protocol=https]/best[protocol=http]\n--\n" + address
            + "\nleaks:\nstdin:/dev/null\n");
}

// An address that is refused is dropped from the queue for good; one that only lacks yt-dlp
// must wait for it.
TEST_F(YtDlp, WithoutItAnUnmappedWebAddressIsTryLater)
{
    ServerProcess server({});
    ASSERT_TRUE(server.Started());
    const auto answer = Ask(server, address);
    ExpectTryLater(answer);
    EXPECT_EQ(answer.body, "503 no resolver for this address\r\n");
    EXPECT_EQ(Ask(server, "file:///etc/passwd").body, "404 unknown address\r\n");
}

TEST_F(YtDlp, IsFoundOnPath)
{
    Fake("printf '\\nhttps://media.example/on-path.mp4\\r\\nhttps://media.example/audio.m4a\\n'",
        "yt-dlp");
    ServerProcess server({}, (dir / "bin").string());
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(Ask(server, address).body, "200\r\nhttps://media.example/on-path.mp4\r\n");
}

TEST_F(YtDlp, ComesAfterTheMappingFileAndOnlyForWebAddresses)
{
    WriteFile(dir / "map.tsv", address + "\thttp://media.example/mapped.mp4\n");
    ServerProcess server({ "--resolver-map", (dir / "map.tsv").string(), "--yt-dlp",
        Fake("echo https://media.example/video.mp4").string() });
    ASSERT_TRUE(server.Started());

    EXPECT_EQ(Ask(server, address).body, "200\r\nhttp://media.example/mapped.mp4\r\n");
    for (const char* notWeb : { "ytsearch:cats", "-x", "--exec=touch%20x", "file:///etc/passwd",
             "ftp://example.org/x" }) {
        SCOPED_TRACE(notWeb);
        EXPECT_EQ(Ask(server, notWeb).body, "404 unknown address\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "report")) << Report();
}

enum class Expect { Refusal, TryLater };

struct Misbehaviour {
    const char* name;
    std::string script;
    Expect expect;
};

void PrintTo(const Misbehaviour& misbehaviour, std::ostream* out)
{
    *out << misbehaviour.name;
}

const std::string kNoFormat = "echo 'ERROR: [youtube] xyz: Requested format is not available. Use "
                              "--list-formats for a list of available formats' >&2; exit 1";

class YtDlpFailure : public YtDlp, public ::testing::WithParamInterface<Misbehaviour> { };

// Only a format that is not there can never be had; every other failure may pass.
TEST_P(YtDlpFailure, IsARefusalOnlyWhenTheFormatIsMissing)
{
    ServerProcess server(
        { "--yt-dlp", Fake(GetParam().script).string(), "--resolver-timeout", "1" });
    ASSERT_TRUE(server.Started());
    const auto answer = Ask(server, address);
    if (GetParam().expect == Expect::Refusal) {
        ExpectRefusal(answer);
        EXPECT_EQ(answer.body, "404 no progressive format\r\n");
    } else {
        ExpectTryLater(answer);
    }
    // And the next request is served as usual.
    EXPECT_EQ(HttpGet(server.Url("/api/downloadstats.php")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, YtDlpFailure,
    ::testing::Values(Misbehaviour { "NoProgressiveFormat", kNoFormat, Expect::Refusal },
        // The error comes last, after more warnings than the captured tail holds.
        Misbehaviour { "NoProgressiveFormatAfterManyWarnings",
            "yes 'WARNING: [youtube] xyz: something' | head -n 10000 >&2\n" + kNoFormat,
            Expect::Refusal },
        Misbehaviour { "NetworkError",
            "echo 'ERROR: [youtube] xyz: Unable to download API page: <urlopen error [Errno -3] "
            "Temporary failure in name resolution>' >&2; exit 1",
            Expect::TryLater },
        Misbehaviour { "FormatWordsOnStandardOutputOnly",
            "echo 'Requested format is not available'; exit 1", Expect::TryLater },
        Misbehaviour { "FailsAfterPrintingAnAddress", "echo https://media.example/v.mp4; exit 1",
            Expect::TryLater },
        Misbehaviour { "PrintsNoAddress", "echo 'ERROR: Unsupported URL'", Expect::TryLater },
        Misbehaviour { "PrintsNothing", "exit 0", Expect::TryLater },
        Misbehaviour {
            "PrintsWithoutEnd", "yes https://media.example/flood.mp4", Expect::TryLater },
        Misbehaviour { "KillsItself", "kill -9 $$", Expect::TryLater },
        Misbehaviour { "NeverEnds", "sleep 1000", Expect::TryLater },
        Misbehaviour { "EndsButLeavesAChildHoldingTheOutput",
            "sleep 1000 &\necho https://media.example/v.mp4", Expect::TryLater }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(YtDlp, ThatCannotStartIsTryLater)
{
    const auto broken = dir / "broken-yt-dlp";
    WriteFile(broken, "#!/nonexistent/interpreter\n");
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    ServerProcess server({ "--yt-dlp", broken.string() });
    ASSERT_TRUE(server.Started());
    ExpectTryLater(Ask(server, address));
    const std::string raw = RawExchange(server.Port(),
        "GET /flv.php?param=" + address + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 503")) << raw;
    EXPECT_NE(raw.find("\r\nRetry-After: "), std::string::npos) << raw;
}

TEST_F(YtDlp, AnswersOnceItEndsThoughSomethingItLeftHoldsStandardError)
{
    ServerProcess server({ "--yt-dlp",
        Fake("echo 'WARNING: slow' >&2\nsleep 1000 > /dev/null &\necho https://media.example/v.mp4")
            .string(),
        "--resolver-timeout", "20" });
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(Ask(server, address).body, "200\r\nhttps://media.example/v.mp4\r\n");
}

// Five at once (the program's largest parallel limit); a sixth waits for a free slot.
TEST_F(YtDlp, RunsFiveAtOnceAndLetsMoreWaitForASlot)
{
    const std::string started = (dir / "started").string();
    std::filesystem::create_directories(started);
    const auto fake = Fake("touch '" + started
        + "/'$$\n"
          "while [ $(ls '"
        + started
        + "' | wc -l) -lt 5 ]; do sleep 0.05; done\n"
          "echo https://media.example/v.mp4");
    ServerProcess server({ "--yt-dlp", fake.string(), "--resolver-timeout", "8" });
    ASSERT_TRUE(server.Started());

    std::vector<HttpAnswer> answers(6);
    std::vector<std::thread> askers;
    for (auto& answer : answers) {
        askers.emplace_back([&, target = &answer] { *target = Ask(server, address); });
    }
    for (auto& asker : askers) {
        asker.join();
    }
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "200\r\nhttps://media.example/v.mp4\r\n");
    }
}

TEST_F(YtDlp, IsKilledWithWhatItStartedAtTheTimeLimit)
{
    // The shell names itself first, so a slow start still leaves both numbers behind.
    const auto fake = Fake("echo $$ > '" + (dir / "shell.pid").string()
        + "'\n"
          "sleep 1000 &\n"
          "echo $! > '"
        + (dir / "sleeper.pid").string()
        + "'\n"
          "wait");
    ServerProcess server({ "--yt-dlp", fake.string(), "--resolver-timeout", "3" });
    ASSERT_TRUE(server.Started());

    const auto answer = Ask(server, address);
    ExpectTryLater(answer);
    EXPECT_EQ(answer.body, "503 resolution timed out\r\n");
    for (const char* pidFile : { "shell.pid", "sleeper.pid" }) {
        const pid_t pid = std::atoi(ReadFile(dir / pidFile).c_str());
        ASSERT_GT(pid, 0) << pidFile;
        // A killed process takes a moment to go; wait for it, boundedly.
        bool ended = ProcessEnded(pid);
        for (int i = 0; i < 200 && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended = ProcessEnded(pid);
        }
        EXPECT_TRUE(ended) << pidFile << " " << pid;
    }
}

} // namespace

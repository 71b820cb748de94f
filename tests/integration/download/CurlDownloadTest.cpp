// The libcurl download seam against a server that fails in every way we know of.
#include "FaultServer.h"
#include "fakes/FileBytes.h"

#include "platform/linux/CurlDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::DownloadProgress;
using platform::DownloadResult;
using testserver::Pattern;
using testserver::RefusingPort;
using testserver::SilentPort;

namespace {

using fakes::ReadBytes;
using fakes::WriteBytes;

// Writes down every report; can ask to stop at a given report.
class Recorder : public DownloadProgress {
public:
    struct Report {
        std::uint64_t bytes;
        std::uint64_t total;
    };

    // Zero for stopAtReport means never stop: OnData compares it with the count after the push,
    // which is at least 1.
    explicit Recorder(std::string target, std::size_t stopAtReport = 0)
        : target_(std::move(target))
        , stopAtReport_(stopAtReport)
    {
    }

    Decision OnData(std::uint64_t bytesSoFar, std::uint64_t expectedTotal) override
    {
        // A report after the end is counted, not asserted here, so the test can check it once the
        // transfer is over.
        if (ends > 0) {
            reportsAfterEnd++;
        }
        reports.push_back({ bytesSoFar, expectedTotal });
        // The count includes the report just stored, so stopAtReport 1 stops at the first one. The
        // comparison is for equality: a later report would get Continue again.
        return reports.size() == stopAtReport_ ? Decision::Stop : Decision::Continue;
    }

    void OnEndOfData() override
    {
        ++ends;
        // The target's size is taken inside the callback, because only this moment shows whether
        // the file was already in place when the end was announced. The error_code form keeps a
        // missing target from throwing; it becomes nullopt.
        std::error_code ec;
        const auto size = fs::file_size(target_, ec);
        targetSizeAtEnd = ec ? std::nullopt : std::optional<std::uintmax_t>(size);
    }

    std::vector<Report> reports;
    int ends = 0;
    int reportsAfterEnd = 0;
    std::optional<std::uintmax_t> targetSizeAtEnd;

private:
    std::string target_;
    std::size_t stopAtReport_;
};

// Gives each test its own server and its own empty temporary folder, so Entries() can prove that
// nothing but the expected files is left behind.
class CurlDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Listening());
        // mkdtemp writes the generated name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/zintaro-download-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        target = (dir / "Zintaro.part1").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The names are sorted because directory_iterator promises no order, and the tests compare the
    // result with a fixed list.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testserver::FaultServer server;
    // Generous, for a busy test machine; the stall case makes its own.
    platform::CurlDownload download { std::chrono::seconds(30) };
    fs::path dir;
    std::string target;
};

// Whether Download gets a Recorder or a null pointer. Both have to lead to the same result on
// disk.
enum class Reports { On, Off };

struct GoodCase {
    const char* name;
    std::string path;
    std::size_t size;
    // The total expected in each report: the Content-Length, or 0 where the answer announces none.
    std::uint64_t announced;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of its raw bytes. It has to stay in the namespace of the type.
void PrintTo(const GoodCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoodAnswerTest : public CurlDownloadTest, public testing::WithParamInterface<GoodCase> { };

TEST_P(GoodAnswerTest, ReplacesTheTargetAndReportsTheEnd)
{
    const GoodCase& c = GetParam();
    for (Reports reports : { Reports::On, Reports::Off }) {
        SCOPED_TRACE(reports == Reports::On ? "with reports" : "without reports");
        // The older content is written anew in each round, so the second round also has to replace
        // a file and can't pass on what the first one left.
        WriteBytes(target, "older file");
        Recorder recorder(target);

        const auto outcome = download.Download(
            server.Url(c.path), target, reports == Reports::On ? &recorder : nullptr);

        ASSERT_EQ(outcome.result, DownloadResult::Completed) << outcome.error;
        EXPECT_EQ(outcome.httpStatus, 200);
        EXPECT_TRUE(ReadBytes(target) == Pattern(0, c.size)) << "the target holds the answer";
        EXPECT_EQ(Entries(), std::vector<std::string> { "Zintaro.part1" })
            << "no part file is left";
        // umask can only be read by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 the expected mode is 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st { };
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the usual permissions, not a temporary's";
        if (reports == Reports::Off) {
            continue;
        }
        // This holds for the empty answer too: a completed transfer of 0 bytes still has to give
        // one report, with a count of 0.
        ASSERT_FALSE(recorder.reports.empty());
        EXPECT_EQ(recorder.reports.back().bytes, c.size) << "the last report has the full count";
        for (std::size_t i = 0; i < recorder.reports.size(); ++i) {
            EXPECT_EQ(recorder.reports[i].total, c.announced) << "report " << i;
            if (i > 0) {
                // The counts must rise strictly, so a closing report that repeats the count before
                // it fails here.
                EXPECT_GT(recorder.reports[i].bytes, recorder.reports[i - 1].bytes)
                    << "report " << i;
            }
        }
        EXPECT_EQ(recorder.ends, 1);
        EXPECT_EQ(recorder.reportsAfterEnd, 0);
        // The older file has 10 bytes. Had the end been reported before the new file took its
        // place, the recorded size would be 10 and not c.size.
        EXPECT_EQ(recorder.targetSizeAtEnd, std::optional<std::uintmax_t>(c.size))
            << "the target is complete when the end is reported";
    }
}

// The chunked answer announces no length, hence a total of 0 beside 3000000 bytes. "/redirect/3"
// goes over /redirect/2 and /redirect/1 to /file/1000, so only the last answer's 1000 bytes may
// show in the reports.
INSTANTIATE_TEST_SUITE_P(Download, GoodAnswerTest,
    testing::Values(GoodCase { "WithLength", "/file/3000000", 3000000, 3000000 },
        GoodCase { "ChunkedWithoutLength", "/chunked/3000000", 3000000, 0 },
        GoodCase { "Empty", "/file/0", 0, 0 },
        GoodCase { "AfterThreeRedirects", "/redirect/3", 1000, 1000 }),
    [](const auto& p) { return std::string(p.param.name); });

struct BadCase {
    const char* name;
    std::string path; // "refused:" for the port nobody listens on
    std::size_t stopAtReport; // 0: never stop
    DownloadResult result;
    // The last HTTP status seen, or 0 where no HTTP answer came at all.
    long status;
    std::chrono::seconds stallTime = std::chrono::seconds(30);
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadAnswerTest : public CurlDownloadTest, public testing::WithParamInterface<BadCase> { };

TEST_P(BadAnswerTest, LeavesTheOlderTargetAndNeverReportsTheEnd)
{
    const BadCase& c = GetParam();
    // Built from the case's own stall time in place of the fixture's 30 seconds, so that the
    // stalled case can fail after one second.
    platform::CurlDownload stallingAfter(c.stallTime);
    // Holds its port for the whole test, so no other program can start to listen there. Cases with
    // another address leave it unused.
    RefusingPort refusing;
    // A path with "://" in it is a full address and goes to Download as it stands; other paths are
    // put behind the fault server's address. "refused:" has no "://" and is sorted out first.
    const std::string address = c.path == "refused:"
        ? "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/file/10"
        : c.path.find("://") != std::string::npos ? c.path
                                                  : server.Url(c.path);
    for (Reports reports : { Reports::On, Reports::Off }) {
        if (reports == Reports::Off && c.stopAtReport != 0) {
            continue; // only a report can stop a transfer
        }
        SCOPED_TRACE(reports == Reports::On ? "with reports" : "without reports");
        WriteBytes(target, "older file");
        Recorder recorder(target, c.stopAtReport);

        const auto outcome
            = stallingAfter.Download(address, target, reports == Reports::On ? &recorder : nullptr);

        EXPECT_EQ(outcome.result, c.result) << outcome.error;
        EXPECT_EQ(outcome.httpStatus, c.status);
        if (c.result == DownloadResult::Failed) {
            EXPECT_NE(outcome.error, "") << "a failure says what went wrong";
        }
        // The answer must not be written straight into the target: even a transfer that breaks
        // after megabytes leaves the 10 bytes of "older file" as they were.
        EXPECT_EQ(ReadBytes(target), "older file") << "the older file stays untouched";
        EXPECT_EQ(Entries(), std::vector<std::string> { "Zintaro.part1" })
            << "no part file is left";
        EXPECT_EQ(recorder.ends, 0);
        // /status/404, for example, sends an HTML body, which must not reach OnData. With status
        // 200 a broken transfer may have reported real data before it failed, so nothing is asked
        // of the reports then.
        if (c.status < 200 || c.status >= 300) {
            EXPECT_TRUE(recorder.reports.empty()) << "an error answer's body is no data";
        }
    }
}

constexpr std::size_t kNever = 0;

// The cut answers end at the first 64 KiB piece boundary at or past the middle: of 4000000 bytes,
// 2031616 are sent. Thirty redirects must be too many, while three are followed in GoodAnswerTest.
// The second-report case uses /paced/, whose 977 pieces with a 200 microsecond pause each stretch
// the transfer to about 0.2 seconds or more, leaving room for a second report before the end.
INSTANTIATE_TEST_SUITE_P(Download, BadAnswerTest,
    testing::Values(BadCase { "NotFound", "/status/404", kNever, DownloadResult::Failed, 404 },
        BadCase { "ServerError", "/status/500", kNever, DownloadResult::Failed, 500 },
        BadCase {
            "RedirectWithoutLocation", "/bare-redirect", kNever, DownloadResult::Failed, 302 },
        BadCase { "ServerDown", "refused:", kNever, DownloadResult::Failed, 0 },
        BadCase { "CutInTheMiddle", "/cut/4000000", kNever, DownloadResult::Failed, 200 },
        BadCase {
            "ChunkedCutInTheMiddle", "/chunked-cut/4000000", kNever, DownloadResult::Failed, 200 },
        BadCase { "Stalled", "/stall/4000000", kNever, DownloadResult::Failed, 200,
            std::chrono::seconds(1) },
        BadCase { "TooManyRedirects", "/redirect/30", kNever, DownloadResult::Failed, 302 },
        BadCase {
            "RedirectToALocalFile", "/redirect-to-file", kNever, DownloadResult::Failed, 302 },
        BadCase { "NotHttp", "file:///etc/passwd", kNever, DownloadResult::Failed, 0 },
        BadCase { "StoppedAtTheFirstReport", "/file/16000000", 1, DownloadResult::Stopped, 200 },
        BadCase { "StoppedAtTheSecondReport", "/paced/4000000", 2, DownloadResult::Stopped, 200 }),
    [](const auto& p) { return std::string(p.param.name); });

// Says Stop at the given quiet report; counts the quiet reports, also any after the stop.
class QuietStopper : public Recorder {
public:
    // The base class gets no stopAtReport, so data alone never stops the transfer and a Stop can
    // only come from OnQuiet.
    QuietStopper(std::string target, int stopAtQuiet)
        : Recorder(std::move(target))
        , stopAtQuiet_(stopAtQuiet)
    {
    }
    Decision OnQuiet() override
    {
        ++quiets;
        // Counting starts at 1. A call after the stop gets Continue but still raises quiets, which
        // makes the test's exact comparison fail.
        return quiets == stopAtQuiet_ ? Decision::Stop : Decision::Continue;
    }

    int quiets = 0;

private:
    int stopAtQuiet_;
};

struct QuietCase {
    const char* name;
    std::string path; // "silent:" for the port that never answers
    int stopAtQuiet;
    // 200 where the headers came before the silence, 0 where not even a status line did.
    long status;
};

void PrintTo(const QuietCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuietLineTest : public CurlDownloadTest, public testing::WithParamInterface<QuietCase> { };

// The seam's own stall time is far away (a minute): only the quiet report can end these in
// time, and the stop it asks for is heard while no byte arrives. Without it the transfer
// would fail after the minute, not stop.
TEST_P(QuietLineTest, AStopAskedWhileNothingArrivesEndsTheTransfer)
{
    const QuietCase& c = GetParam();
    platform::CurlDownload patient { std::chrono::seconds(60) };
    // The port takes the connection and then says nothing, so the wait is for the answer's first
    // byte and not for the connection.
    SilentPort silent;
    const std::string address = c.path == "silent:"
        ? "http://127.0.0.1:" + std::to_string(silent.Port()) + "/file/10"
        : server.Url(c.path);
    QuietStopper stopper(target, c.stopAtQuiet);

    const auto outcome = patient.Download(address, target, &stopper);

    EXPECT_EQ(outcome.result, DownloadResult::Stopped) << outcome.error;
    EXPECT_EQ(outcome.httpStatus, c.status);
    EXPECT_EQ(stopper.quiets, c.stopAtQuiet) << "asked until it said Stop, and no more";
    // No older file is written in this test, so the folder must be empty: a stopped transfer
    // without PartFileUse::Resume removes its part file.
    EXPECT_TRUE(Entries().empty()) << "neither the target nor a part file is left";
    EXPECT_EQ(stopper.ends, 0);
}

// /stall/ sends 1000 bytes and then goes quiet. The case with 3 shows that Continue keeps the
// transfer waiting and that the question comes again.
INSTANTIATE_TEST_SUITE_P(Download, QuietLineTest,
    testing::Values(QuietCase { "StalledAfterItsFirstBytes", "/stall/4000000", 1, 200 },
        QuietCase { "StalledAndAskedAgainAndAgain", "/stall/4000000", 3, 200 },
        QuietCase { "ServerThatNeverAnswers", "silent:", 1, 0 }),
    [](const auto& p) { return std::string(p.param.name); });

// A piece every few hundred microseconds would be a report each without the rate limit. This
// compares counts, never times: even at a tenth of the usual speed the limit keeps the reports
// far below the number of pieces.
TEST_F(CurlDownloadTest, ReportsAreFarFewerThanThePiecesReceived)
{
    constexpr std::size_t size = 8u << 20;
    // 8388608 / 4096 = 2048 pieces, so the test allows at most 203 reports.
    constexpr std::size_t pieces = size / testserver::FaultServer::kPacedPiece;
    Recorder recorder(target);

    const auto outcome
        = download.Download(server.Url("/paced/" + std::to_string(size)), target, &recorder);

    ASSERT_EQ(outcome.result, DownloadResult::Completed) << outcome.error;
    EXPECT_LT(recorder.reports.size(), pieces / 10);
    ASSERT_FALSE(recorder.reports.empty());
    // The rate limit may drop reports on the way but not the final count, or a progress display
    // would end short of the full size.
    EXPECT_EQ(recorder.reports.back().bytes, size);
    EXPECT_EQ(recorder.ends, 1);
}

// A failure says what went wrong in a few words (for a status column), and what kind it is (for
// the decision to try again).
TEST_F(CurlDownloadTest, FailuresSayWhyInAFewWords)
{
    // The one-second stall time is there for the /stall/ case; the others fail without waiting for
    // it.
    platform::CurlDownload quick { std::chrono::seconds(1) };
    RefusingPort refusing;
    struct Case {
        std::string address;
        platform::DownloadFailure failure;
        std::string reason;
    };
    // For a server's answer the reason is just the status number. The other kinds have fixed
    // words, compared exactly, so a change of wording in the seam has to be made here too.
    const Case cases[] = {
        { server.Url("/status/404"), platform::DownloadFailure::ServerAnswer, "404" },
        { server.Url("/status/503"), platform::DownloadFailure::ServerAnswer, "503" },
        { server.Url("/cut/400000"), platform::DownloadFailure::Cut, "connection lost" },
        { server.Url("/stall/400000"), platform::DownloadFailure::TimedOut, "timed out" },
        { "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/file/10",
            platform::DownloadFailure::NoConnection, "no connection" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // One CurlDownload serves all cases in turn, so a failure must leave nothing behind that
        // colours the next one. With no progress object, kind and reason have to come from the
        // outcome alone.
        const auto outcome = quick.Download(c.address, target, nullptr);
        EXPECT_EQ(outcome.result, DownloadResult::Failed);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.reason, c.reason);
    }
}

// A resumable transfer keeps what arrived in PartFilePath(target), and the next one into the same
// target asks for the rest.
struct ResumeCase {
    const char* name;
    std::string path; // N is the file's size
    std::size_t held; // bytes of the file already in the part file
    // Empty when the last request is to carry no Range header.
    std::string range; // the Range header asked for
    // Body bytes counted by the server, which tells a true continuation from a silent second
    // download of the whole file.
    std::size_t sent; // what the server sent for it
};

void PrintTo(const ResumeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResumeTest : public CurlDownloadTest, public testing::WithParamInterface<ResumeCase> { };

constexpr std::size_t kResumeSize = 1'000'000;

TEST_P(ResumeTest, ContinuesThePartFileOrStartsItOver)
{
    // The part file is laid down by hand, as an earlier broken transfer would have left it. When
    // more is held than the file has, the surplus is filled with 'x', so any of it that survived
    // would show in the target: 1000010 held means 1000000 pattern bytes and 10 of 'x'.
    const ResumeCase& c = GetParam();
    const std::string part = platform::PartFilePath(target);
    // What lies beyond the file's length is no part of it.
    WriteBytes(part,
        c.held <= kResumeSize ? Pattern(0, c.held)
                              : Pattern(0, kResumeSize) + std::string(c.held - kResumeSize, 'x'));
    Recorder recorder(target);

    const auto outcome = download.Download(server.Url(c.path + std::to_string(kResumeSize)), target,
        &recorder, platform::PartFileUse::Resume);

    ASSERT_EQ(outcome.result, DownloadResult::Completed) << outcome.error;
    // If the seam appended a whole answer to the held bytes, "RangeIgnored" would end with 1400000
    // bytes and fail here.
    EXPECT_TRUE(ReadBytes(target) == Pattern(0, kResumeSize));
    EXPECT_EQ(Entries(), std::vector<std::string> { "Zintaro.part1" }) << "no part file is left";
    ASSERT_FALSE(recorder.reports.empty());
    // After a resume from 400000 the last report says 1000000, not the 600000 that came over the
    // line.
    EXPECT_EQ(recorder.reports.back().bytes, kResumeSize) << "counted from the file's start";
    EXPECT_EQ(recorder.ends, 1);
    const auto asked = server.RangesAsked();
    ASSERT_FALSE(asked.empty());
    // Only the last request is compared, since a transfer may need more than one. With too much
    // held, the request that brings the file has no Range.
    EXPECT_EQ(asked.back(), c.range);
    EXPECT_EQ(server.BytesSent(), c.sent);
}

// A held part of 400000 bytes leaves 1000000 - 400000 = 600000 to send if the server honours the
// range. If it answers with the whole file instead, all 1000000 are sent and the held part is
// given up.
INSTANTIATE_TEST_SUITE_P(Download, ResumeTest,
    testing::Values(ResumeCase { "RangeHonoured", "/ranges/", 400000, "bytes=400000-", 600000 },
        ResumeCase { "NothingHeld", "/ranges/", 0, "", kResumeSize },
        ResumeCase { "RangeIgnored", "/whole/", 400000, "bytes=400000-", kResumeSize },
        ResumeCase { "MoreHeldThanTheFileHas", "/ranges/", kResumeSize + 10, "", kResumeSize }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CurlDownloadTest, ACutResumableTransferKeepsWhatArrivedAndTheNextFetchesTheRest)
{
    // Both transfers must use this same address: the server knows a first request by its path,
    // cuts that one and serves the next in full.
    const std::string address = server.Url("/cut-once/" + std::to_string(kResumeSize));
    const auto first = download.Download(address, target, nullptr, platform::PartFileUse::Resume);
    EXPECT_EQ(first.result, DownloadResult::Failed);
    EXPECT_EQ(first.failure, platform::DownloadFailure::Cut);
    EXPECT_FALSE(fs::exists(target));
    // 1000000 * 2 / 5 = 400000 bytes arrived before the cut and must all be in the part file, in
    // order.
    EXPECT_TRUE(ReadBytes(platform::PartFilePath(target)) == Pattern(0, kResumeSize * 2 / 5));

    const auto second = download.Download(address, target, nullptr, platform::PartFileUse::Resume);
    ASSERT_EQ(second.result, DownloadResult::Completed) << second.error;
    EXPECT_TRUE(ReadBytes(target) == Pattern(0, kResumeSize));
    // 400000 from the first transfer and 600000 from the second. Starting over would make it
    // 1400000.
    EXPECT_EQ(server.BytesSent(), kResumeSize) << "every byte once";
    EXPECT_EQ(Entries(), std::vector<std::string> { "Zintaro.part1" });
}

// Stops at its first quiet report once the test lets it.
class HeldQuiet : public Recorder {
public:
    using Recorder::Recorder;
    // The transfer sets quiet while the test's thread polls it, and the test sets let while the
    // transfer reads it. Both are atomic because the two sides run at the same time.
    Decision OnQuiet() override
    {
        quiet = true;
        return let ? Decision::Stop : Decision::Continue;
    }
    std::atomic<bool> quiet = false;
    std::atomic<bool> let = false;
};

TEST_F(CurlDownloadTest, TwoResumableTransfersIntoOneTargetNeverShareThePartFile)
{
    HeldQuiet held(target);
    // Written only by the running thread and read only after join(), so it needs no lock.
    platform::DownloadOutcome first;
    std::thread running([&] {
        first = download.Download(server.Url("/hold/" + std::to_string(kResumeSize)), target, &held,
            platform::PartFileUse::Resume);
    });
    // The first quiet report shows that the transfer is under way and has the part file in use.
    // Starting the second one earlier could let it get there first.
    while (!held.quiet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This address would give a complete file by itself, so the failure expected below can only
    // come from the part file being in use. The clash is over the target, not the address.
    const auto second = download.Download(server.Url("/file/" + std::to_string(kResumeSize)),
        target, nullptr, platform::PartFileUse::Resume);
    // Set only after the second transfer has returned. Otherwise the first could end and give up
    // the part file before the second tried for it.
    held.let = true;
    running.join();

    EXPECT_EQ(second.result, DownloadResult::Failed);
    EXPECT_EQ(second.failure, platform::DownloadFailure::LocalFile);
    EXPECT_EQ(first.result, DownloadResult::Stopped);
    // A stopped resumable transfer keeps its 400000 bytes, unlike a plain one, so the next can go
    // on from there.
    EXPECT_TRUE(ReadBytes(platform::PartFilePath(target)) == Pattern(0, kResumeSize * 2 / 5))
        << "the first one's data, untouched";
}

TEST_F(CurlDownloadTest, TargetInAMissingFolderFailsWithoutAFile)
{
    Recorder recorder(target);
    // The seam must not create the missing folders: the check on Entries() would find "no" in the
    // test's folder.
    const auto outcome = download.Download(
        server.Url("/file/10"), (dir / "no/such/folder/file").string(), &recorder);
    EXPECT_EQ(outcome.result, DownloadResult::Failed);
    EXPECT_NE(outcome.error, "");
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(recorder.ends, 0);
}

TEST_F(CurlDownloadTest, SeveralThreadsAtOnceEachGetTheirOwnFile)
{
    constexpr int kThreads = 8;
    // Both vectors have their full size before a thread starts, and each thread writes only its
    // own element, so no lock is needed and nothing moves.
    std::vector<platform::DownloadOutcome> outcomes(kThreads);
    std::vector<int> ends(kThreads);
    std::vector<std::thread> threads;
    // Each download has its own length, from 2000000 to 2055433 bytes, so an answer that ended up
    // in another thread's file shows as a wrong size.
    auto sizeOf
        = [](int i) { return std::size_t { 2000000 } + static_cast<std::size_t>(i) * 7919; };
    auto pathOf = [this](int i) { return (dir / ("file" + std::to_string(i))).string(); };
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            Recorder recorder(pathOf(i));
            // Half with reports, half without, chunked and with length, all on the one seam.
            const std::string kind = i % 2 == 0 ? "/file/" : "/chunked/";
            // The two remainders give all four pairings of route and reports, each twice: threads
            // 0 and 4, for example, use /file/ with reports, threads 3 and 7 /chunked/ without.
            outcomes[i] = download.Download(server.Url(kind + std::to_string(sizeOf(i))), pathOf(i),
                i % 4 < 2 ? &recorder : nullptr);
            ends[i] = recorder.ends;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("download " + std::to_string(i));
        EXPECT_EQ(outcomes[i].result, DownloadResult::Completed) << outcomes[i].error;
        EXPECT_TRUE(ReadBytes(pathOf(i)) == Pattern(0, sizeOf(i)));
        // Without reports the Recorder is never handed over, so its count of ends stays 0.
        EXPECT_EQ(ends[i], i % 4 < 2 ? 1 : 0);
    }
    EXPECT_EQ(Entries().size(), std::size_t { kThreads }) << "no part file is left";
}

} // namespace

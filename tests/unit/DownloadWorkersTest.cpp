// The resolver, transfer and conversion workers over fakes, each run on the test's thread with
// a hand-over that runs at once: every row of their outcome tables, cancellation and the guard
// against two workers of one entry.
#include "base/LanguageLines.h"
#include "base/WebServices.h"
#include "downloads/MulDiv.h"
#include "downloads/Process.h"
#include "downloads/mDownload.h"
#include "downloads/mVideoSource.h"
#include "fakes/FakeSeams.h"
#include "fakes/FakeUiThread.h"
#include "fakes/FakeWorkerHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using downloads::TForm6;
using Lines = std::vector<std::string>;

// Checks the workers' small helpers by table, then drives whole worker runs on one thread, where
// each step can be placed exactly. Loading a list makes the queue record its starts; a test then
// runs the worker of a recorded start to its end and compares rows, files, transfers and further
// starts. Scripts for the network, the converters and the pauses act in the middle of a run, in
// the place of the user or of another worker. They have to be set before the worker runs, and
// marks after the list is loaded, since the rows do not exist earlier.
constexpr const char* kFolder = "/prog/";
constexpr const char* kListPath = "/prog/GetFileList.tdl";
constexpr const char* kResolver = "http://resolver.test";
constexpr const char* kVideoSite = "http://www.youtube.com";
// Row texts are compared whole, with their leading blank. Some tests also write kQ into a row
// themselves, which the worker takes for a stop by the user.
const std::string kQ = " In Queue...";
const std::string kC = " Connecting...";
const std::string kV = " Converting...";

TEST(MulDiv, RoundsHalvesAwayFromZeroAndGivesMinusOneForNoDivisor)
{
    struct Case {
        std::int64_t number, numerator, denominator;
        int result;
    };
    // Example: 5 * 100 / -200 is -2.5 and becomes -3. A result of -1 is ambiguous: it stands for a
    // zero divisor and for a quotient that does not fit an int, but -1 * 100 / 200 = -0.5 also
    // rounds to it.
    const Case cases[] = {
        { 512, 100, 1024, 50 }, { 1, 100, 200, 1 }, // 0.5 rounds up
        { 0, 100, 1024, 0 }, { 2, 100, 3, 67 }, { 1, 100, 3, 33 },
        { -1, 100, 200, -1 }, // -0.5 rounds away from zero
        { 5, 100, -200, -3 }, { 1024, 100, 0, -1 }, { 0, 100, 0, -1 },
        { 6'000'000'000, 100, 6'000'000'000, 100 }, // beyond 32 bits
        { 3'000'000'000, 1, 1, -1 }, // beyond int
    };
    for (const Case& c : cases) {
        EXPECT_EQ(downloads::MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
    }
}

TEST(ResolverRequest, EscapesOnlyWhatAnAddressCannotCarry)
{
    struct Case {
        const char* page;
        const char* request;
    };
    // The characters that build an address, such as ? & = and /, pass through. A blank, a percent
    // sign, #, control characters and bytes beyond ASCII become % and two hex digits, so the two
    // UTF-8 bytes C3 BC give %C3%BC. An unescaped # would begin a fragment, and the rest would not
    // reach the server.
    const Case cases[] = {
        { "http://www.youtube.com/watch?v=a&list=b",
            "http://resolver.test/flv.php?param=http://www.youtube.com/watch?v=a&list=b" },
        { "http://v.example/a b", "http://resolver.test/flv.php?param=http://v.example/a%20b" },
        { "http://v.example/100%", "http://resolver.test/flv.php?param=http://v.example/100%25" },
        { "http://v.example/M\xC3\xBCsik#t=1",
            "http://resolver.test/flv.php?param=http://v.example/M%C3%BCsik%23t=1" },
        { "a\tb\x7f", "http://resolver.test/flv.php?param=a%09b%7F" },
        { "", "http://resolver.test/flv.php?param=" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::ResolverRequest(kResolver, c.page), c.request);
    }
}

TEST(ConverterParameters, AreTheConvertersCommandLines)
{
    using downloads::Conversion;
    // The paths stand in quotes so that blanks in a name do not split them. The output comes last
    // here but after -o in the two command lines below, which is why the converter scripts in this
    // file look for it in two places.
    EXPECT_EQ(
        downloads::ConverterParameters(Conversion::MP3, "/p/MyFiles/a.flv", "/p/MyFiles/a.mp3"),
        " -i \"/p/MyFiles/a.flv\" -acodec libmp3lame -ac 2 -ar 44100 -ab 192k "
        "\"/p/MyFiles/a.mp3\"");
    EXPECT_EQ(downloads::ConverterParameters(Conversion::AVI, "/p/a.flv", "/p/a.avi"),
        " \"/p/a.flv\" -o \"/p/a.avi\" -ovc xvid -xvidencopts fixed_quant=4 -oac mp3lame "
        "-lameopts abr:br=192");
    EXPECT_EQ(downloads::ConverterParameters(Conversion::MP4, "/p/a.flv", "/p/a.mp4"),
        " \"/p/a.flv\" -o \"/p/a.mp4\" -ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame "
        "-lameopts abr:br=192");
}

// One recorded call of StartResolver. The run is kept because it tells this start from a later one
// of the same entry; a worker given an outdated run must leave the row alone.
struct Start {
    std::string name;
    std::string addressLine;
    downloads::Queue::Run run;
};

// Queue, form and context are built from references to the members above them, so the order of
// declaration matters. Nothing here runs by itself: FormCreate leads to recorded starts, and
// RunWorker plays one of them through.
struct WorkerFixture : testing::Test {
    fakes::FakeSeams seams;
    fakes::FakeUiThread ui;
    fakes::FakeWorkerHost host;
    fakes::FakePause pause;
    downloads::StemClaims stems;
    app::LanguageLines language;
    downloads::Queue queue { { seams.files, seams.dialogs, language }, kFolder };
    TForm6 form { { seams.metrics, seams.dialogs, seams.shell, seams.keys, language }, queue };
    downloads::DownloadContext context { ui, queue, seams.files, seams.net, seams.children,
        seams.programFiles, seams.dialogs, host, pause, stems, kFolder, kResolver, kVideoSite };
    std::vector<Start> starts;
    // The resolver's answer file, or nothing for no answer at all.
    std::optional<std::string> answer;
    // Plays a file transfer; the default delivers 1024 bytes in two reports.
    fakes::FakeUrlDownload::Script transfer;
    std::vector<std::string> transfers; // "address -> target"

    WorkerFixture()
    {
        // Recording the start instead of running a worker leaves the row at " Connecting..." until
        // the test calls RunWorker, so a test can look at or change the queue in between.
        queue.StartResolver
            = [this](const std::string& name, const std::string& line, downloads::Queue::Run run) {
                  starts.push_back({ name, line, run });
              };
        seams.net.onDownload = [this](const std::string& address, const std::string& target,
                                   platform::DownloadProgress* progress) {
            if (address.starts_with(kResolver)) {
                // No answer means a failed request with status 0 and no file written, which
                // differs from an empty string: that one completes and leaves an empty answer
                // file.
                if (!answer) {
                    return platform::DownloadOutcome { platform::DownloadResult::Failed, 0,
                        "Could not connect to server" };
                }
                seams.files.files[target] = *answer;
                return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
            }
            // Noted before the script plays, so inside a script transfers.size() already counts
            // the transfer in progress.
            transfers.push_back(address + " -> " + target);
            if (transfer) {
                return transfer(address, target, progress);
            }
            return Deliver(target, progress, { 512, 1024 }, 1024);
        };
        // A converter writes its output file: the last argument, or the one after "-o".
        seams.children.onStart = [this](const std::string&, const std::vector<std::string>& args,
                                     fakes::FakeChildProcess&) {
            // The MP3 command line ends with its output, while the other two end with the value of
            // -lameopts and name the output after -o. The loop stops one short of the end, so
            // args[i + 1] stays in range.
            std::string output = args.back();
            for (std::size_t i = 0; i + 1 < args.size(); ++i) {
                if (args[i] == "-o") {
                    output = args[i + 1];
                }
            }
            seams.files.files[output] = "converted";
        };
    }

    // Data reports at the given counts, then the file and the end-of-data report.
    platform::DownloadOutcome Deliver(const std::string& target,
        platform::DownloadProgress* progress, const std::vector<std::uint64_t>& counts,
        std::uint64_t total)
    {
        for (const std::uint64_t count : counts) {
            // Read before the report is made, so each entry shows what the previous report left
            // and the first shows the row as the resolver left it. The text after the last report
            // is not recorded. The name is fixed: for a differently named entry this notes
            // "(gone)".
            statusesSeen.push_back(Status("song"));
            if (progress->OnData(count, total) == platform::DownloadProgress::Decision::Stop) {
                return { platform::DownloadResult::Stopped, 200, {} };
            }
        }
        // The file has to exist before the end of data is reported, because that report deletes it
        // when the entry is gone; written afterwards it would be left behind. A stop returns above
        // this line, so a stopped transfer has no finished file.
        seams.files.files[target] = "video";
        progress->OnEndOfData();
        return { platform::DownloadResult::Completed, 200, {} };
    }

    // Loads the list through the form, as two lines for each entry: the name after one leading
    // character, and the address after "#U". The limit is set before FormCreate because loading
    // already starts entries: with limit 1 and two entries, one start is recorded when this
    // returns.
    void Queue(const Lines& lines, int limit = 1)
    {
        seams.files.files[kListPath] = fakes::FileText(lines);
        queue.ParallelLimit = limit;
        form.FormCreate();
    }
    std::string Status(const std::string& name) const
    {
        const int row = queue.FindRow(name);
        return row < 0 ? "(gone)" : queue.Status(row);
    }
    // Runs the worker of the latest start of name, on this thread.
    void RunWorker(const std::string& name)
    {
        // Searches from the back, so when an entry was started twice the newer run is the one
        // played. To play an older run, call this while it is still the latest, as the test of an
        // entry started again does.
        for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
            if (start->name == name) {
                downloads::VideoSource source(context, start->run);
                source.SetName(start->name);
                source.SetAddress(start->addressLine);
                // A scheduling pass inside Execute may append to starts and so invalidate the
                // iterator, which is why nothing reads it after this call.
                source.Execute({});
                return;
            }
        }
        FAIL() << name << " was never started";
    }
    // Gives the names directly in the folder, skipping anything in deeper folders. The folder must
    // end with its slash, because its length is what is cut off each path. Expected lists have to
    // follow the order in which the fake keeps its paths.
    std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& [path, data] : seams.files.files) {
            if (path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos) {
                names.push_back(path.substr(folder.size()));
            }
        }
        return names;
    }
    std::vector<std::string> ConvertersRun() const
    {
        std::vector<std::string> programs;
        for (const auto& started : seams.children.started) {
            programs.push_back(started.program);
        }
        return programs;
    }

    std::vector<std::string> statusesSeen;
};

// With limit 1 "song" starts and "next" stays queued, so a second recorded start for "next" proves
// a scheduling pass, and its absence that none ran. The address of "song" is on the video site, so
// its download is an .mp4.
const Lines kSongAndNext { "0song", "#Uhttp://www.youtube.com/watch?v=1", "0next",
    "#Uhttp://v.example/2" };

// The resolver's answers: what becomes of the entry, and the transfer it hands on to.
struct AnswerCase {
    const char* what;
    std::string page;
    // Without a value the request fails; with an empty one it completes but leaves nothing to
    // read. Both end as unreachable.
    std::optional<std::string> answer;
    std::string status; // the entry afterwards; "(gone)" when removed
    std::string transfer; // "" when none
};

// GoogleTest finds this through the type's namespace and prints the label in place of the object's
// bytes when a case fails.
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.what;
}

// WorkerFixture already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ResolverAnswerTest : public WorkerFixture, public testing::WithParamInterface<AnswerCase> { };

TEST_P(ResolverAnswerTest, DecidesTheEntrysWay)
{
    const AnswerCase& c = GetParam();
    Queue({ "0song", "#U" + c.page });
    answer = c.answer;
    seams.children.startError = "not wanted here";
    transfer = [this](const std::string&, const std::string& target,
                   platform::DownloadProgress* progress) {
        // Stopped at once, so the row shows where the resolver left it.
        queue.SetStatus(0, kQ);
        // With kQ in the row the first data report answers Stop, so nothing is written or
        // converted. A status of kQ in the table below therefore means that the resolver's answer
        // was accepted and a transfer began.
        return Deliver(target, progress, { 1 }, 2);
    };
    ASSERT_EQ(starts.size(), 1U);
    RunWorker("song");

    EXPECT_EQ(Status("song"), c.status);
    EXPECT_EQ(transfers, c.transfer.empty() ? Lines {} : Lines { c.transfer });
    EXPECT_FALSE(seams.files.FileExists("/prog/song.tdi")) << "the answer file is not left behind";
    if (c.status == "(gone)") {
        EXPECT_EQ(seams.files.files.at(kListPath), "") << "a refused entry leaves the file too";
    }
}

// The first line has to be exactly "200": a blank after it is a refusal like 404 and removes the
// entry, whereas a missing address leaves it as unreachable. Lines may end with or without a
// carriage return. For a page on the video site "&fmt=18" is added to the address given and the
// file is .mp4; the site is matched from the start of the page and by letter case, and any other
// page gives .flv.
INSTANTIATE_TEST_SUITE_P(Answers, ResolverAnswerTest,
    testing::Values(AnswerCase { "video_site_gets_fmt18_and_mp4",
                        "http://www.youtube.com/watch?v=1", "200\r\nhttp://media.test/v?id=1\r\n",
                        kQ, "http://media.test/v?id=1&fmt=18 -> /prog/MyFiles/song.mp4" },
        AnswerCase { "other_host_is_flv", "http://v.example/1", "200\nhttp://media.test/1.flv\n",
            kQ, "http://media.test/1.flv -> /prog/MyFiles/song.flv" },
        AnswerCase { "site_in_other_letter_case_is_another_host",
            "HTTP://WWW.YOUTUBE.COM/watch?v=1", "200\r\nhttp://media.test/x\r\n", kQ,
            "http://media.test/x -> /prog/MyFiles/song.flv" },
        AnswerCase { "shorter_than_the_site_never_matches", "http://www.youtube",
            "200\r\nhttp://media.test/x\r\n", kQ, "http://media.test/x -> /prog/MyFiles/song.flv" },
        AnswerCase { "refusal", "http://v.example/1", "404 unknown address\r\n", "(gone)", "" },
        AnswerCase { "trailing_blank_is_a_refusal", "http://v.example/1", "200 \r\nhttp://m/x\r\n",
            "(gone)", "" },
        AnswerCase { "no_answer", "http://v.example/1", std::nullopt, " Unreachable", "" },
        AnswerCase { "empty_answer", "http://v.example/1", "", " Unreachable", "" },
        AnswerCase {
            "200_without_an_address", "http://v.example/1", "200\r\n", " Unreachable", "" }));

TEST_F(WorkerFixture, ARefusalFreesItsPlaceForTheNextQueuedEntry)
{
    // The limit of 1 makes the order visible: "next" can start after "song" has left the list and
    // the worker has asked for a scheduling pass.
    Queue(kSongAndNext);
    ASSERT_EQ(starts.size(), 1U) << "limit 1: only the top entry starts";
    answer = "404 unknown address\r\n";
    RunWorker("song");
    EXPECT_EQ(Status("song"), "(gone)");
    ASSERT_EQ(starts.size(), 2U);
    EXPECT_EQ(starts[1].name, "next");
    EXPECT_EQ(Status("next"), kC);
}

TEST_F(WorkerFixture, AnUnreachableResolverFreesThePlaceAndTheUserStartsTheEntryAgain)
{
    Queue(kSongAndNext);
    RunWorker("song");
    EXPECT_EQ(Status("song"), " Unreachable");
    EXPECT_EQ(seams.files.files.at(kListPath), fakes::FileText(kSongAndNext))
        << "the entry stays in the file";
    ASSERT_EQ(starts.size(), 2U) << "its place counts as free";
    EXPECT_EQ(starts[1].name, "next");

    queue.StartParallelDownloads();
    EXPECT_EQ(starts.size(), 2U) << "nothing retries it by itself";
    // The user's start does not wait for a free place: "next" already holds the single one, and a
    // third start is recorded all the same.
    queue.StartOrStop(0);
    EXPECT_EQ(Status("song"), kC);
    ASSERT_EQ(starts.size(), 3U);
    EXPECT_EQ(starts[2].name, "song");
}

TEST_F(WorkerFixture, AnEntryRemovedWhileTheResolverAsksIsLeftAlone)
{
    Queue(kSongAndNext);
    // Replaces the fixture's whole script, so the removal falls between the request and its
    // answer. Afterwards "next" sits in row 0; a worker that relied on its old row number would
    // apply the refusal to the wrong entry.
    seams.net.onDownload
        = [this](const std::string&, const std::string& target, platform::DownloadProgress*) {
              queue.RemoveEntry(0);
              seams.files.files[target] = "404 unknown address\r\n";
              return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
          };
    RunWorker("song");
    EXPECT_EQ(starts.size(), 1U) << "no scheduling pass";
    EXPECT_EQ(Status("next"), kQ);
    EXPECT_FALSE(seams.files.FileExists("/prog/song.tdi"));
}

TEST_F(WorkerFixture, ATransferShowsItsProgressThenConvertsAndLeavesTheQueue)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    transfer = [this](const std::string&, const std::string& target,
                   platform::DownloadProgress* progress) {
        // The repeated counts cover reports that do not change the percentage: 1 * 100 / 1024 is
        // about 0.1 and shows as 0%, and 512 of 1024 shows as 50% twice.
        return Deliver(target, progress, { 0, 1, 512, 512, 1024 }, 1024);
    };
    std::vector<std::string> statusAtConversion;
    seams.children.onStart
        = [&](const std::string&, const std::vector<std::string>& args, fakes::FakeChildProcess&) {
              statusAtConversion.push_back(Status("song"));
              // The last argument is the output because "song" carries the MP3 mark alone; a
              // script for several marks would also have to look after -o.
              seams.files.files[args.back()] = "mp3";
          };
    RunWorker("song");

    // Five reports give five texts, each one report late: " Connecting..." comes before the report
    // of 0 bytes, and the 100% after the last report does not appear.
    EXPECT_EQ(statusesSeen,
        (Lines { kC, " Download: 0%", " Download: 0%", " Download: 50%", " Download: 50%" }));
    EXPECT_EQ(statusAtConversion, Lines { kV });
    EXPECT_EQ(Status("song"), "(gone)");
    EXPECT_EQ(
        seams.files.files.at(kListPath), fakes::FileText({ "0next", "#Uhttp://v.example/2" }));
    EXPECT_EQ(FilesIn("/prog/MyFiles/"), Lines { "song.mp3" })
        << "the .mp4 from the video site goes once MP3 is made";
    ASSERT_EQ(starts.size(), 2U) << "the scheduling pass starts the next entry";
    EXPECT_EQ(starts[1].name, "next");
}

TEST_F(WorkerFixture, AServerWithoutALengthShowsMinusOnePercent)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    transfer = [this](const std::string& t, const std::string& target,
                   platform::DownloadProgress* progress) {
        (void)t;
        // A total of 0 stands for an unknown length. It becomes the divisor of the percentage, and
        // a zero divisor gives -1.
        progress->OnData(10, 0);
        statusesSeen.push_back(Status("song"));
        queue.SetStatus(0, kQ); // stop, to look at the row
        return Deliver(target, progress, { 20 }, 0);
    };
    RunWorker("song");
    EXPECT_EQ(statusesSeen.front(), " Download: -1%");
}

// A stop or a removal is heard at the next report, with data or while the line is quiet.
struct StopCase {
    const char* what;
    bool remove; // else stop
    bool quiet; // heard by a quiet report, else by a data report
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.what;
}

class TransferStopTest : public WorkerFixture, public testing::WithParamInterface<StopCase> { };

TEST_P(TransferStopTest, EndsTheTransferAndDeletesItsFile)
{
    const StopCase& c = GetParam();
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    // Starts as the opposite of what is expected, so a script that did not run would fail the
    // check below instead of passing unnoticed.
    platform::DownloadProgress::Decision heard = platform::DownloadProgress::Decision::Continue;
    transfer
        = [&](const std::string&, const std::string& target, platform::DownloadProgress* progress) {
              // The first report must be let through, so that the Stop heard later can be put down
              // to the change made in between.
              EXPECT_EQ(progress->OnData(1, 4), platform::DownloadProgress::Decision::Continue);
              seams.files.files[platform::PartFilePath(target)] = "part of it";
              if (c.remove) {
                  queue.RemoveEntry(0);
              } else {
                  queue.StartOrStop(0);
              }
              heard = c.quiet ? progress->OnQuiet() : progress->OnData(2, 4);
              return platform::DownloadOutcome { platform::DownloadResult::Stopped, 200, {} };
          };
    const std::size_t startsBefore = starts.size();
    RunWorker("song");
    EXPECT_EQ(heard, platform::DownloadProgress::Decision::Stop);
    EXPECT_EQ(Status("song"), c.remove ? "(gone)" : kQ);
    // The script left a part file and nothing else, so an empty folder shows that the worker
    // deleted it.
    EXPECT_TRUE(FilesIn("/prog/MyFiles/").empty());
    EXPECT_TRUE(seams.children.started.empty());
    // After a stop the entry is queued again at the top of the list. A scheduling pass at this
    // point could start the very entry the user has just stopped.
    EXPECT_EQ(starts.size(), startsBefore) << "no scheduling pass";
}

INSTANTIATE_TEST_SUITE_P(Stops, TransferStopTest,
    testing::Values(StopCase { "stop_at_data", false, false },
        StopCase { "stop_while_quiet", false, true }, StopCase { "removal_at_data", true, false },
        StopCase { "removal_while_quiet", true, true }));

TEST_F(WorkerFixture, AStopAfterTheLastDataReportIsOverwrittenByTheEnd)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    transfer = [this](const std::string&, const std::string& target,
                   platform::DownloadProgress* progress) {
        progress->OnData(4, 4);
        // The row turns to " In Queue...", but a stop is heard at data and quiet reports, and
        // neither follows. The end of data then sets the row to converting, and the entry runs on
        // to its MP3 and off the list.
        queue.StartOrStop(0);
        seams.files.files[target] = "video";
        progress->OnEndOfData();
        return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
    };
    RunWorker("song");
    EXPECT_EQ(Status("song"), "(gone)");
    EXPECT_EQ(ConvertersRun(), Lines { "/usr/bin/ffmpeg" });
}

// The stop falls between the end of data and the reading of the marks. The worker then goes on as
// if no mark were set: no converter starts, the .mp4 is not kept, and the entry leaves the list,
// as in the "mp4_nothing_left" case further down.
TEST_F(WorkerFixture, AStopBeforeTheMarksAreReadConvertsNothingAndDropsTheMp4)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    transfer = [this](const std::string&, const std::string& target,
                   platform::DownloadProgress* progress) {
        seams.files.files[target] = "video";
        progress->OnEndOfData();
        queue.StartOrStop(0); // " Converting..." -> " In Queue..."
        return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
    };
    RunWorker("song");
    EXPECT_TRUE(seams.children.started.empty());
    EXPECT_TRUE(FilesIn("/prog/MyFiles/").empty());
    EXPECT_EQ(Status("song"), "(gone)");
}

TEST_F(WorkerFixture, TheEndOfDataForAnEntryThatIsGoneDeletesTheFile)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    transfer = [this](const std::string&, const std::string& target,
                   platform::DownloadProgress* progress) {
        seams.files.files[target] = "video";
        // The removal sits between the written file and the end report, which Deliver cannot do,
        // so the script plays the steps itself. The end report has to find the entry missing and
        // take the finished file away.
        queue.RemoveEntry(0);
        progress->OnEndOfData();
        return platform::DownloadOutcome { platform::DownloadResult::Completed, 200, {} };
    };
    RunWorker("song");
    EXPECT_TRUE(FilesIn("/prog/MyFiles/").empty());
    EXPECT_EQ(starts.size(), 1U);
}

// Builds a failed outcome with two different texts, the long one marked "in full: ", so a row that
// showed the long text instead of the short reason would not match the expected status.
platform::DownloadOutcome Failure(
    platform::DownloadFailure failure, long status, const std::string& reason)
{
    return { platform::DownloadResult::Failed, status, "in full: " + reason, failure, reason };
}

// Spelled out instead of asking PartFilePath, so a change of the naming scheme shows up here: a
// dot before the file's name and ".part" after it.
constexpr const char* kSongPart = "/prog/MyFiles/.song.mp4.part";

// A failed transfer: tried again while that may help, each time continuing its part file, then
// the row says why and frees its place.
struct FailureCase {
    const char* what;
    platform::DownloadOutcome outcome;
    // 1 when the failure is final, 4 when it is worth repeating: the first try and three more.
    int tries;
    std::string status;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class TransferFailureTest : public WorkerFixture,
                            public testing::WithParamInterface<FailureCase> { };

TEST_P(TransferFailureTest, TriesAgainWhileThatMayHelpThenShowsTheReason)
{
    const FailureCase& c = GetParam();
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    transfer
        = [&](const std::string&, const std::string& target, platform::DownloadProgress* progress) {
              progress->OnData(1, 4);
              seams.files.files[platform::PartFilePath(target)] = "a";
              return c.outcome;
          };
    RunWorker("song");

    EXPECT_EQ(Status("song"), c.status);
    EXPECT_EQ(transfers.size(), static_cast<std::size_t>(c.tries));
    {
        const std::lock_guard lock(seams.net.mutex);
        // Begins at the second recorded use, so the first is left unchecked; each later one must
        // ask to resume instead of starting the file afresh.
        for (std::size_t i = 1; i < seams.net.partUses.size(); ++i) {
            EXPECT_EQ(seams.net.partUses[i], platform::PartFileUse::Resume) << "transfer " << i;
        }
    }
    std::chrono::milliseconds waited {};
    for (const auto wait : pause.waits) {
        waited += wait;
    }
    // 5 + 15 + 45 = 65 s for four tries. The fake pause notes the waits without sleeping, so the
    // sum is what the worker asked for and not time that passed.
    EXPECT_EQ(waited, c.tries == 1 ? std::chrono::milliseconds(0) : std::chrono::seconds(65))
        << "5, 15 and 45 s between the tries";
    EXPECT_TRUE(seams.files.FileExists(kSongPart)) << "the user's next start continues it";
    ASSERT_EQ(starts.size(), 2U) << "its place is free";
    EXPECT_EQ(starts[1].name, "next");
    queue.StartOrStop(0);
    EXPECT_EQ(Status("song"), kC) << "the user starts it again";
}

// Timeouts, cut or missing connections and the answers 429 and 503 are tried four times. 404, a
// local file error and an unsupported redirect end at the first try, since repeating them would
// meet the same obstacle. The labels double as test names, so they have to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Failures, TransferFailureTest,
    testing::Values(
        FailureCase { "not_found", Failure(platform::DownloadFailure::ServerAnswer, 404, "404"), 1,
            " Failed: 404" },
        FailureCase { "disk_full", Failure(platform::DownloadFailure::LocalFile, 200, "disk full"),
            1, " Failed: disk full" },
        FailureCase { "not_followed",
            Failure(platform::DownloadFailure::Refused, 302, "Unsupported protocol"), 1,
            " Failed: Unsupported protocol" },
        FailureCase { "stalled", Failure(platform::DownloadFailure::TimedOut, 200, "timed out"), 4,
            " Failed: timed out" },
        FailureCase { "cut", Failure(platform::DownloadFailure::Cut, 200, "connection lost"), 4,
            " Failed: connection lost" },
        FailureCase { "server_error", Failure(platform::DownloadFailure::ServerAnswer, 503, "503"),
            4, " Failed: 503" },
        FailureCase { "too_many_requests",
            Failure(platform::DownloadFailure::ServerAnswer, 429, "429"), 4, " Failed: 429" },
        FailureCase { "no_connection",
            Failure(platform::DownloadFailure::NoConnection, 0, "no connection"), 4,
            " Failed: no connection" }),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(WorkerFixture, ACutTransferCountsDownItsRetryAndContinuesItsPartFile)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    int tries = 0;
    transfer
        = [&](const std::string&, const std::string& target, platform::DownloadProgress* progress) {
              if (++tries < 3) {
                  progress->OnData(static_cast<std::uint64_t>(tries), 4);
                  // Appends instead of assigning: "xx" at the third try shows that both earlier
                  // pieces outlived the waits in between.
                  seams.files.files[platform::PartFilePath(target)] += "x";
                  return Failure(platform::DownloadFailure::Cut, 200, "connection lost");
              }
              EXPECT_EQ(seams.files.files[platform::PartFilePath(target)], "xx");
              return Deliver(target, progress, { 4 }, 4);
          };
    std::vector<std::string> countdown;
    // Reads the row at each wait, which is how the countdown is seen: one text for each second
    // waited.
    pause.onWait = [&](int) { countdown.push_back(Status("song")); };
    RunWorker("song");

    EXPECT_EQ(Status("song"), "(gone)") << "fetched, converted and taken off the queue";
    EXPECT_EQ(tries, 3);
    const Lines expected { " Retry 1/3 in 5 s", " Retry 1/3 in 4 s", " Retry 1/3 in 3 s",
        " Retry 1/3 in 2 s", " Retry 1/3 in 1 s", " Retry 2/3 in 15 s", " Retry 2/3 in 14 s" };
    // Two failures cost 5 + 15 waits of a second, then the third try succeeds. This has to be an
    // ASSERT, since the next line reaches seven elements into the list.
    ASSERT_EQ(countdown.size(), 20U);
    EXPECT_EQ(Lines(countdown.begin(), countdown.begin() + 7), expected);
    EXPECT_EQ(countdown.back(), " Retry 2/3 in 1 s");
    {
        const std::lock_guard lock(seams.net.mutex);
        EXPECT_EQ(seams.net.partUses.back(), platform::PartFileUse::Resume);
    }
}

// What ends a worker that waits for its next try, and what becomes of its part file.
struct WaitEndCase {
    const char* what;
    enum class By { Stop, Removal, Closing } by;
    // Left empty for closing, where the row is not compared.
    std::string status;
    bool partKept;
};

void PrintTo(const WaitEndCase& c, std::ostream* os)
{
    *os << c.what;
}

class RetryWaitEndTest : public WorkerFixture, public testing::WithParamInterface<WaitEndCase> { };

TEST_P(RetryWaitEndTest, EndsTheWorkerAtTheNextTick)
{
    const WaitEndCase& c = GetParam();
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    transfer
        = [&](const std::string&, const std::string& target, platform::DownloadProgress* progress) {
              progress->OnData(1, 4);
              seams.files.files[platform::PartFilePath(target)] = "x";
              return Failure(platform::DownloadFailure::Cut, 200, "connection lost");
          };
    pause.onWait = [&](int wait) {
        // Waits are counted from 1, so the event falls in the third of the five seconds before the
        // second try. The worker must hear it right after that wait: three waits in all and still
        // a single transfer.
        if (wait != 3) {
            return;
        }
        switch (c.by) {
        case WaitEndCase::By::Stop:
            queue.StartOrStop(0);
            break;
        case WaitEndCase::By::Removal:
            queue.RemoveEntry(0);
            break;
        case WaitEndCase::By::Closing:
            ui.RefuseHandOvers();
            break;
        }
    };
    RunWorker("song");

    EXPECT_EQ(transfers.size(), 1U) << "no further try";
    EXPECT_EQ(pause.waits.size(), 3U) << "heard at the next look";
    if (c.by != WaitEndCase::By::Closing) {
        EXPECT_EQ(Status("song"), c.status);
    }
    // A stop or a removal gives the download up and deletes the part file; closing the program
    // keeps it, so that a later start can continue from there.
    EXPECT_EQ(seams.files.FileExists(kSongPart), c.partKept);
}

INSTANTIATE_TEST_SUITE_P(Waits, RetryWaitEndTest,
    testing::Values(WaitEndCase { "stop", WaitEndCase::By::Stop, kQ, false },
        WaitEndCase { "removal", WaitEndCase::By::Removal, "(gone)", false },
        WaitEndCase { "closing", WaitEndCase::By::Closing, "", true }),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(WorkerFixture, ATransferCutOffByClosingKeepsItsPartFileForTheNextStart)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    platform::DownloadProgress::Decision heard = platform::DownloadProgress::Decision::Continue;
    transfer
        = [&](const std::string&, const std::string& target, platform::DownloadProgress* progress) {
              progress->OnData(1, 4);
              seams.files.files[platform::PartFilePath(target)] = "half";
              ui.RefuseHandOvers();
              // The transfer hears the same Stop as after a user's stop. The difference lies in
              // what follows: when the hand-over itself was refused, the part file stays.
              heard = progress->OnData(2, 4);
              return platform::DownloadOutcome { platform::DownloadResult::Stopped, 200, {} };
          };
    RunWorker("song");
    EXPECT_EQ(heard, platform::DownloadProgress::Decision::Stop);
    EXPECT_EQ(FilesIn("/prog/MyFiles/"), Lines { ".song.mp4.part" });
    EXPECT_EQ(pause.waits.size(), 0U);
}

// Which converters run, in which order, and which files stay, for each download and marks.
struct ConversionCase {
    const char* what;
    std::string page; // the video site gives .mp4, any other .flv
    bool mp3, avi, mp4;
    Lines converters;
    Lines files;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.what;
}

class ConversionTest : public WorkerFixture, public testing::WithParamInterface<ConversionCase> { };

TEST_P(ConversionTest, RunsTheMarkedConvertersAndKeepsTheRightFiles)
{
    const ConversionCase& c = GetParam();
    Queue({ "0song", "#U" + c.page });
    // The marks are set on the loaded row, after its start was recorded but before the worker
    // runs. That is early enough, because the worker reads them once the transfer is done.
    queue.SetMark(0, downloads::Mark::MP3, c.mp3);
    queue.SetMark(0, downloads::Mark::AVI, c.avi);
    queue.SetMark(0, downloads::Mark::MP4, c.mp4);
    answer = "200\r\nhttp://media.test/1?x=1\r\n";
    RunWorker("song");
    EXPECT_EQ(ConvertersRun(), c.converters);
    EXPECT_EQ(FilesIn("/prog/MyFiles/"), c.files);
    EXPECT_EQ(Status("song"), "(gone)");
    EXPECT_FALSE(queue.Converting);
    // The flag must be free and each child reaped even when several converters ran in a row,
    // otherwise the next conversion would wait or finished processes would pile up.
    EXPECT_EQ(host.reaped.size(), c.converters.size()) << "every converter is reaped";
}

const std::string kSite = "http://www.youtube.com/watch?v=1";
const std::string kOther = "http://v.example/1";
// Found when the program folder has no converter of its own; a later test puts one there and sees
// it preferred.
const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kMencoder = "/usr/bin/mencoder";

// Conversions run in the order MP3, AVI, MP4, whichever are marked. A downloaded .flv stays in
// each of these cases. A downloaded .mp4 stays when MP4 is marked, without a converter being
// started for it, and is deleted otherwise: "mp4_mp3" ends with song.mp3 alone.
INSTANTIATE_TEST_SUITE_P(Marks, ConversionTest,
    testing::Values(ConversionCase { "flv_mp3", kOther, true, false, false, { kFfmpeg },
                        { "song.flv", "song.mp3" } },
        ConversionCase { "mp4_mp3", kSite, true, false, false, { kFfmpeg }, { "song.mp3" } },
        ConversionCase {
            "mp4_mp4_kept_unconverted", kSite, false, false, true, {}, { "song.mp4" } },
        ConversionCase {
            "flv_mp4_made", kOther, false, false, true, { kMencoder }, { "song.flv", "song.mp4" } },
        ConversionCase { "mp4_nothing_left", kSite, false, false, false, {}, {} },
        ConversionCase { "flv_nothing_converted", kOther, false, false, false, {}, { "song.flv" } },
        ConversionCase { "flv_all_three_in_order", kOther, true, true, true,
            { kFfmpeg, kMencoder, kMencoder }, { "song.avi", "song.flv", "song.mp3", "song.mp4" } },
        ConversionCase { "mp4_avi", kSite, false, true, false, { kMencoder }, { "song.avi" } }));

TEST_F(WorkerFixture, TheConverterGetsItsArgumentsWithoutAShell)
{
    // Quotes and the slash in the name become underscores in the file name, while the row keeps
    // the name as typed. The path contains blanks and still has to arrive as one argument, without
    // the quotes of the command line.
    Queue({ "0Sing \"Along\" / 2", "#Uhttp://v.example/1" });
    answer = "200\r\nhttp://media.test/1\r\n";
    RunWorker("Sing \"Along\" / 2");
    ASSERT_EQ(seams.children.started.size(), 1U);
    EXPECT_EQ(seams.children.started[0].arguments,
        (Lines { "-i", "/prog/MyFiles/Sing _Along_ _ 2.flv", "-acodec", "libmp3lame", "-ac", "2",
            "-ar", "44100", "-ab", "192k", "/prog/MyFiles/Sing _Along_ _ 2.mp3" }));
}

TEST_F(WorkerFixture, AConverterInTheProgramFolderIsPreferred)
{
    // Adds to the converters already known to the fake, so both are available and the result shows
    // which is looked for first.
    seams.programFiles.executables.insert("/prog/FFMPEG.exe");
    Queue({ "0song", "#Uhttp://v.example/1" });
    answer = "200\r\nhttp://media.test/1\r\n";
    RunWorker("song");
    EXPECT_EQ(ConvertersRun(), Lines { "/prog/FFMPEG.exe" });
}

TEST_F(WorkerFixture, AConverterThatCannotStartIsReportedAndTheRestGoesOn)
{
    Queue({ "0song", "#Uhttp://v.example/1" });
    queue.SetMark(0, downloads::Mark::MP4, true);
    // Replaces the whole set, leaving the AVI and MP4 converter but none for MP3. The failed MP3
    // step is told in a dialog and again in the row, and the .flv stays for another attempt.
    seams.programFiles.executables = { "/usr/bin/mencoder" };
    answer = "200\r\nhttp://media.test/1\r\n";
    RunWorker("song");
    ASSERT_EQ(seams.dialogs.messages.size(), 1U);
    EXPECT_EQ(seams.dialogs.messages[0], "The converter was not found: FFMPEG.exe");
    EXPECT_EQ(ConvertersRun(), Lines { kMencoder }) << "the MP4 step still runs";
    EXPECT_EQ(Status("song"), " Failed: The converter was not found: FFMPEG.exe");
    EXPECT_EQ(FilesIn("/prog/MyFiles/"), (Lines { "song.flv", "song.mp4" }));
    EXPECT_FALSE(queue.Converting);
}

// A converter that ends otherwise than with 0, or writes nothing, has not made its output: what
// it left goes, the downloaded file stays whatever the marks, and the entry says why and frees
// its place. The other marked conversions still run.
struct FailedConversionCase {
    const char* what;
    std::string page;
    bool mp3, avi, mp4;
    std::string failing; // the output whose converter fails
    // An empty value is an ordinary exit with code 0, so the case using it fails for the missing
    // file alone.
    platform::ChildEnd end;
    bool writesHalf; // it leaves a cut output behind
    std::string status;
    Lines files;
};

void PrintTo(const FailedConversionCase& c, std::ostream* os)
{
    *os << c.what;
}

class FailedConversionTest : public WorkerFixture,
                             public testing::WithParamInterface<FailedConversionCase> { };

TEST_P(FailedConversionTest, KeepsTheVideoDropsTheCutOutputAndSaysWhy)
{
    const FailedConversionCase& c = GetParam();
    Queue({ "0song", "#U" + c.page, "0next", "#Uhttp://v.example/2" });
    queue.SetMark(0, downloads::Mark::MP3, c.mp3);
    queue.SetMark(0, downloads::Mark::AVI, c.avi);
    queue.SetMark(0, downloads::Mark::MP4, c.mp4);
    answer = "200\r\nhttp://media.test/1\r\n";
    seams.children.onStart = [&](const std::string&, const std::vector<std::string>& args,
                                 fakes::FakeChildProcess& process) {
        // In the split arguments of an AVI or MP4 conversion the input is args[0], -o is args[1]
        // and the output args[2]; those lines end with "abr:br=192". The MP3 line ends with its
        // output.
        const std::string output = args.back() == "abr:br=192" ? args[2] : args.back();
        if (output.ends_with(c.failing)) {
            process.end = c.end;
            if (c.writesHalf) {
                seams.files.files[output] = "hal";
            }
        } else {
            seams.files.files[output] = "converted";
        }
    };
    RunWorker("song");
    EXPECT_EQ(Status("song"), c.status);
    EXPECT_EQ(FilesIn("/prog/MyFiles/"), c.files);
    EXPECT_FALSE(queue.Converting);
    ASSERT_EQ(starts.size(), 2U) << "its place went to the next entry";
    EXPECT_EQ(starts[1].name, "next");
    // Unlike a finished entry, a failed one stays in the saved list, so the user can start it
    // again.
    EXPECT_EQ(seams.files.files[kListPath],
        fakes::FileText({ "0song", "#U" + c.page, "0next", "#Uhttp://v.example/2" }))
        << "it stays in the list";
    queue.StartOrStop(0);
    EXPECT_EQ(Status("song"), kC) << "the user starts it again";
}

constexpr platform::ChildEnd kCode1 { platform::ChildEnd::Way::Exited, 1 };

// In the second case the .mp4 stays without an MP4 mark, although a successful MP3 would have
// removed it: the video is kept for a new attempt. In the last, the AVI step fails between two
// others, and the MP3 before it and the MP4 after it are both there at the end.
INSTANTIATE_TEST_SUITE_P(Ends, FailedConversionTest,
    testing::Values(
        FailedConversionCase { "exits_1_after_half", "http://v.example/1", true, false, false,
            ".mp3", kCode1, true, " Failed: conversion ended with code 1", { "song.flv" } },
        FailedConversionCase { "killed_mid_write_mp4_kept", "http://www.youtube.com/watch?v=1",
            true, false, false, ".mp3", { platform::ChildEnd::Way::Signalled, 25 }, true,
            " Failed: conversion ended by signal 25", { "song.mp4" } },
        FailedConversionCase { "exits_0_writing_nothing", "http://v.example/1", true, false, false,
            ".mp3", {}, false, " Failed: conversion wrote no file", { "song.flv" } },
        FailedConversionCase { "the_middle_of_three", "http://v.example/1", true, true, true,
            ".avi", kCode1, true, " Failed: conversion ended with code 1",
            { "song.flv", "song.mp3", "song.mp4" } }),
    [](const auto& p) { return std::string(p.param.what); });

// Every file of an entry goes under one name that MyFiles does not hold yet with any of the
// extensions the entry may write: an older file is neither overwritten nor taken for its own.
struct TakenNameCase {
    const char* what;
    std::string page;
    bool mp3, mp4;
    Lines earlier; // files in MyFiles before the entry runs
    Lines files; // afterwards
};

void PrintTo(const TakenNameCase& c, std::ostream* os)
{
    *os << c.what;
}

class TakenNameTest : public WorkerFixture, public testing::WithParamInterface<TakenNameCase> { };

TEST_P(TakenNameTest, PutsEveryOutputUnderAFreeName)
{
    const TakenNameCase& c = GetParam();
    for (const std::string& name : c.earlier) {
        // The content serves as a marker: it is compared again after the run, which shows an
        // overwritten file even where the list of names would look right.
        seams.files.files["/prog/MyFiles/" + name] = "earlier";
    }
    Queue({ "0song", "#U" + c.page });
    queue.SetMark(0, downloads::Mark::MP3, c.mp3);
    queue.SetMark(0, downloads::Mark::MP4, c.mp4);
    answer = "200\r\nhttp://media.test/1\r\n";
    RunWorker("song");
    EXPECT_EQ(Status("song"), "(gone)");
    EXPECT_EQ(FilesIn("/prog/MyFiles/"), c.files);
    for (const std::string& name : c.earlier) {
        EXPECT_EQ(seams.files.files["/prog/MyFiles/" + name], "earlier") << name;
    }
    // A claim still held by the finished worker would make this fail. The claim made here is a
    // temporary and is given back at once.
    EXPECT_TRUE(stems.TryClaim("song (2)").has_value()) << "the free name is let go";
}

const std::string kSiteSong = "http://www.youtube.com/watch?v=1";
const std::string kOtherSong = "http://v.example/1";

// One file with any of the extensions blocks a name: song.avi moves the outputs to "song (2)" even
// when AVI is not marked. With song.flv and song (2).mp3 present the next free name is "song (3)".
// In the last case .txt is not such an extension, and "Song" and "song (2)" are other names, so
// plain "song" is used.
INSTANTIATE_TEST_SUITE_P(Names, TakenNameTest,
    testing::Values(TakenNameCase { "an_mp3_of_another_video", kOtherSong, true, false,
                        { "song.mp3" }, { "song (2).flv", "song (2).mp3", "song.mp3" } },
        TakenNameCase { "the_same_video_again", kOtherSong, true, false, { "song.flv", "song.mp3" },
            { "song (2).flv", "song (2).mp3", "song.flv", "song.mp3" } },
        TakenNameCase { "a_kept_mp4", kSiteSong, true, true, { "song.mp4" },
            { "song (2).mp3", "song (2).mp4", "song.mp4" } },
        TakenNameCase { "an_avi_it_will_not_write", kSiteSong, true, false, { "song.avi" },
            { "song (2).mp3", "song.avi" } },
        TakenNameCase { "the_second_name_taken_too", kOtherSong, true, false,
            { "song.flv", "song (2).mp3" },
            { "song (2).mp3", "song (3).flv", "song (3).mp3", "song.flv" } },
        TakenNameCase { "a_name_of_another_stem_only", kOtherSong, true, false,
            { "song.txt", "Song.mp3", "song (2).mp3" },
            { "Song.mp3", "song (2).mp3", "song.flv", "song.mp3", "song.txt" } }),
    [](const auto& p) { return std::string(p.param.what); });

// Two names of one stem, one after the other, and a free name another worker holds.
TEST_F(WorkerFixture, ANameHeldByAnotherWorkerIsPassedOver)
{
    // "a/b" and "a_b" both lead to the file name a_b, and the limit of 2 starts both entries. The
    // first writes a_b; the second finds a_b on disk and "a_b (2)" claimed, so it takes "a_b (3)".
    Queue({ "0a/b", "#Uhttp://v.example/1", "0a_b", "#Uhttp://v.example/2" }, 2);
    answer = "200\r\nhttp://media.test/1\r\n";
    RunWorker("a/b");
    // The claim has to be kept in a variable for the whole second run, since it is given back when
    // the object goes away.
    const auto held = stems.TryClaim("a_b (2)");
    ASSERT_TRUE(held);
    RunWorker("a_b");
    EXPECT_EQ(
        FilesIn("/prog/MyFiles/"), (Lines { "a_b (3).flv", "a_b (3).mp3", "a_b.flv", "a_b.mp3" }));
}

// Cancelling a conversion: at the next look, with this worker's converter ended and reaped
// before the entry's files go, and the flag freed for others.
TEST_F(WorkerFixture, ACancelledConversionEndsItsConverterAtTheNextLook)
{
    Queue(kSongAndNext);
    // This older file makes the run write under "song (2)", so deleting the files of plain "song"
    // on cancelling would be noticed.
    seams.files.files["/prog/MyFiles/song.mp3"] = "from an earlier download";
    queue.SetMark(0, downloads::Mark::AVI, true);
    answer = "200\r\nhttp://media.test/1\r\n";
    // The converter keeps running until it is killed, so the worker has to look at it again and
    // again with a pause between the looks.
    seams.children.endAtOnce = false;
    pause.onWait = [this](int wait) {
        if (wait == 2) {
            queue.StartOrStop(0);
        }
    };
    bool reapedBeforeDeleting = false;
    seams.children.onStart = [&](const std::string&, const std::vector<std::string>&,
                                 fakes::FakeChildProcess& process) {
        process.onPoll = [&](int) { reapedBeforeDeleting = !process.reaped; };
    };
    RunWorker("song");

    ASSERT_EQ(seams.children.started.size(), 1U) << "no further conversion";
    const auto& converter = *seams.children.started[0].process;
    EXPECT_TRUE(converter.killed);
    EXPECT_TRUE(converter.reaped);
    // Look, wait, look, wait with the stop in it, look: three looks and two waits of 50 ms before
    // the converter is ended.
    EXPECT_EQ(converter.polls, 3) << "ended at the look after the stop, not later";
    EXPECT_EQ(
        pause.waits, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(50))));
    EXPECT_TRUE(reapedBeforeDeleting);
    EXPECT_EQ(FilesIn("/prog/MyFiles/"), Lines { "song.mp3" })
        << "the run's files went under a name of their own, and only they are deleted";
    EXPECT_EQ(seams.files.files["/prog/MyFiles/song.mp3"], "from an earlier download");
    EXPECT_FALSE(queue.Converting);
    EXPECT_EQ(Status("song"), kQ);
    EXPECT_EQ(starts.size(), 1U) << "no scheduling pass";
    Lines removes;
    for (const std::string& call : seams.files.calls) {
        // The log also holds calls outside MyFiles, so it is filtered before the comparison.
        if (call.starts_with("remove /prog/MyFiles/")) {
            removes.push_back(call.substr(std::string("remove /prog/MyFiles/").size()));
        }
    }
    // Each extension the run could have written is removed, whether or not the file exists; here
    // the .mp4 downloaded from the video site is the one known to be there.
    EXPECT_EQ(removes, (Lines { "song (2).flv", "song (2).avi", "song (2).mp4", "song (2).mp3" }));
}

TEST_F(WorkerFixture, AnEntryStoppedWhileWaitingForAnotherConversionLeavesTheFlagAlone)
{
    Queue(kSongAndNext);
    // The flag is set by hand, so the worker finds it taken after its download and has to wait.
    queue.Converting = true; // another worker converts
    answer = "200\r\nhttp://media.test/1\r\n";
    pause.onWait = [this](int wait) {
        if (wait == 3) {
            queue.RemoveEntry(0);
        }
    };
    RunWorker("song");
    EXPECT_TRUE(seams.children.started.empty());
    // A worker that gives up before getting the flag must not clear it, or a third worker could
    // begin converting beside the one that holds it. Its own download is deleted all the same.
    EXPECT_TRUE(queue.Converting) << "the flag is the other conversion's";
    EXPECT_TRUE(FilesIn("/prog/MyFiles/").empty());
    EXPECT_EQ(pause.waits.size(), 3U);
}

TEST_F(WorkerFixture, AWorkerWaitsForTheConversionFlagThenTakesIt)
{
    Queue(kSongAndNext);
    queue.Converting = true;
    answer = "200\r\nhttp://media.test/1\r\n";
    pause.onWait = [this](int wait) {
        if (wait == 2) {
            // Stands for the other worker finishing. The flag must end up false again, this time
            // cleared by the worker that took it.
            queue.Converting = false;
        }
    };
    RunWorker("song");
    EXPECT_EQ(ConvertersRun(), Lines { kFfmpeg });
    EXPECT_EQ(Status("song"), "(gone)");
    EXPECT_FALSE(queue.Converting);
}

// Stopped and started again before the old worker noticed: the old worker counts its entry as
// gone, and the new one waits until the old one has let go of the files.
TEST_F(WorkerFixture, AnEntryStartedAgainNeverHasTwoWorkersOnItsFiles)
{
    Queue(kSongAndNext);
    answer = "200\r\nhttp://media.test/1\r\n";
    bool oldHeard = false;
    transfer
        = [&](const std::string&, const std::string& target, platform::DownloadProgress* progress) {
              // The current transfer is already counted, so the old run sees 1 here and the new
              // run 2, which then delivers the file normally.
              if (transfers.size() > 1) {
                  return Deliver(target, progress, { 4 }, 4);
              }
              progress->OnData(1, 4);
              queue.StartOrStop(0); // stop
              queue.StartOrStop(0); // and start again: a second run while this one transfers
              EXPECT_EQ(starts.size(), 2U);
              EXPECT_EQ(Status("song"), kC);
              EXPECT_FALSE(stems.TryClaim("song").has_value()) << "the old worker holds the stem";
              // The row reads " Connecting..." again, which looks like an active entry. What tells
              // the old worker to stop is that the row now belongs to a newer run.
              oldHeard = progress->OnData(2, 4) == platform::DownloadProgress::Decision::Stop;
              EXPECT_EQ(Status("song"), kC) << "the old worker leaves the new run's row alone";
              return platform::DownloadOutcome { platform::DownloadResult::Stopped, 200, {} };
          };
    RunWorker("song"); // the old run, to its end
    EXPECT_TRUE(oldHeard);
    EXPECT_EQ(Status("song"), kC);
    // The new run waits for this name. If the old worker kept its claim past its end, the second
    // RunWorker below would not get to its transfer.
    EXPECT_TRUE(stems.TryClaim("song").has_value()) << "the old worker let go";

    RunWorker("song"); // the new run
    EXPECT_EQ(Status("song"), "(gone)");
    EXPECT_EQ(ConvertersRun(), Lines { kFfmpeg });
}

TEST_F(WorkerFixture, AWorkerWaitsForTheStemAndGivesUpWhenItsEntryGoes)
{
    Queue({ "0a/b", "#Uhttp://v.example/1", "0a_b", "#Uhttp://v.example/2" }, 2);
    ASSERT_EQ(starts.size(), 2U);
    answer = "200\r\nhttp://media.test/1\r\n";
    {
        // The base name behaves differently from a numbered one: a worker waits for "a_b" while
        // another holds it, but passes over a claimed "a_b (2)". The hook refers to this local
        // variable, so it has to be replaced before another worker waits once the block has ended.
        auto held = stems.TryClaim("a_b"); // the other entry of the same stem is at work
        ASSERT_TRUE(held);
        pause.onWait = [&](int wait) {
            if (wait == 3) {
                held.reset();
            }
        };
        RunWorker("a/b");
        EXPECT_EQ(pause.waits.size(), 3U);
        EXPECT_EQ(Status("a/b"), "(gone)") << "it went on once the stem was free";
    }
    auto held = stems.TryClaim("a_b");
    pause.waits.clear();
    pause.onWait = [&](int wait) {
        if (wait == 2) {
            // The row is looked up when the wait happens, because "a/b" has left the list by then
            // and the rows have moved up.
            queue.RemoveEntry(queue.FindRow("a_b"));
        }
    };
    const std::size_t requests = seams.net.requests.size();
    RunWorker("a_b");
    // No request at all was added, not even the resolver's: the worker claims its name before it
    // asks for anything, so an entry removed during that wait costs no traffic.
    EXPECT_EQ(seams.net.requests.size(), requests) << "gone before it could begin";
}

} // namespace

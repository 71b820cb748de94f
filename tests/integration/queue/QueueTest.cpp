// The download queue worked off by the program object over the real parts: zintaro-server's
// resolver on the build's service address, libcurl, Debian's ffmpeg and mencoder, real child
// processes. The windows live on a UI thread of the standard library's; the test reaches them
// through its hand-over, as the workers do.
#include "RealProgram.h"
#include "download/FaultServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::set<std::string>;

// Generous: these only keep a broken run from hanging, they time nothing.
constexpr auto kGuard = 180s;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Small clips made once for the whole suite: what the video sites would send.
struct Clips {
    fs::path folder = fs::temp_directory_path() / ("zintaro-clips-" + std::to_string(getpid()));
    bool made = false;
    Clips()
    {
        fs::create_directories(folder);
        const std::vector<std::string> common { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=duration=2:size=128x96:rate=10", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=2", "-shortest" };
        auto flv = common;
        flv.insert(flv.end(),
            { "-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100",
                (folder / "clip.flv").string() });
        auto mp4 = common;
        mp4.insert(mp4.end(), { "-c:v", "mpeg4", "-c:a", "aac", (folder / "clip.mp4").string() });
        made = integration::RunToEnd(flv) == 0 && integration::RunToEnd(mp4) == 0;
    }
    ~Clips() { fs::remove_all(folder); }
};

// The video files: the clips, and a slow file sent in small pieces, as long as the test wants.
class MediaServer {
public:
    explicit MediaServer(const fs::path& clips)
    {
        server_.set_mount_point("/media", clips.string());
        server_.Get(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::size_t size = std::stoul(req.matches[1]);
            res.set_content_provider(size, "video/x-flv",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (stopping_) {
                        return false;
                    }
                    std::this_thread::sleep_for(50ms);
                    const std::string piece(std::min<std::size_t>(length, 4096), 'v');
                    (void)offset;
                    return sink.write(piece.data(), piece.size());
                });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~MediaServer()
    {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::atomic<bool> stopping_ = false;
    int port_ = 0;
    std::thread thread_;
};

bool PortIsFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// zintaro-server answering the resolver on the build's service address from a mapping file.
class ResolverService {
public:
    ResolverService(const std::string& listen, const fs::path& map)
    {
        std::vector<std::string> args { ZINTARO_SERVER_PROGRAM, "--listen", listen,
            "--resolver-map", map.string() };
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        const int port = std::stoi(listen.substr(listen.rfind(':') + 1));
        ready_ = WaitFor([port] { return !PortIsFree(port); });
    }
    ~ResolverService()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

Names FilesIn(const fs::path& folder)
{
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool ProcessGone(pid_t pid)
{
    if (::kill(pid, 0) != 0) {
        return true;
    }
    // Ended, and waiting for a parent that is not ours to collect it.
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The live processes whose parent is this test process, but for those named in `ours`. The
// suite is the subreaper of everything it starts (SetUpTestSuite), so a grandchild left behind
// by a converter comes back here instead of going to init. Ended ones are reaped and not
// counted: only call this once no worker waits for a child of its own any more.
std::vector<pid_t> ChildrenLeft(const std::set<pid_t>& ours)
{
    std::vector<pid_t> left;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = ReadText(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        const pid_t pid = std::stoi(name);
        if (parent != getpid() || ours.count(pid) != 0) {
            continue;
        }
        if (state == 'Z') {
            ::waitpid(pid, nullptr, WNOHANG);
        } else {
            left.push_back(pid);
        }
    }
    return left;
}

class QueueTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        clips_ = new Clips;
    }
    static void TearDownTestSuite() { delete clips_; }

    void SetUp() override
    {
        ASSERT_TRUE(clips_->made) << "ffmpeg could not make the test clips";
        const std::string listen = std::string(ZINTARO_SERVICE_LISTEN);
        // Another run may hold the port for a while (a developer's service or test): wait.
        const int port = std::stoi(listen.substr(listen.rfind(':') + 1));
        ASSERT_TRUE(WaitFor([port] { return PortIsFree(port); }))
            << "the build's service address " << listen << " stays taken";
        folder_ = integration::TestFolder(
            "queue", testing::UnitTest::GetInstance()->current_test_info()->name());
        myFiles_ = folder_ / "MyFiles";
        media_ = std::make_unique<MediaServer>(clips_->folder);
        WriteText(folder_ / "map.tsv",
            "http://v.example/a\t" + media_->Url("/media/clip.flv") + "\n"
                + "http://www.youtube.com/watch?v=b\t" + media_->Url("/media/clip.mp4?id=b") + "\n"
                + "http://v.example/c\t" + media_->Url("/media/clip.flv") + "\n"
                + "http://v.example/slow1\t" + media_->Url("/slow/4000000") + "\n"
                + "http://v.example/slow2\t" + media_->Url("/slow/4000000") + "\n");
        resolver_ = std::make_unique<ResolverService>(listen, folder_ / "map.tsv");
        ASSERT_TRUE(resolver_->Ready()) << "zintaro-server did not start";
        program_ = std::make_unique<integration::RealProgram>(folder_);
        ASSERT_TRUE(program_->windows);
    }
    void TearDown() override
    {
        program_.reset();
        resolver_.reset();
        media_.reset();
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }

    // A program of its own in place of the fixture's: its outside programs found by lookup, and
    // a transfer that hears nothing for a short while given up.
    void UseProgram(platform::ProgramFiles* lookup)
    {
        program_.reset();
        program_ = std::make_unique<integration::RealProgram>(
            folder_, nullptr, lookup, std::chrono::seconds(2));
        ASSERT_TRUE(program_->windows);
    }
    void MapPage(const std::string& page, const std::string& file)
    {
        std::ofstream(folder_ / "map.tsv", std::ios::binary | std::ios::app)
            << page << "\t" << file << "\n";
    }
    // Waits for the entry to come to `end` ("(gone)": taken off the queue) with no worker left.
    bool EndsIn(const std::string& name, const std::string& end)
    {
        return WaitFor([&] { return Status(name) == end && RunningWorkers() == 0; });
    }
    // No process of the program's is left (a killed one may take a moment to die).
    testing::AssertionResult NoOrphans()
    {
        std::vector<pid_t> left;
        if (WaitFor([&] {
                left = ChildrenLeft({ resolver_ ? resolver_->Pid() : -1 });
                return left.empty();
            })) {
            return testing::AssertionSuccess();
        }
        testing::AssertionResult result = testing::AssertionFailure() << "left behind:";
        for (const pid_t pid : left) {
            result << " " << pid << " " << ReadText("/proc/" + std::to_string(pid) + "/cmdline");
        }
        return result;
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        (void)program_->OnUi([&] { messages = program_->fakes.dialogs.messages; });
        return messages;
    }
    std::string QueueFile() { return ReadText(folder_ / "GetFileList.tdl"); }
    bool NoAnswerFileLeft()
    {
        for (const std::string& name : FilesIn(folder_)) {
            if (name.ends_with(".tdi")) {
                return false;
            }
        }
        return true;
    }

    // An MP3 converter that writes its output at once: an entry read back from the list is
    // marked for MP3, and the test's data is no video.
    void QuickConverter()
    {
        WriteText(folder_ / "FFMPEG.exe",
            "#!/bin/sh\nfor a; do out=$a; done\nprintf converted > \"$out\"\n");
        fs::permissions(folder_ / "FFMPEG.exe", fs::perms::owner_all);
    }

    void OnUi(const std::function<void()>& fn) { ASSERT_TRUE(program_->OnUi(fn)); }
    downloads::Queue& Queue() { return *program_->windows->Queue; }
    // Adds an entry with its marks ("MP3", "AVI", "MP4" in any combination), as the player does.
    void Add(const std::string& name, const std::string& page, const Names& marks)
    {
        OnUi([&] {
            downloads::Queue& q = Queue();
            q.AddEntry(name, "#U" + page);
            const int row = q.FindRow(name);
            q.SetMark(row, downloads::Mark::MP3, marks.count("MP3") != 0);
            q.SetMark(row, downloads::Mark::AVI, marks.count("AVI") != 0);
            q.SetMark(row, downloads::Mark::MP4, marks.count("MP4") != 0);
            q.SaveDownloadList();
        });
    }
    std::string Status(const std::string& name)
    {
        std::string status = "(gone)";
        (void)program_->OnUi([&] {
            const int row = Queue().FindRow(name);
            if (row >= 0) {
                status = Queue().Status(row);
            }
        });
        return status;
    }
    int Rows()
    {
        int rows = -1;
        // The window's columns follow the queue; -2 when they do not.
        (void)program_->OnUi([&] {
            rows = Queue().Count() == program_->windows->Form6->Namelist.Count() ? Queue().Count()
                                                                                 : -2;
        });
        return rows;
    }
    int RunningWorkers()
    {
        int running = -1;
        (void)program_->OnUi([&] { running = program_->windows->RunningWorkers(); });
        return running;
    }

    static Clips* clips_;
    fs::path folder_;
    fs::path myFiles_;
    std::unique_ptr<MediaServer> media_;
    std::unique_ptr<ResolverService> resolver_;
    std::unique_ptr<integration::RealProgram> program_;
};

Clips* QueueTest::clips_ = nullptr;

TEST_F(QueueTest, ThreeEntriesAreFetchedConvertedAndTakenOffTheQueue)
{
    Add("Alpha", "http://v.example/a", { "MP3" });
    Add("Beta", "http://www.youtube.com/watch?v=b", { "MP3", "MP4" });
    Add("Gamma: c", "http://v.example/c", { "AVI", "MP4" });
    OnUi([this] {
        Queue().ParallelLimit = 2;
        Queue().StartParallelDownloads();
    });
    ASSERT_TRUE(WaitFor([this] { return Rows() == 0; }))
        << Status("Alpha") << Status("Beta") << Status("Gamma: c");
    ASSERT_TRUE(WaitFor([this] { return RunningWorkers() == 0; }));

    EXPECT_EQ(FilesIn(myFiles_),
        (Names { "Alpha.flv", "Alpha.mp3", "Beta.mp3", "Beta.mp4", "Gamma_ c.avi", "Gamma_ c.flv",
            "Gamma_ c.mp4" }));
    for (const std::string& name : FilesIn(myFiles_)) {
        EXPECT_GT(fs::file_size(myFiles_ / name), 1000U) << name;
    }
    EXPECT_EQ(ReadText(myFiles_ / "Beta.mp4"), ReadText(clips_->folder / "clip.mp4"))
        << "a marked .mp4 is kept as it came";
    EXPECT_EQ(ReadText(folder_ / "GetFileList.tdl"), "");
    for (const std::string& name : FilesIn(folder_)) {
        EXPECT_FALSE(name.ends_with(".tdi")) << name;
    }
    OnUi([this] { EXPECT_EQ(program_->fakes.dialogs.messages, std::vector<std::string> {}); });
}

TEST_F(QueueTest, AStopDuringASlowTransferDeletesThePartialFileAndLeavesTheEntryQueued)
{
    Add("Slow", "http://v.example/slow1", { "MP3" });
    OnUi([this] { Queue().StartParallelDownloads(); });
    ASSERT_TRUE(WaitFor([this] { return Status("Slow").starts_with(" Download: "); }));
    ASSERT_FALSE(FilesIn(myFiles_).empty()) << "the transfer writes its part file";

    OnUi([this] { Queue().StartOrStop(Queue().FindRow("Slow")); });
    ASSERT_TRUE(WaitFor([this] { return RunningWorkers() == 0; }));
    EXPECT_EQ(Status("Slow"), " In Queue...");
    EXPECT_EQ(FilesIn(myFiles_), Names {});
    EXPECT_EQ(ReadText(folder_ / "GetFileList.tdl"), "0Slow\r\n#Uhttp://v.example/slow1\r\n");
}

TEST_F(QueueTest, ClosingDuringTwoTransfersAndAConversionEndsThemAllAndKeepsTheQueue)
{
    // A converter that takes its time and starts a program of its own, as converters do.
    const fs::path pids = folder_ / "converter.pids";
    WriteText(folder_ / "FFMPEG.exe",
        "#!/bin/sh\necho $$ > '" + pids.string() + "'\nsleep 600 &\necho $! >> '" + pids.string()
            + "'\nwait\n");
    fs::permissions(folder_ / "FFMPEG.exe", fs::perms::owner_all);
    Add("Conv", "http://v.example/a", { "MP3" });
    Add("Slow 1", "http://v.example/slow1", {});
    Add("Slow 2", "http://v.example/slow2", {});
    OnUi([this] {
        Queue().ParallelLimit = 3;
        Queue().StartParallelDownloads();
    });
    std::vector<pid_t> converter;
    ASSERT_TRUE(WaitFor([&] {
        std::istringstream lines(ReadText(pids));
        converter.clear();
        for (pid_t pid = 0; lines >> pid;) {
            converter.push_back(pid);
        }
        return converter.size() == 2 && Status("Slow 1").starts_with(" Download: ")
            && Status("Slow 2").starts_with(" Download: ");
    }));
    EXPECT_EQ(Status("Conv"), " Converting...");

    OnUi([this] { program_->windows->Shutdown(); });

    for (const pid_t pid : converter) {
        EXPECT_TRUE(ProcessGone(pid)) << "converter process " << pid << " is left";
    }
    EXPECT_EQ(FilesIn(myFiles_), (Names { ".Slow 1.flv.part", ".Slow 2.flv.part" }))
        << "no half-converted file; the transfers' part files for the next start";
    EXPECT_EQ(ReadText(folder_ / "GetFileList.tdl"),
        "0Conv\r\n#Uhttp://v.example/a\r\n0Slow 1\r\n#Uhttp://v.example/slow1\r\n"
        "0Slow 2\r\n#Uhttp://v.example/slow2\r\n");
}

constexpr char kGone[] = "(gone)";
constexpr char kFaultPage[] = "http://v.example/fault";
constexpr char kFaultEntry[] = "0Faulty\r\n#Uhttp://v.example/fault\r\n";

// The user's own file of the name, and the same video queued again: nothing is overwritten,
// and the converter never meets a file it would refuse to overwrite.
TEST_F(QueueTest, AVideoWhoseNameIsTakenGoesUnderAFreeName)
{
    WriteText(myFiles_ / "Alpha.mp3", "the user's own");
    for (const char* run : { "first", "again" }) {
        Add("Alpha", "http://v.example/a", { "MP3" });
        OnUi([this] { Queue().StartParallelDownloads(); });
        ASSERT_TRUE(EndsIn("Alpha", kGone)) << run << ": " << Status("Alpha");
    }
    EXPECT_EQ(FilesIn(myFiles_),
        (Names {
            "Alpha (2).flv", "Alpha (2).mp3", "Alpha (3).flv", "Alpha (3).mp3", "Alpha.mp3" }));
    EXPECT_EQ(ReadText(myFiles_ / "Alpha.mp3"), "the user's own");
    for (const char* name : { "Alpha (2).mp3", "Alpha (3).mp3" }) {
        EXPECT_GT(fs::file_size(myFiles_ / name), 1000U) << name;
    }
    EXPECT_EQ(Messages(), std::vector<std::string> {});
}

// Two names of one stem at work together: the second waits for the first, then takes a name of
// its own.
TEST_F(QueueTest, TwoNamesOfOneStemAtOnceKeepBothVideos)
{
    Add("Gamma: c", "http://v.example/c", { "MP3" });
    Add("Gamma_ c", "http://v.example/a", { "MP3" });
    OnUi([this] {
        Queue().ParallelLimit = 2;
        Queue().StartParallelDownloads();
    });
    ASSERT_TRUE(WaitFor([this] { return Rows() == 0 && RunningWorkers() == 0; }))
        << Status("Gamma: c") << Status("Gamma_ c");
    EXPECT_EQ(FilesIn(myFiles_),
        (Names { "Gamma_ c (2).flv", "Gamma_ c (2).mp3", "Gamma_ c.flv", "Gamma_ c.mp3" }));
    EXPECT_EQ(Messages(), std::vector<std::string> {});
}

// A transfer that meets a fault: where the entry ends, and what MyFiles holds afterwards. The
// file's address is on the fault server ("fault:"), the media server ("media:") or a port
// nobody listens on ("refused:").
struct TransferFault {
    const char* name;
    std::string file;
    std::string end; // the entry's last status, or kGone
    std::string kept; // the whole .flv afterwards; empty: none
    bool part = false; // the part file stays with what arrived, for the user's next start
};

void PrintTo(const TransferFault& c, std::ostream* os)
{
    *os << c.name;
}

class TransferFaultTest : public QueueTest, public testing::WithParamInterface<TransferFault> { };

TEST_P(TransferFaultTest, EndsInItsStateWithNoErrorTextInAFile)
{
    const TransferFault& c = GetParam();
    testserver::FaultServer faults;
    testserver::RefusingPort refusing;
    ASSERT_TRUE(faults.Listening() && refusing.Bound());
    const std::string rest = c.file.substr(c.file.find(':') + 1);
    MapPage(kFaultPage,
        c.file.starts_with("fault:") ? faults.Url(rest)
            : c.file.starts_with("media:")
            ? media_->Url(rest)
            : "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/file/10");
    UseProgram(nullptr);
    Add("Faulty", kFaultPage, {});
    OnUi([this] { Queue().StartParallelDownloads(); });

    ASSERT_TRUE(EndsIn("Faulty", c.end)) << Status("Faulty");
    EXPECT_EQ(FilesIn(myFiles_),
        !c.kept.empty() ? Names { "Faulty.flv" }
            : c.part    ? Names { ".Faulty.flv.part" }
                        : Names {});
    if (!c.kept.empty()) {
        EXPECT_TRUE(ReadText(myFiles_ / "Faulty.flv") == c.kept) << "only the data sent";
    }
    if (c.part) {
        const std::string part = ReadText(myFiles_ / ".Faulty.flv.part");
        EXPECT_FALSE(part.empty());
        EXPECT_TRUE(part == testserver::Pattern(0, part.size())) << "only the data sent";
    }
    EXPECT_TRUE(NoAnswerFileLeft());
    EXPECT_EQ(QueueFile(), c.end == kGone ? "" : kFaultEntry);
    EXPECT_EQ(Messages(), std::vector<std::string> {});
    EXPECT_TRUE(NoOrphans());
}

INSTANTIATE_TEST_SUITE_P(Queue, TransferFaultTest,
    testing::Values(TransferFault { "ServerDown", "refused:", " Failed: no connection", "" },
        TransferFault { "NotFound", "fault:/status/404", " Failed: 404", "" },
        TransferFault { "ServerError", "fault:/status/500", " Failed: 500", "" },
        TransferFault {
            "CutInTheMiddle", "fault:/cut/400000", " Failed: connection lost", "", true },
        TransferFault {
            "ChunkedCut", "fault:/chunked-cut/400000", " Failed: connection lost", "", true },
        TransferFault { "Stalled", "fault:/stall/400000", " Failed: timed out", "", true },
        TransferFault {
            "NoLength", "fault:/chunked/300000", kGone, testserver::Pattern(0, 300000) },
        TransferFault { "SlowDrip", "media:/slow/120000", kGone, std::string(120000, 'v') }),
    [](const auto& p) { return std::string(p.param.name); });

// A transfer cut off at 40 %: it tries again by itself and continues where it was, or starts
// over where the server sends the whole file. Either way the file arrives whole.
struct CutOnce {
    const char* name;
    std::string path;
    bool ranges; // the server honours Range
};

void PrintTo(const CutOnce& c, std::ostream* os)
{
    *os << c.name;
}

class CutOnceTest : public QueueTest, public testing::WithParamInterface<CutOnce> { };

TEST_P(CutOnceTest, TriesAgainAndEndsWithTheWholeFile)
{
    const CutOnce& c = GetParam();
    constexpr std::size_t kSize = 3'000'000;
    testserver::FaultServer faults;
    ASSERT_TRUE(faults.Listening());
    MapPage(kFaultPage, faults.Url(c.path + std::to_string(kSize)));
    UseProgram(nullptr);
    Add("Faulty", kFaultPage, {});
    OnUi([this] { Queue().StartParallelDownloads(); });

    ASSERT_TRUE(EndsIn("Faulty", kGone)) << Status("Faulty");
    EXPECT_TRUE(ReadText(myFiles_ / "Faulty.flv") == testserver::Pattern(0, kSize));
    const std::vector<std::string> asked = faults.RangesAsked();
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0], "");
    EXPECT_EQ(asked[1], "bytes=" + std::to_string(kSize * 2 / 5) + "-")
        << "the second try asks for what the part file lacks";
    if (c.ranges) {
        EXPECT_EQ(faults.BytesSent(), kSize) << "fetched once";
    } else {
        EXPECT_EQ(faults.BytesSent(), kSize + kSize * 2 / 5);
    }
    for (const std::string& name : FilesIn(myFiles_)) {
        EXPECT_FALSE(name.ends_with(".part")) << name;
    }
    EXPECT_EQ(QueueFile(), "");
    EXPECT_EQ(Messages(), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P(Queue, CutOnceTest,
    testing::Values(CutOnce { "ServesTheRest", "/cut-once/", true },
        CutOnce { "IgnoresRange", "/cut-once-whole/", false }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(QueueTest, AProgramEndedDuringATransferContinuesItsPartFileAtTheNextStart)
{
    constexpr std::size_t kSize = 2'000'000;
    constexpr std::size_t kSent = kSize * 2 / 5;
    testserver::FaultServer faults;
    ASSERT_TRUE(faults.Listening());
    MapPage(kFaultPage, faults.Url("/hold/" + std::to_string(kSize)));
    Add("Faulty", kFaultPage, {});
    OnUi([this] { Queue().StartParallelDownloads(); });
    const fs::path part = myFiles_ / ".Faulty.flv.part";
    ASSERT_TRUE(WaitFor([&] {
        std::error_code ec;
        return fs::file_size(part, ec) == kSent;
    })) << Status("Faulty");

    program_.reset();
    EXPECT_EQ(fs::file_size(part), kSent) << "the part file stays for the next start";
    EXPECT_EQ(QueueFile(), kFaultEntry);

    QuickConverter();
    program_ = std::make_unique<integration::RealProgram>(folder_);
    ASSERT_TRUE(program_->windows);
    ASSERT_TRUE(EndsIn("Faulty", kGone)) << Status("Faulty");
    EXPECT_TRUE(ReadText(myFiles_ / "Faulty.flv") == testserver::Pattern(0, kSize));
    EXPECT_EQ(faults.RangesAsked(),
        (std::vector<std::string> { "", "bytes=" + std::to_string(kSent) + "-" }));
    EXPECT_EQ(faults.BytesSent(), kSize) << "fetched once, not again from the start";
    EXPECT_EQ(FilesIn(myFiles_), (Names { "Faulty.flv", "Faulty.mp3" }));
}

// What a kill leaves: the list, an entry's part file, and part files nobody will continue (a
// removed entry's in MyFiles, an update's and a resolver answer's in the program folder).
TEST_F(QueueTest, PartFilesLeftByAKillAreContinuedOrRemovedAtTheNextStart)
{
    constexpr std::size_t kSize = 2'000'000;
    constexpr std::size_t kHeld = 700'000;
    testserver::FaultServer faults;
    ASSERT_TRUE(faults.Listening());
    MapPage(kFaultPage, faults.Url("/ranges/" + std::to_string(kSize)));
    program_.reset();
    WriteText(folder_ / "GetFileList.tdl", kFaultEntry);
    WriteText(myFiles_ / ".Faulty.flv.part", testserver::Pattern(0, kHeld));
    WriteText(myFiles_ / ".Removed.flv.part", "x");
    WriteText(folder_ / ".Zintaro.ex_.part", "x");
    WriteText(folder_ / ".Faulty.tdi.k2j4h1.part", "x");
    QuickConverter();

    program_ = std::make_unique<integration::RealProgram>(folder_);
    ASSERT_TRUE(program_->windows);
    ASSERT_TRUE(EndsIn("Faulty", kGone)) << Status("Faulty");
    EXPECT_TRUE(ReadText(myFiles_ / "Faulty.flv") == testserver::Pattern(0, kSize));
    EXPECT_EQ(faults.RangesAsked(), std::vector<std::string> { "bytes=700000-" });
    EXPECT_EQ(faults.BytesSent(), kSize - kHeld) << "only what the part file lacked";
    for (const fs::path& folder : { folder_, myFiles_ }) {
        for (const std::string& name : FilesIn(folder)) {
            EXPECT_FALSE(name.ends_with(".part")) << name;
        }
    }
}

// The resolver service down, silent, or not knowing the page (the service's PATH is the test's:
// no yt-dlp unless this machine has one, which cannot reach the page either).
struct ResolverFault {
    const char* name;
    enum class Service { Down, Silent, Running } service;
    std::string end;
};

void PrintTo(const ResolverFault& c, std::ostream* os)
{
    *os << c.name;
}

class ResolverFaultTest : public QueueTest, public testing::WithParamInterface<ResolverFault> { };

TEST_P(ResolverFaultTest, EndsInItsStateWithNoAnswerFileLeft)
{
    const ResolverFault& c = GetParam();
    std::unique_ptr<testserver::LoopbackPort> stand;
    if (c.service != ResolverFault::Service::Running) {
        resolver_.reset();
        const std::string listen = ZINTARO_SERVICE_LISTEN;
        const int port = std::stoi(listen.substr(listen.rfind(':') + 1));
        stand = std::make_unique<testserver::LoopbackPort>(c.service == ResolverFault::Service::Down
                ? testserver::LoopbackPort::Kind::Refusing
                : testserver::LoopbackPort::Kind::Silent,
            port);
        ASSERT_TRUE(stand->Bound()) << "the service address " << listen << " was taken";
    }
    UseProgram(nullptr);
    Add("Faulty", kFaultPage, {}); // a page the running resolver does not know
    OnUi([this] { Queue().StartParallelDownloads(); });

    ASSERT_TRUE(EndsIn("Faulty", c.end)) << Status("Faulty");
    EXPECT_EQ(FilesIn(myFiles_), Names {});
    EXPECT_TRUE(NoAnswerFileLeft());
    EXPECT_EQ(QueueFile(), c.end == kGone ? "" : kFaultEntry);
    EXPECT_EQ(Messages(), std::vector<std::string> {});
    EXPECT_TRUE(NoOrphans());
}

INSTANTIATE_TEST_SUITE_P(Queue, ResolverFaultTest,
    testing::Values(ResolverFault { "Down", ResolverFault::Service::Down, " Unreachable" },
        ResolverFault { "NeverAnswers", ResolverFault::Service::Silent, " Unreachable" },
        // Without yt-dlp an address that is not mapped may be had later: the entry waits.
        ResolverFault { "DoesNotKnowThePage", ResolverFault::Service::Running, " Unreachable" }),
    [](const auto& p) { return std::string(p.param.name); });

// A system without the converters: only what the program folder holds is found.
class NoSearchPath : public platform::LinuxProgramFiles {
public:
    std::vector<std::string> SearchFolders() const override { return {}; }
};

// The MP3 converter misbehaving. One that never ends by itself is ended by the user's stop or
// removal; PIDS in a script stands for the file it writes its own and its child's ids to.
struct ConverterFault {
    const char* name;
    std::string script; // FFMPEG.exe in the program folder; empty: none anywhere
    enum class Hand { None, Stop, Remove } hand;
    std::string end;
    Names kept;
    bool message; // the user is told that the converter could not start
};

void PrintTo(const ConverterFault& c, std::ostream* os)
{
    *os << c.name;
}

class ConverterFaultTest : public QueueTest, public testing::WithParamInterface<ConverterFault> { };

TEST_P(ConverterFaultTest, EndsInItsStateWithNoProcessLeft)
{
    const ConverterFault& c = GetParam();
    const fs::path pids = folder_ / "converter.pids";
    NoSearchPath noSearchPath;
    if (!c.script.empty()) {
        std::string script = c.script;
        for (auto at = script.find("PIDS"); at != std::string::npos; at = script.find("PIDS")) {
            script.replace(at, 4, "'" + pids.string() + "'");
        }
        WriteText(folder_ / "FFMPEG.exe", script);
        fs::permissions(folder_ / "FFMPEG.exe", fs::perms::owner_all);
    }
    UseProgram(c.script.empty() ? &noSearchPath : nullptr);
    Add("Faulty", "http://v.example/a", { "MP3" });
    OnUi([this] { Queue().StartParallelDownloads(); });

    std::vector<pid_t> converter;
    if (c.hand != ConverterFault::Hand::None) {
        ASSERT_TRUE(WaitFor([&] {
            std::istringstream lines(ReadText(pids));
            converter.clear();
            for (pid_t pid = 0; lines >> pid;) {
                converter.push_back(pid);
            }
            return converter.size() == 2;
        }));
        EXPECT_EQ(Status("Faulty"), " Converting...");
        OnUi([&] {
            const int row = Queue().FindRow("Faulty");
            c.hand == ConverterFault::Hand::Stop ? Queue().StartOrStop(row)
                                                 : Queue().RemoveEntry(row);
        });
    }

    ASSERT_TRUE(EndsIn("Faulty", c.end)) << Status("Faulty");
    // A killed process may take a moment to die.
    for (const pid_t pid : converter) {
        EXPECT_TRUE(WaitFor([pid] { return ProcessGone(pid); }))
            << "converter process " << pid << " is left";
    }
    EXPECT_TRUE(NoOrphans());
    EXPECT_EQ(FilesIn(myFiles_), c.kept);
    EXPECT_EQ(QueueFile(), c.end == kGone ? "" : "0Faulty\r\n#Uhttp://v.example/a\r\n");
    EXPECT_EQ(Messages().size(), c.message ? 1U : 0U);
    bool converting = true;
    OnUi([&] { converting = Queue().Converting; });
    EXPECT_FALSE(converting) << "the next conversion may run";
}

// Each waits for its child, so a kill of the script alone would leave the child behind.
constexpr char kNeverEnds[] = "#!/bin/sh\necho $$ > PIDS\nsleep 600 &\necho $! >> PIDS\nwait\n";
constexpr char kDeaf[] = "#!/bin/sh\ntrap '' TERM INT HUP\nsleep 600 &\necho $$ > PIDS\n"
                         "echo $! >> PIDS\nwhile :; do wait; done\n";

// A converter that did not finish leaves no output and the entry failed with its reason; the
// video stays. A Windows program or a text in place of the converter is passed over for the
// system's.
INSTANTIATE_TEST_SUITE_P(Queue, ConverterFaultTest,
    testing::Values(
        ConverterFault { "Missing", "", ConverterFault::Hand::None,
            " Failed: The converter was not found: FFMPEG.exe", { "Faulty.flv" }, true },
        ConverterFault { "NotAProgram", "this is no program\n", ConverterFault::Hand::None, kGone,
            { "Faulty.flv", "Faulty.mp3" }, false },
        ConverterFault { "WindowsProgram", std::string("MZ\x90\0\3\0\0\0\4\0", 10),
            ConverterFault::Hand::None, kGone, { "Faulty.flv", "Faulty.mp3" }, false },
        ConverterFault { "CrashesHalfway",
            "#!/bin/sh\nulimit -c 0\nfor a; do out=$a; done\nprintf half > \"$out\"\nkill -SEGV "
            "$$\n",
            ConverterFault::Hand::None, " Failed: conversion ended by signal 11", { "Faulty.flv" },
            false },
        ConverterFault { "WritesHalfAndExits1",
            "#!/bin/sh\nfor a; do out=$a; done\nprintf half > \"$out\"\nexit 1\n",
            ConverterFault::Hand::None, " Failed: conversion ended with code 1", { "Faulty.flv" },
            false },
        // The real converter on a disk that fills up: the write past the limit ends it.
        ConverterFault { "RealConverterOnAFullDisk",
            "#!/bin/sh\nulimit -f 16\nexec ffmpeg \"$@\"\n", ConverterFault::Hand::None,
            " Failed: conversion ended by signal " + std::to_string(SIGXFSZ), { "Faulty.flv" },
            false },
        ConverterFault { "WritesNothing", "#!/bin/sh\nexit 0\n", ConverterFault::Hand::None,
            " Failed: conversion wrote no file", { "Faulty.flv" }, false },
        ConverterFault { "NeverEndsAndIsStopped", kNeverEnds, ConverterFault::Hand::Stop,
            " In Queue...", {}, false },
        ConverterFault {
            "NeverEndsAndIsRemoved", kNeverEnds, ConverterFault::Hand::Remove, kGone, {}, false },
        ConverterFault { "IgnoresSigtermAndIsStopped", kDeaf, ConverterFault::Hand::Stop,
            " In Queue...", {}, false }),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

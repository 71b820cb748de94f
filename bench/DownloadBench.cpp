// Five parallel downloads of 256 MiB files from zintaro-server, against `curl --parallel`
// fetching the same five in the same run, measured two ways:
//   - the download queue: a queue of five entries started as the program starts it, each
//     worker asking the resolver for its file address, then fetching it with its progress
//     handed to the UI thread, until the queue is empty and the workers are joined;
//   - the download seam alone, on five threads.
// Budget: each reaches at least 0.9 of curl's throughput.
//
//   zintaro_bench_download [PATH-TO-ZINTARO-SERVER]
#include "BenchTiming.h"

#include "base/LanguageLines.h"
#include "base/WebServiceAddresses.h"
#include "downloads/DownloadContext.h"
#include "downloads/Process.h"
#include "fakes/StdUiThread.h"
#include "fakes/ThreadFakes.h"
#include "platform/Dialogs.h"
#include "platform/KeyState.h"
#include "platform/linux/CurlDownload.h"
#include "platform/linux/LinuxChildProcesses.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxProgramFiles.h"
#include "platform/linux/LinuxShell.h"
#include "ui/TextMetrics.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <spawn.h>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every side works with this many at once: the seam's threads, the queue's ParallelLimit and
// curl's --parallel-max. The printed labels spell out "five", so they have to change along with
// it.
constexpr int kDownloads = 5;
// Must stay a multiple of the 1 MiB block that WriteUpdateFile writes. Otherwise the file comes
// out longer than this and AllComplete rejects every download.
constexpr std::uintmax_t kFileBytes = std::uintmax_t { 256 } << 20;
// An odd number gives Median a true middle value. Being equal to the number of contestants, it
// also lets each of them go first exactly once.
constexpr int kRounds = 3;
constexpr double kBudget = 0.9;

// Starts a program with an argument vector, its output into files; 0 when it cannot start.
pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err)
{
    // These pointers lead into the strings of args, which outlive the spawn call. The const_cast
    // only satisfies the signature, since posix_spawnp does not write to the arguments.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child as its descriptors 1 and 2, so the benchmark's own output
    // is untouched. O_TRUNC drops what an earlier round left there.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // A name without a slash, such as "curl", is looked up in PATH, while a path is used as it is.
    // The error number is the return value, not errno, hence strerror(failed) below.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(failed));
        return 0;
    }
    return pid;
}

// Gives the exit code of the child, or -1 when a signal ended it. A wait interrupted by a signal
// is taken up again.
int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty when the file cannot be opened or holds nothing yet, so a caller can poll a log that is
// still to be written.
std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return in ? line : std::string();
}

// The server runs for the whole measurement and is ended, by its id, on the way out.
class ServerProcess {
public:
    ServerProcess(const std::string& program, const fs::path& updateDir,
        const fs::path& resolverMap, const fs::path& dir)
    {
        const std::string log = (dir / "server.log").string();
        pid_ = Start({ program, "--listen", "127.0.0.1:0", "--update-dir", updateDir.string(),
                         "--resolver-map", resolverMap.string() },
            log, (dir / "server.err").string());
        // At most 1000 looks, 10 ms apart, so about ten seconds. The loop is skipped when the
        // program could not be spawned.
        for (int i = 0; pid_ != 0 && i < 1000; ++i) {
            const std::string line = FirstLine(log);
            const std::string prefix = "listening on 127.0.0.1:";
            if (line.starts_with(prefix)) {
                port_ = std::stoi(line.substr(prefix.size()));
                return;
            }
            // A server that ended early is reaped here. Its id must then be forgotten, because the
            // system may give it to another process, which the destructor would signal.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fprintf(
            stderr, "zintaro-server did not start (see %s)\n", (dir / "server.err").c_str());
    }
    ~ServerProcess()
    {
        // The id is still set after a timeout too, so a server that runs but never reported its
        // port is ended as well. Waiting for it means that it is gone before main deletes the
        // folder.
        if (pid_ != 0) {
            ::kill(pid_, SIGTERM);
            Wait(pid_);
        }
    }
    // A copy would signal and wait for the same process a second time.
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

// Makes one block of pseudo-random bytes and writes it 256 times, changing only its first eight
// bytes to the offset reached: 0, 1048576, 2097152 and so on.
void WriteUpdateFile(const fs::path& path)
{
    std::string block(1 << 20, '\0');
    // The fixed seed gives the same file in every run of the benchmark.
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        const auto value = random();
        std::memcpy(block.data() + i, &value, 8);
    }
    std::ofstream out(path, std::ios::binary);
    for (std::uintmax_t written = 0; written < kFileBytes; written += block.size()) {
        std::memcpy(block.data(), &written, sizeof written); // no two blocks alike
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Counts reports the way a worker would look at them.
class CountingProgress : public platform::DownloadProgress {
public:
    Decision OnData(std::uint64_t, std::uint64_t) override
    {
        ++reports;
        return Decision::Continue;
    }
    void OnEndOfData() override { ended = true; }

    int reports = 0;
    bool ended = false;
};

// Compares sizes only, not contents. A missing file fails as well, because ec is then set.
bool AllComplete(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::error_code ec;
        if (fs::file_size(path, ec) != kFileBytes || ec) {
            std::fprintf(stderr, "%s is incomplete\n", path.c_str());
            return false;
        }
    }
    return true;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Seconds for the five downloads through the seam, or a negative value on failure.
double ThroughTheSeam(
    const std::vector<std::string>& addresses, const std::vector<std::string>& targets)
{
    platform::CurlDownload download;
    // Both vectors have their full size before a thread starts, so each thread writes only to its
    // own element and no lock is needed. The joins make the results readable here.
    std::vector<platform::DownloadOutcome> outcomes(kDownloads);
    std::vector<CountingProgress> progress(kDownloads);
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDownloads; ++i) {
        // The index is captured by value because the loop changes it while the thread runs.
        // Everything else may be captured by reference, since the joins come before the end of the
        // function.
        threads.emplace_back(
            [&, i] { outcomes[i] = download.Download(addresses[i], targets[i], &progress[i]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Taken before the checks, so that they do not count. Starting and joining the threads does.
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    for (int i = 0; i < kDownloads; ++i) {
        if (outcomes[i].result != platform::DownloadResult::Completed || !progress[i].ended) {
            std::fprintf(stderr, "seam download %d: %s\n", i, outcomes[i].error.c_str());
            return -1;
        }
    }
    return AllComplete(targets) ? seconds : -1;
}

// The download list and the resolver map both take their addresses from here. They must agree to
// the letter, or the resolver finds no file for the entry.
std::string PageAddress(int i)
{
    return "http://videos.test/watch/" + std::to_string(i);
}

// The program's parts for the queue, made once; each round brings a fresh window and folder.
struct QueueParts {
    fakes::StdUiThread ui;
    platform::LinuxFiles files;
    platform::CurlDownload net;
    platform::LinuxChildProcesses children;
    platform::LinuxProgramFiles programFiles;
    fakes::FakeDialogs dialogs; // whatever the queue would have shown the user; UI thread only
    fakes::FixedTextMetrics metrics;
    platform::LinuxShell shell;
    fakes::FakeKeyState keys; // no key down
    app::LanguageLines language; // none loaded: the shipped English texts
    app::SleepPause pause;
    downloads::StemClaims stems;
};

// Seconds from the queue's start until it is empty and its workers are joined, or a negative
// value on failure. The targets are the files the queue writes into MyFiles.
double ThroughTheQueue(QueueParts& parts, const std::string& serverBase, const fs::path& programDir,
    const std::vector<std::string>& targets)
{
    fs::create_directories(programDir / "MyFiles");
    {
        std::ofstream list(programDir / downloads::kDownloadListName, std::ios::binary);
        for (int i = 0; i < kDownloads; ++i) {
            list << "0Video " << i << "\r\n#U" << PageAddress(i) << "\r\n";
        }
    }
    const std::string programFolder = programDir.string() + "/";
    downloads::Queue queue(
        downloads::QueueServices { parts.files, parts.dialogs, parts.language }, programFolder);
    downloads::TForm6 form(downloads::DownloadsWindowServices { parts.metrics, parts.dialogs,
                               parts.shell, parts.keys, parts.language },
        queue);
    fakes::ThreadHost host;
    downloads::DownloadContext context { parts.ui, queue, parts.files, parts.net, parts.children,
        parts.programFiles, parts.dialogs, host, parts.pause, parts.stems, programFolder,
        serverBase, app::web::kVideoSiteBase };

    // From here on the queue and its window are the UI thread's.
    bool handedOver = parts.ui.Invoke([&] {
        // Limit and resolver are set in a step of their own, before the clock starts and before
        // FormCreate sets the queue going.
        queue.ParallelLimit = kDownloads;
        queue.StartResolver = [&context](const std::string& name, const std::string& addressLine,
                                  downloads::Queue::Run run) {
            // The context is captured by reference, so it has to live until the workers are joined
            // below.
            downloads::StartEntryWorker(context, name, addressLine, run);
        };
    });
    const auto start = std::chrono::steady_clock::now();
    // Once a step could not be handed to the UI thread, the short circuit skips the later ones and
    // the round counts as failed.
    handedOver = handedOver && parts.ui.Invoke([&] {
        form.FormCreate();
        // No conversion: the marks are read only once a transfer has ended, after this step.
        for (const downloads::Mark mark : downloads::kMarks) {
            queue.MarkAll(mark, false);
        }
    });
    // The rows are looked at only after the workers have been joined, so what is still listed then
    // is what did not get through.
    host.WaitUntilIdle();
    host.JoinAll();
    std::vector<std::string> left;
    handedOver = handedOver && parts.ui.Invoke([&] {
        for (int row = 0; row < form.Namelist.Count(); ++row) {
            left.push_back(form.Namelist.Item(row) + ":" + form.Statuslist.Item(row));
        }
    });
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);

    bool ok = handedOver;
    for (const std::string& entry : left) {
        std::fprintf(stderr, "left in the queue: %s\n", entry.c_str());
        ok = false;
    }
    (void)parts.ui.Invoke([&] {
        // Any message the queue would have shown fails the round, even if all five files arrived.
        for (const std::string& message : parts.dialogs.messages) {
            std::fprintf(stderr, "message: %s\n", message.c_str());
            ok = false;
        }
        // The dialogs are shared by all rounds, so a message kept here would fail the next one
        // too.
        parts.dialogs.messages.clear();
    });
    return ok && AllComplete(targets) ? seconds : -1;
}

// The time includes starting the curl process. With --fail an HTTP error gives a non-zero exit
// code instead of a saved error page, and --show-error still writes errors to curl.err despite
// --silent.
double ThroughCurl(const std::vector<std::string>& addresses,
    const std::vector<std::string>& targets, const fs::path& dir)
{
    std::vector<std::string> args { "curl", "--parallel", "--parallel-max",
        std::to_string(kDownloads), "--silent", "--show-error", "--fail" };
    for (int i = 0; i < kDownloads; ++i) {
        // curl pairs each -o with an address in order, so the target goes right beside its own
        // address.
        args.insert(args.end(), { "-o", targets[i], addresses[i] });
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(args, "/dev/null", (dir / "curl.err").string());
    // The test for 0 must come first: waitpid with 0 waits for any child in the process group, and
    // the server is one.
    if (pid == 0 || Wait(pid) != 0) {
        std::fprintf(stderr, "curl failed (see %s)\n", (dir / "curl.err").c_str());
        return -1;
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    return AllComplete(targets) ? seconds : -1;
}

// Run after each round, so that AllComplete cannot take files of an earlier round for new ones. A
// file that is not there is no error.
void Remove(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        fs::remove(path);
    }
}

// Takes a copy, so the caller's order stays as it is. The list must not be empty; of three values
// it returns the one at index 1.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The last name is the number of contestants. It sizes the vectors indexed by the others, so it
// must stay last.
enum Contestant { kQueue, kSeam, kCurl, kContestants };

// Returns 0 when both rates are within budget, 1 when one falls short, and 2 when something could
// not be measured.
int Measure(const std::string& serverProgram, const fs::path& dir)
{
    const fs::path updateDir = dir / "update";
    const fs::path programDir = dir / "program";
    fs::create_directories(updateDir);
    fs::create_directories(dir / "seam");
    fs::create_directories(dir / "curl");
    // Five names for one file's data: five addresses, one page cache.
    WriteUpdateFile(updateDir / "Zintaro0.bin");
    for (int i = 1; i < kDownloads; ++i) {
        fs::create_hard_link(
            updateDir / "Zintaro0.bin", updateDir / ("Zintaro" + std::to_string(i) + ".bin"));
    }
    const fs::path resolverMap = dir / "resolver-map.txt";
    // The server is given this path at its start, but the addresses in the map need its port. The
    // map is therefore written again below, which relies on the server reading it after that.
    std::ofstream(resolverMap) << "# filled in once the server's port is known\n";

    ServerProcess server(serverProgram, updateDir, resolverMap, dir);
    if (server.Port() == 0) {
        return 2;
    }
    const std::string serverBase = "http://127.0.0.1:" + std::to_string(server.Port());
    std::vector<std::string> addresses;
    std::vector<std::vector<std::string>> targets(kContestants);
    {
        std::ofstream map(resolverMap, std::ios::trunc);
        for (int i = 0; i < kDownloads; ++i) {
            const std::string index = std::to_string(i);
            addresses.push_back(serverBase + "/download/autoupdate/Zintaro" + index + ".bin");
            map << PageAddress(i) << '\t' << addresses.back() << '\n';
            // The name follows from the title in the download list: "Video 2" is expected as
            // "Video 2.flv".
            targets[kQueue].push_back(
                (programDir / "MyFiles" / ("Video " + index + ".flv")).string());
            targets[kSeam].push_back((dir / "seam" / ("Zintaro." + index)).string());
            targets[kCurl].push_back((dir / "curl" / ("Zintaro." + index)).string());
        }
    }

    QueueParts parts;
    auto run = [&](Contestant who) {
        switch (who) {
        case kQueue:
            return ThroughTheQueue(parts, serverBase, programDir, targets[kQueue]);
        case kSeam:
            return ThroughTheSeam(addresses, targets[kSeam]);
        case kCurl:
        case kContestants:
            break;
        }
        return ThroughCurl(addresses, targets[kCurl], dir);
    };

    // One untimed round of each brings the file into the page cache and warms every side.
    for (int who = 0; who < kContestants; ++who) {
        if (run(static_cast<Contestant>(who)) < 0) {
            return 2;
        }
        Remove(targets[who]);
    }

    std::vector<std::vector<double>> seconds(kContestants);
    for (int round = 0; round < kRounds; ++round) {
        // Taking turns at going first evens out whatever the machine does in the meantime.
        for (int turn = 0; turn < kContestants; ++turn) {
            // Round 0 runs queue, seam, curl; round 1 seam, curl, queue; round 2 curl, queue,
            // seam.
            const auto who = static_cast<Contestant>((round + turn) % kContestants);
            const double taken = run(who);
            if (taken < 0) {
                return 2;
            }
            seconds[who].push_back(taken);
            Remove(targets[who]);
        }
    }

    // 5 x 256 = 1280 MiB for each contestant, so a median of 2 seconds makes 640 MiB/s.
    const double mib = static_cast<double>(kDownloads * kFileBytes) / (1 << 20);
    const double queueRate = mib / Median(seconds[kQueue]);
    const double seamRate = mib / Median(seconds[kSeam]);
    const double curlRate = mib / Median(seconds[kCurl]);
    std::printf(
        "%d x %ju MiB in parallel, median of %d rounds\n", kDownloads, kFileBytes >> 20, kRounds);
    std::printf("%-40s %10.1f MiB/s\n%-40s %10.1f MiB/s\n%-40s %10.1f MiB/s\n",
        "download queue, five workers", queueRate, "download seam, five threads", seamRate,
        "curl --parallel --parallel-max 5", curlRate);
    char bound[32];
    std::snprintf(bound, sizeof bound, ">=%g", kBudget);
    // Only the queue goes into the table. The seam appears in the printed lines and in the exit
    // code.
    bench::Row("five parallel downloads through the workers", queueRate, curlRate, "MiB/s", bound);
    int result = 0;
    for (const auto& [what, rate] : { std::pair { "queue", queueRate }, { "seam", seamRate } }) {
        const double ratio = rate / curlRate;
        std::printf("%-5s ratio %.2f (budget: at least %.2f) %s\n", what, ratio, kBudget,
            ratio >= kBudget ? "ok" : "UNDER BUDGET");
        // Once a ratio has fallen short the result stays 1, whatever the next one is. A ratio of
        // exactly 0.9 passes.
        result = ratio >= kBudget ? result : 1;
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [PATH-TO-ZINTARO-SERVER]\n", argv[0]);
        return 2;
    }
    // Without an argument, the path set at build time is used.
    const std::string serverProgram = argc == 2 ? argv[1] : ZINTARO_SERVER_PROGRAM;
    std::string tmpl = (fs::temp_directory_path() / "zintaro-bench-download-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and tmpl
    // holds the real folder name afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    // The server is a local of Measure and has ended by the time this returns, so nothing of it
    // still writes into the folder when it is removed.
    const int result = Measure(serverProgram, tmpl);
    fs::remove_all(tmpl);
    return result;
}

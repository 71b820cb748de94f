// Five parallel downloads of a 256 MiB update file from zintaro-server through the download
// seam (five threads), against `curl --parallel` fetching the same five in the same run.
// Budget: the seam reaches at least 0.9 of curl's throughput.
//
//   zintaro_bench_download [PATH-TO-ZINTARO-SERVER]
#include "platform/linux/CurlDownload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDownloads = 5;
constexpr std::uintmax_t kFileBytes = std::uintmax_t { 256 } << 20;
constexpr int kRounds = 3;
constexpr double kBudget = 0.9;

// Starts a program with an argument vector, its output into files; 0 when it cannot start.
pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(failed));
        return 0;
    }
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
    ServerProcess(const std::string& program, const fs::path& updateDir, const fs::path& dir)
    {
        const std::string log = (dir / "server.log").string();
        pid_ = Start({ program, "--listen", "127.0.0.1:0", "--update-dir", updateDir.string() },
            log, (dir / "server.err").string());
        for (int i = 0; pid_ != 0 && i < 1000; ++i) {
            const std::string line = FirstLine(log);
            const std::string prefix = "listening on 127.0.0.1:";
            if (line.starts_with(prefix)) {
                port_ = std::stoi(line.substr(prefix.size()));
                return;
            }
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
        if (pid_ != 0) {
            ::kill(pid_, SIGTERM);
            Wait(pid_);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

void WriteUpdateFile(const fs::path& path)
{
    std::string block(1 << 20, '\0');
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
double ThroughTheSeam(const std::string& address, const std::vector<std::string>& targets)
{
    platform::CurlDownload download;
    std::vector<platform::DownloadOutcome> outcomes(kDownloads);
    std::vector<CountingProgress> progress(kDownloads);
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDownloads; ++i) {
        threads.emplace_back(
            [&, i] { outcomes[i] = download.Download(address, targets[i], &progress[i]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    for (int i = 0; i < kDownloads; ++i) {
        if (outcomes[i].result != platform::DownloadResult::Completed || !progress[i].ended) {
            std::fprintf(stderr, "seam download %d: %s\n", i, outcomes[i].error.c_str());
            return -1;
        }
    }
    return AllComplete(targets) ? seconds : -1;
}

double ThroughCurl(
    const std::string& address, const std::vector<std::string>& targets, const fs::path& dir)
{
    std::vector<std::string> args { "curl", "--parallel", "--parallel-max",
        std::to_string(kDownloads), "--silent", "--show-error", "--fail" };
    for (const std::string& target : targets) {
        args.insert(args.end(), { "-o", target, address });
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Start(args, "/dev/null", (dir / "curl.err").string());
    if (pid == 0 || Wait(pid) != 0) {
        std::fprintf(stderr, "curl failed (see %s)\n", (dir / "curl.err").c_str());
        return -1;
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    return AllComplete(targets) ? seconds : -1;
}

void Remove(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        fs::remove(path);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Measure(const std::string& serverProgram, const fs::path& dir)
{
    const fs::path updateDir = dir / "update";
    fs::create_directories(updateDir);
    fs::create_directories(dir / "seam");
    fs::create_directories(dir / "curl");
    WriteUpdateFile(updateDir / "Zintaro.bin");

    ServerProcess server(serverProgram, updateDir, dir);
    if (server.Port() == 0) {
        return 2;
    }
    const std::string address
        = "http://127.0.0.1:" + std::to_string(server.Port()) + "/download/autoupdate/Zintaro.bin";
    std::vector<std::string> seamTargets, curlTargets;
    for (int i = 0; i < kDownloads; ++i) {
        seamTargets.push_back((dir / "seam" / ("Zintaro." + std::to_string(i))).string());
        curlTargets.push_back((dir / "curl" / ("Zintaro." + std::to_string(i))).string());
    }

    // One untimed round of each brings the file into the page cache and warms both sides.
    if (ThroughTheSeam(address, seamTargets) < 0 || ThroughCurl(address, curlTargets, dir) < 0) {
        return 2;
    }
    Remove(seamTargets);
    Remove(curlTargets);

    std::vector<double> seam, curl;
    for (int round = 0; round < kRounds; ++round) {
        // Alternating who goes first evens out whatever the machine does in the meantime.
        for (int turn = 0; turn < 2; ++turn) {
            const bool seamTurn = (round + turn) % 2 == 0;
            const double seconds = seamTurn ? ThroughTheSeam(address, seamTargets)
                                            : ThroughCurl(address, curlTargets, dir);
            if (seconds < 0) {
                return 2;
            }
            (seamTurn ? seam : curl).push_back(seconds);
            Remove(seamTurn ? seamTargets : curlTargets);
        }
    }

    const double mib = static_cast<double>(kDownloads * kFileBytes) / (1 << 20);
    const double seamRate = mib / Median(seam);
    const double curlRate = mib / Median(curl);
    const double ratio = seamRate / curlRate;
    std::printf(
        "%d x %ju MiB in parallel, median of %d rounds\n", kDownloads, kFileBytes >> 20, kRounds);
    std::printf("%-40s %10.1f MiB/s\n%-40s %10.1f MiB/s\n", "download seam, five threads", seamRate,
        "curl --parallel --parallel-max 5", curlRate);
    std::printf("ratio %.2f (budget: at least %.2f) %s\n", ratio, kBudget,
        ratio >= kBudget ? "ok" : "UNDER BUDGET");
    return ratio >= kBudget ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [PATH-TO-ZINTARO-SERVER]\n", argv[0]);
        return 2;
    }
    const std::string serverProgram = argc == 2 ? argv[1] : ZINTARO_SERVER_PROGRAM;
    std::string tmpl = (fs::temp_directory_path() / "zintaro-bench-download-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const int result = Measure(serverProgram, tmpl);
    fs::remove_all(tmpl);
    return result;
}

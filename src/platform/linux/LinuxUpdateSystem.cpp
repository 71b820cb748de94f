#include "platform/linux/LinuxUpdateSystem.h"

#include "platform/linux/ChildEnvironment.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The updater gives up early: it holds the main window while it waits.
constexpr std::chrono::seconds kStallTime { 30 };
constexpr std::chrono::seconds kConnectTimeout { 10 };

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The executable's file name of a process: the target of /proc/PID/exe, else the kernel's
// short name.
std::string ExecutableName(pid_t pid, const std::string& stat)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    if (length > 0) {
        std::string path(buffer.data(), static_cast<std::size_t>(length));
        // A replaced executable reads as "PATH (deleted)".
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.ends_with(kDeleted)) {
            path.resize(path.size() - kDeleted.size());
        }
        const auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return {};
    }
    return stat.substr(open + 1, close - open - 1);
}

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool PidfdKill(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

} // namespace

LinuxUpdateSystem::LinuxUpdateSystem()
    : net_(kStallTime, kConnectTimeout)
{
}

LinuxUpdateSystem::LinuxUpdateSystem(const sodium::PublicKey& publicKey)
    : net_(kStallTime, kConnectTimeout)
    , signature_(publicKey)
{
}

namespace {

// Asked while data arrives and while the line is quiet, so a stop is heard within a report's
// interval even from a server that never answers.
class StopWatch final : public DownloadProgress {
public:
    explicit StopWatch(const std::atomic<bool>& stopping)
        : stopping_(stopping)
    {
    }
    Decision OnData(std::uint64_t, std::uint64_t) override { return Look(); }
    Decision OnQuiet() override { return Look(); }
    void OnEndOfData() override { }

private:
    Decision Look() const { return stopping_ ? Decision::Stop : Decision::Continue; }
    const std::atomic<bool>& stopping_;
};

} // namespace

bool LinuxUpdateSystem::Download(const std::string& address, const std::string& targetPath)
{
    if (stopping_) {
        return false;
    }
    StopWatch watch(stopping_);
    return net_.Download(address, targetPath, &watch).result == DownloadResult::Completed;
}

void LinuxUpdateSystem::StopTransfers()
{
    stopping_ = true;
}

std::optional<std::uint64_t> LinuxUpdateSystem::FileSize(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool LinuxUpdateSystem::Verify(const std::string& path, const std::string& name)
{
    return signature_.Verify(path, name);
}

std::optional<std::int64_t> LinuxUpdateSystem::VerifyList(const std::string& listPath)
{
    return signature_.VerifyList(listPath);
}

Result LinuxUpdateSystem::Replace(const std::string& partPath, const std::string& targetPath)
{
    struct stat old { };
    if (::stat(targetPath.c_str(), &old) == 0 && S_ISREG(old.st_mode)
        && ::chmod(partPath.c_str(), old.st_mode & 07777) != 0) {
        return Result::Failure(std::strerror(errno));
    }
    if (::rename(partPath.c_str(), targetPath.c_str()) != 0) {
        return Result::Failure(std::strerror(errno));
    }
    return {};
}

Result LinuxUpdateSystem::StartSwapScript(const std::string& scriptPath, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
        return Result::Failure(std::strerror(error));
    }
    if (int error = posix_spawnattr_init(&attributes); error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return Result::Failure(std::strerror(error));
    }
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    int error = 0;
    // A session of its own, so that the end of this program (and of its terminal) leaves it
    // running; default signal handling and none blocked, whatever this program had set.
    error = error ? error
                  : posix_spawnattr_setflags(&attributes,
                      POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    error = error ? error : posix_spawnattr_setsigmask(&attributes, &noSignals);
    error = error ? error : posix_spawnattr_setsigdefault(&attributes, &allSignals);
    error = error ? error : posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    error = error ? error : posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    error = error ? error : posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of this program's stays open in the script, above all not the single-instance
    // lock it waits for.
    error = error ? error : posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    error = error ? error : posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    if (error == 0) {
        std::string shell = "/bin/sh";
        std::string script = scriptPath;
        char* argv[] = { shell.data(), script.data(), nullptr };
        ChildEnvironment environment;
        error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environment.Get());
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? Result::Success() : Result::Failure(std::strerror(error));
}

pid_t LinuxUpdateSystem::ParentOf(pid_t pid)
{
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = -1;
    rest >> state >> parent;
    return rest ? static_cast<pid_t>(parent) : -1;
}

bool LinuxUpdateSystem::KillFirstChild(const std::string& name)
{
    const std::string wanted = Lower(name);
    const std::string wantedStem
        = wanted.ends_with(".exe") ? wanted.substr(0, wanted.size() - 4) : wanted;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    bool ended = false;
    while (!ended) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            break;
        }
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number <= 0) {
            continue;
        }
        const auto pid = static_cast<pid_t>(number);
        const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
        // A child that has ended and waits to be collected runs no more.
        const auto close = stat.rfind(')');
        const bool zombie
            = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
        if (zombie || ParentOf(pid) != self) {
            continue;
        }
        const std::string executable = Lower(ExecutableName(pid, stat));
        if (executable != wanted && executable != wantedStem) {
            continue;
        }
        // The pidfd holds on to this very process; asked again through it, the parent is
        // still this program, so the number was not handed to another process meanwhile.
        const int pidfd = PidfdOpen(pid);
        if (pidfd < 0) {
            continue;
        }
        if (ParentOf(pid) == self) {
            ended = PidfdKill(pidfd);
        }
        ::close(pidfd);
    }
    ::closedir(proc);
    return ended;
}

} // namespace platform

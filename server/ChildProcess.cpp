/*
 * Starts another program without a shell, collects its standard output up to a cap, and ends its
 * whole process group before returning. RunCaptured spawns the child, reads the pipe until its
 * end, the deadline or the cap, waits for the exit, kills the group, and only then reaps the child
 * for its status. One deadline covers both the reading and the waiting. FindProgram does the PATH
 * search, which RunCaptured leaves to its caller.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on each way out of the scope; -1 means none, so closing twice
// does no harm.
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Time left as poll's timeout. A deadline passed 5 ms ago gives 0, not -5, because poll takes a
// negative timeout as a wait without end.
int PollMs(Clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// Waits for the child to end without reaping it, so that its process group id stays
// ours until the group has been killed.
bool WaitForExit(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        // Zeroed on each turn: with WNOHANG, waitid also returns 0 while the child still runs, and
        // only si_pid tells the two cases apart.
        siginfo_t info {};
        const int result
            = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == pid) {
            return true;
        }
        if (result < 0 && errno != EINTR) {
            return true; // nothing left to wait for
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

bool IsExecutableFile(const std::filesystem::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

CapturedRun RunCaptured(const std::filesystem::path& program,
    const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
    std::size_t outputCapBytes)
{
    CapturedRun run;
    const auto deadline = Clock::now() + timeout;

    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of programs started by other threads; the dup2 action below
    // gives the child its copy without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.startError = std::strerror(errno);
        return run;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    std::vector<std::string> argvStrings;
    argvStrings.reserve(arguments.size() + 1);
    argvStrings.push_back(program.filename().string());
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStrings) {
        // These pointers reach into argvStrings, which must not grow or change from here until the
        // spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    // Client sockets, the listening socket and open update files stay with us.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The server blocks SIGINT/SIGTERM for its signal thread and ignores SIGPIPE; the child
    // starts with the ordinary dispositions.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD }) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child the leader of a new group whose id is its pid, which is what lets
    // the kill of -pid below reach its descendants.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
        static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));

    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int spawnError
        = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's copy must go before the read loop: while it is open, the pipe never reports its
    // end.
    writeEnd.Close();
    if (spawnError != 0) {
        run.startError = std::strerror(spawnError);
        return run;
    }

    run.outcome = CapturedRun::Outcome::Exited;
    char chunk[16 * 1024];
    for (;;) {
        pollfd pfd { readEnd.Get(), POLLIN, 0 };
        const int ready = ::poll(&pfd, 1, PollMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            run.outcome = CapturedRun::Outcome::TimedOut;
            break;
        }
        const ssize_t n = ::read(readEnd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The end of the stream comes once every holder of the write end has closed it,
        // descendants of the child included.
        if (n <= 0) {
            break;
        }
        // Output never exceeds the cap, so this cannot wrap. With a cap of 10 and 8 bytes held, a
        // read of 5 keeps 2 and ends the run as too large; a read of exactly 2 still fits.
        const std::size_t room = outputCapBytes - run.output.size();
        run.output.append(chunk, std::min(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room) {
            run.outcome = CapturedRun::Outcome::OutputTooLarge;
            break;
        }
    }
    readEnd.Close();

    // A closed output does not mean the child has ended, so its exit is awaited under the same
    // deadline.
    if (run.outcome == CapturedRun::Outcome::Exited && !WaitForExit(pid, deadline)) {
        run.outcome = CapturedRun::Outcome::TimedOut;
    }
    // The child and anything it left behind in its group; both ids are still ours, as the
    // child is not reaped yet.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    const int status = Reap(pid);
    // A child that had already ended keeps its own status despite the kill. After a timeout or too
    // much output, the status would only show our SIGKILL, so the outcome stays as set.
    if (run.outcome == CapturedRun::Outcome::Exited) {
        if (WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        } else {
            run.outcome = CapturedRun::Outcome::Signalled;
        }
    }
    return run;
}

std::optional<std::filesystem::path> FindProgram(const std::string& name)
{
    if (name.empty()) {
        return std::nullopt;
    }
    // A name with a slash is checked as given and never looked up on PATH.
    if (name.find('/') != std::string::npos) {
        return IsExecutableFile(name) ? std::optional<std::filesystem::path>(name) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        // "/usr/bin::/bin" yields "/usr/bin", an empty entry and "/bin"; without a colon left, the
        // rest is the last folder.
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) {
            continue; // an empty entry would mean the working folder
        }
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace server

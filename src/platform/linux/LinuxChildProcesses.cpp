#include "platform/linux/LinuxChildProcesses.h"

#include "platform/linux/ChildEnvironment.h"
#include "platform/linux/LinuxProgramFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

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
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }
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

// Starts the child in a process group of its own with standard input on /dev/null, standard
// output on `outputFd` (or /dev/null when it is -1) and standard error on `errorFd` (or ours
// when it is -1). Returns 0 or the error number.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, int outputFd,
    int errorFd, pid_t& pid)
{
    std::vector<std::string> argvStrings;
    argvStrings.reserve(arguments.size() + 1);
    argvStrings.push_back(std::filesystem::path(program).filename().string());
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStrings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (errorFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    }
    // Sockets, locks and open files stay with us.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // We may block or ignore signals for threads of our own; the child starts with the
    // ordinary dispositions.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD }) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
        static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));

    ChildEnvironment environment;
    const int error = ::posix_spawn(
        &pid, program.c_str(), &actions, &attributes, argv.data(), environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// True once the child has ended, without reaping it: while it is a zombie its pid, and so
// its process group id, cannot be handed to anyone else.
bool HasExited(pid_t pid)
{
    for (;;) {
        siginfo_t info {};
        const int result
            = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0) {
            return info.si_pid == pid;
        }
        if (errno != EINTR) {
            return true; // nothing left to wait for
        }
    }
}

void KillGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

int PollMs(Clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

bool WaitForExit(pid_t pid, Clock::time_point deadline)
{
    while (!HasExited(pid)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The owner polls and reaps; Kill may come from any thread (the program's shutdown). The
// mutex keeps a kill from reaching a process group id that a reap has just given back.
class LinuxChildProcess final : public ChildProcess {
public:
    explicit LinuxChildProcess(pid_t pid)
        : pid_(pid)
    {
    }
    ~LinuxChildProcess() override
    {
        Kill();
        Reap();
    }
    LinuxChildProcess(const LinuxChildProcess&) = delete;
    LinuxChildProcess& operator=(const LinuxChildProcess&) = delete;

    bool HasEnded() override
    {
        const std::lock_guard lock(mutex_);
        return reaped_ || HasExited(pid_);
    }

    void Kill() override
    {
        const std::lock_guard lock(mutex_);
        if (!reaped_) {
            KillGroup(pid_);
        }
    }

    ChildEnd Reap() override
    {
        {
            const std::lock_guard lock(mutex_);
            if (reaped_) {
                return end_;
            }
        }
        // Waits without the lock (so a kill can come in) and without reaping.
        siginfo_t info {};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0
            && errno == EINTR) { }
        const std::lock_guard lock(mutex_);
        KillGroup(pid_); // whatever it left behind in its group
        const int status = platform::Reap(pid_);
        reaped_ = true;
        if (WIFEXITED(status)) {
            end_ = { ChildEnd::Way::Exited, WEXITSTATUS(status) };
        } else if (WIFSIGNALED(status)) {
            end_ = { ChildEnd::Way::Signalled, WTERMSIG(status) };
        }
        return end_;
    }

private:
    const pid_t pid_;
    std::mutex mutex_;
    bool reaped_ = false;
    ChildEnd end_;
};

void KeepTail(std::string& tail, std::string_view more, std::size_t capBytes)
{
    tail.append(more);
    if (tail.size() > capBytes) {
        tail.erase(0, tail.size() - capBytes);
    }
}

} // namespace

CapturedRun RunCaptured(const std::filesystem::path& program,
    const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
    std::size_t outputCapBytes, std::size_t errorTailBytes)
{
    CapturedRun run;
    const auto deadline = Clock::now() + timeout;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.startError = std::strerror(errno);
        return run;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    Fd errorReadEnd;
    Fd errorWriteEnd;
    if (errorTailBytes > 0) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            run.startError = std::strerror(errno);
            return run;
        }
        errorReadEnd.Reset(pipeFds[0]);
        errorWriteEnd.Reset(pipeFds[1]);
    }

    pid_t pid = 0;
    const int spawnError
        = Spawn(program.string(), arguments, writeEnd.Get(), errorWriteEnd.Get(), pid);
    writeEnd.Close();
    errorWriteEnd.Close();
    if (spawnError != 0) {
        run.startError = std::strerror(spawnError);
        return run;
    }

    // Until standard output ends. Standard error is read alongside, so a child that fills
    // that pipe is never stuck, and after that until it ends too or the child has exited:
    // something the child left behind may hold it open.
    run.outcome = CapturedRun::Outcome::Exited;
    char chunk[16 * 1024];
    bool outputOpen = true;
    for (;;) {
        const bool errorOpen = errorReadEnd.Get() >= 0;
        if (!outputOpen && (!errorOpen || HasExited(pid))) {
            break;
        }
        pollfd pfds[2] {};
        nfds_t count = 0;
        if (outputOpen) {
            pfds[count++] = { readEnd.Get(), POLLIN, 0 };
        }
        if (errorOpen) {
            pfds[count++] = { errorReadEnd.Get(), POLLIN, 0 };
        }
        const int waitMs = outputOpen ? PollMs(deadline) : std::min(PollMs(deadline), 10);
        const int ready = ::poll(pfds, count, waitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (ready == 0 && Clock::now() >= deadline)) {
            run.outcome = CapturedRun::Outcome::TimedOut;
            break;
        }
        bool tooLarge = false;
        for (nfds_t i = 0; i < count; ++i) {
            if (pfds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(pfds[i].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            const auto got = static_cast<std::size_t>(std::max<ssize_t>(n, 0));
            if (pfds[i].fd == readEnd.Get()) {
                if (n <= 0) {
                    outputOpen = false;
                    continue;
                }
                const std::size_t room = outputCapBytes - run.output.size();
                run.output.append(chunk, std::min(room, got));
                tooLarge = got > room;
            } else {
                if (n <= 0) {
                    errorReadEnd.Close();
                    continue;
                }
                KeepTail(run.errorTail, std::string_view(chunk, got), errorTailBytes);
            }
        }
        if (tooLarge) {
            run.outcome = CapturedRun::Outcome::OutputTooLarge;
            break;
        }
    }
    // What an exited child wrote is all in the pipe by now.
    while (run.outcome == CapturedRun::Outcome::Exited && errorReadEnd.Get() >= 0) {
        pollfd pfd { errorReadEnd.Get(), POLLIN, 0 };
        if (::poll(&pfd, 1, 0) <= 0) {
            break;
        }
        const ssize_t n = ::read(errorReadEnd.Get(), chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        KeepTail(
            run.errorTail, std::string_view(chunk, static_cast<std::size_t>(n)), errorTailBytes);
    }
    readEnd.Close();
    errorReadEnd.Close();

    if (run.outcome == CapturedRun::Outcome::Exited && !WaitForExit(pid, deadline)) {
        run.outcome = CapturedRun::Outcome::TimedOut;
    }
    // The child and anything it left behind in its group; both ids are still ours, as the
    // child is not reaped yet.
    KillGroup(pid);
    const int status = Reap(pid);
    if (run.outcome == CapturedRun::Outcome::Exited) {
        if (WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        } else {
            run.outcome = CapturedRun::Outcome::Signalled;
        }
    }
    return run;
}

StartedChild LinuxChildProcesses::Start(
    const std::string& program, const std::vector<std::string>& arguments)
{
    pid_t pid = 0;
    const int error = Spawn(program, arguments, -1, -1, pid);
    if (error != 0) {
        return { nullptr, std::strerror(error) };
    }
    return { std::make_unique<LinuxChildProcess>(pid), {} };
}

std::optional<std::filesystem::path> FindProgram(const std::string& name)
{
    const auto found = FindOnSearchPath(name, LinuxProgramFiles());
    return found ? std::optional<std::filesystem::path>(*found) : std::nullopt;
}

} // namespace platform

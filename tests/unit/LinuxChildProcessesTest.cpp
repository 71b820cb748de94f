#include "platform/linux/LinuxChildProcesses.h"
#include "fakes/FileBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gone, or a zombie left to whoever adopted it.
bool ProcessEnded(pid_t pid)
{
    const std::string stat = fakes::ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) {
        return true;
    }
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

platform::ChildEnd Exited(int code)
{
    return { platform::ChildEnd::Way::Exited, code };
}

platform::ChildEnd Signalled(int signal)
{
    return { platform::ChildEnd::Way::Signalled, signal };
}

class LinuxChildProcessesTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zintaro-child-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<platform::ChildProcess> StartShell(const std::string& script)
    {
        platform::StartedChild started = children.Start("/bin/sh", { "-c", script });
        EXPECT_EQ(started.error, "");
        return std::move(started.process);
    }

    // The number a child wrote to `name`, once it has written it; bounded.
    pid_t PidFrom(const std::string& name)
    {
        for (int i = 0; i < 400; ++i) {
            const std::string text = fakes::ReadBytes(dir / name);
            if (!text.empty() && text.back() == '\n') {
                return static_cast<pid_t>(std::atoi(text.c_str()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return 0;
    }

    bool EndsSoon(pid_t pid)
    {
        for (int i = 0; i < 200 && !ProcessEnded(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return ProcessEnded(pid);
    }

    // A regression must not leave a sleeper holding the test's output open for long.
    void Cleanup(pid_t pid)
    {
        if (pid > 0 && !ProcessEnded(pid)) {
            ::kill(pid, SIGKILL);
        }
    }

    fs::path dir;
    platform::LinuxChildProcesses children;
};

TEST_F(LinuxChildProcessesTest, ReportsTheExitCodeOnceEnded)
{
    auto child = StartShell("exit 7");
    ASSERT_NE(child, nullptr);
    for (int i = 0; i < 400 && !child->HasEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(child->HasEnded());
    EXPECT_EQ(child->Reap(), Exited(7));
    EXPECT_EQ(child->Reap(), Exited(7)); // reaped once; asking again is harmless
    child->Kill();
}

// A full disk as a converter meets it: the write past the limit ends the writer by a signal,
// which is what tells a cut output from a finished one.
TEST_F(LinuxChildProcessesTest, TellsWhichSignalEndedAChild)
{
    auto child = StartShell("ulimit -f 1; exec dd if=/dev/zero of='" + (dir / "out").string()
        + "' bs=4096 count=4 2>/dev/null");
    ASSERT_NE(child, nullptr);
    const platform::ChildEnd end = child->Reap();
    EXPECT_EQ(end, Signalled(SIGXFSZ));
    EXPECT_FALSE(end.Succeeded());
    EXPECT_EQ(platform::Described(end), "ended by signal " + std::to_string(SIGXFSZ));
    EXPECT_EQ(platform::Described(Exited(1)), "ended with code 1");
    EXPECT_TRUE(Exited(0).Succeeded());
}

TEST_F(LinuxChildProcessesTest, KillEndsTheWholeProcessGroup)
{
    auto child = StartShell("echo $$ > '" + (dir / "shell").string() + "'; sleep 1000 & echo $! > '"
        + (dir / "sleeper").string() + "'; wait");
    ASSERT_NE(child, nullptr);
    const pid_t shell = PidFrom("shell");
    const pid_t sleeper = PidFrom("sleeper");
    ASSERT_GT(shell, 0);
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(child->HasEnded());
    EXPECT_EQ(::getpgid(sleeper), shell); // a group of its own, led by the child

    child->Kill();
    EXPECT_EQ(child->Reap(), Signalled(SIGKILL));
    EXPECT_TRUE(child->HasEnded());
    EXPECT_TRUE(EndsSoon(sleeper));
    EXPECT_EQ(::waitpid(shell, nullptr, WNOHANG), -1); // no zombie of ours left
    Cleanup(sleeper);
}

TEST_F(LinuxChildProcessesTest, ReapingEndsWhatTheChildLeftBehind)
{
    auto child = StartShell("sleep 1000 & echo $! > '" + (dir / "sleeper").string() + "'; exit 3");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Reap(), Exited(3));
    const pid_t sleeper = PidFrom("sleeper");
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(EndsSoon(sleeper));
    Cleanup(sleeper);
}

TEST_F(LinuxChildProcessesTest, AKillFromAnotherThreadEndsAWaitingReap)
{
    auto child = StartShell("exec sleep 1000");
    ASSERT_NE(child, nullptr);
    platform::ChildEnd end;
    std::thread owner([&] { end = child->Reap(); });
    child->Kill();
    owner.join();
    EXPECT_EQ(end, Signalled(SIGKILL));
}

TEST_F(LinuxChildProcessesTest, DroppingAChildKillsAndReapsIt)
{
    auto child = StartShell("echo $$ > '" + (dir / "shell").string() + "'; exec sleep 1000");
    ASSERT_NE(child, nullptr);
    const pid_t pid = PidFrom("shell");
    ASSERT_GT(pid, 0);
    child.reset();
    const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
    EXPECT_EQ(waited, -1);
    EXPECT_EQ(errno, ECHILD);
    if (waited == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// Standard input and output on the null device (a converter asking a question reads
// end-of-input), and none of our descriptors, even one left open on exec.
TEST_F(LinuxChildProcessesTest, GetsTheNullDeviceAndNoDescriptorOfOurs)
{
    const int leaked = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); // no O_CLOEXEC
    ASSERT_GE(leaked, 3);
    // Our own standard input and output are a pipe while the child starts, whatever ran us.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int savedIn = ::dup(STDIN_FILENO);
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(pipeFds[0], STDIN_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    const std::string report = (dir / "report").string();
    // Builtins and command substitutions only, so no redirection of the shell's own shows up.
    auto child = StartShell("leaks=''; for n in 3 4 5 6 7 8 9 " + std::to_string(leaked)
        + "; do [ -e /proc/$$/fd/$n ] && leaks=\"$leaks $n\"; done; "
          "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); "
          "if read answer; then r=read; else r=end-of-input; fi; "
          "echo \"$in $out leaks:$leaks $r\" > '"
        + report + "'");
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    for (const int fd : { savedIn, savedOut, pipeFds[0], pipeFds[1], leaked }) {
        ::close(fd);
    }
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Reap(), Exited(0));
    EXPECT_EQ(fakes::ReadBytes(report), "/dev/null /dev/null leaks: end-of-input\n");
}

TEST_F(LinuxChildProcessesTest, AFailedStartGivesTheSystemsText)
{
    const auto missing = children.Start((dir / "missing").string(), {});
    EXPECT_EQ(missing.process, nullptr);
    EXPECT_EQ(missing.error, std::strerror(ENOENT));

    fakes::WriteBytes(dir / "plain", "#!/bin/sh\n");
    const auto notExecutable = children.Start((dir / "plain").string(), {});
    EXPECT_EQ(notExecutable.process, nullptr);
    EXPECT_EQ(notExecutable.error, std::strerror(EACCES));
}

TEST_F(LinuxChildProcessesTest, ArgumentsReachTheProgramAsGiven)
{
    const std::string report = (dir / "args").string();
    auto child = children
                     .Start("/bin/sh",
                         { "-c", "printf '[%s]' \"$@\" > '" + report + "'", "name", "a b", "$(id)",
                             "", "\"q\"" })
                     .process;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Reap(), Exited(0));
    EXPECT_EQ(fakes::ReadBytes(report), "[a b][$(id)][][\"q\"]");
}

} // namespace

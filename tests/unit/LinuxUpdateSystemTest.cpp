/*
 * Runs platform::LinuxUpdateSystem against real files, processes and loopback connections. The
 * tests cover stopping downloads, putting a new file in an old one's place, killing a child by
 * name and starting the swap script. Downloads talk to LoopbackServer, which either stays silent
 * or answers a single connection from its own thread. The script runs detached, so its results
 * come back through files that WaitForFile polls.
 */
#include "platform/linux/LinuxUpdateSystem.h"
#include "fakes/FileBytes.h"
#include "fakes/Succeeded.h"
#include "platform/linux/LinuxChildProcesses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class LinuxUpdateSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zintaro-update-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        // The slash at the end lets the tests append file names directly.
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override { fs::remove_all(dir); }
    mode_t ModeOf(const std::string& path)
    {
        struct stat info { };
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // 07777 keeps the setuid, setgid and sticky bits besides the nine permission bits.
        return info.st_mode & 07777;
    }
    // Waits until a file has content, for what a detached process writes.
    std::string WaitForFile(const std::string& path)
    {
        // 200 tries of 25 ms wait about five seconds. The first content seen is returned, so a
        // writer has to move a finished file into place.
        for (int i = 0; i < 200; ++i) {
            if (const std::string text = fakes::ReadBytes(path); !text.empty()) {
                return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return {};
    }

    std::string dir;
    platform::LinuxUpdateSystem system;
};

// A listening loopback socket; `answer`, when given, goes to the first connection as it comes,
// later ones are left waiting.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string answer = {})
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // The port stays zero, so the system picks a free one at bind and getsockname below finds
        // out which.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (!answer.empty()) {
            // The answer is captured by copy, because the thread goes on after the constructor's
            // parameter is gone.
            thread_ = std::thread([this, answer] {
                const int client = ::accept(fd_, nullptr, nullptr);
                char request[4096];
                (void)::read(client, request, sizeof request);
                (void)::write(client, answer.data(), answer.size());
                ::close(client);
            });
        }
    }
    ~LoopbackServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        // The shutdown above wakes an accept that is still waiting, without which this join could
        // block forever. The descriptor is closed only after the thread has stopped using it.
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(fd_);
    }
    // The thread holds this object's address and the destructor closes the descriptor, so a copy
    // must not exist.
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/list"; }

private:
    int fd_;
    int port_ = 0;
    std::thread thread_;
};

// Closing the program stops a transfer that a silent server holds, and every later one fails
// at once, also from a server that would answer.
TEST_F(LinuxUpdateSystemTest, StoppedTransfersEndWithoutAFile)
{
    // Without an answer no thread accepts, but the system still completes the connection from the
    // listen queue, so the client waits for a reply.
    LoopbackServer silent;
    std::thread closing([this] {
        // The pause lets Download get into its wait, so that StopTransfers interrupts a transfer
        // under way from another thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        system.StopTransfers();
    });
    EXPECT_FALSE(system.Download(silent.Url(), dir + "held"));
    closing.join();
    EXPECT_FALSE(fs::exists(dir + "held"));

    // The response is complete, with a length of 2 for "ok", so only the earlier stop can make
    // this download fail.
    LoopbackServer answering("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_FALSE(system.Download(answering.Url(), dir + "later"));
    EXPECT_FALSE(fs::exists(dir + "later"));
}

TEST_F(LinuxUpdateSystemTest, ReplaceKeepsTheOldFilesPermissions)
{
    fakes::WriteBytes(dir + "helper", "old");
    ::chmod((dir + "helper").c_str(), 0750);
    fakes::WriteBytes(dir + ".helper.part", "new");
    ::chmod((dir + ".helper.part").c_str(), 0644);
    EXPECT_TRUE(fakes::Succeeded(system.Replace(dir + ".helper.part", dir + "helper")));
    EXPECT_EQ(fakes::ReadBytes(dir + "helper"), "new");
    // The new content came with 0644, but the replaced file's 0750 wins.
    EXPECT_EQ(ModeOf(dir + "helper"), 0750U);
    EXPECT_FALSE(fs::exists(dir + ".helper.part"));

    fakes::WriteBytes(dir + ".fresh.part", "new");
    ::chmod((dir + ".fresh.part").c_str(), 0644);
    EXPECT_TRUE(fakes::Succeeded(system.Replace(dir + ".fresh.part", dir + "fresh")));
    // With no old file to take a mode from, the part file's own mode stays.
    EXPECT_EQ(ModeOf(dir + "fresh"), 0644U);

    EXPECT_FALSE(system.Replace(dir + ".gone.part", dir + "gone").ok());
    EXPECT_EQ(system.FileSize(dir + "fresh"), 3U);
    EXPECT_FALSE(system.FileSize(dir + "gone"));
    EXPECT_FALSE(system.FileSize(dir)); // a folder is no file
}

TEST_F(LinuxUpdateSystemTest, KillsOnlyItsOwnChildOfThatName)
{
    // A grandchild named sleep is no child of this program.
    platform::LinuxChildProcesses children;
    // The ":" after sleep keeps the shell from replacing itself with sleep, which would make sleep
    // a direct child.
    platform::StartedChild shell = children.Start("/bin/sh", { "-c", "sleep 30; :" });
    ASSERT_NE(shell.process, nullptr) << shell.error;
    // Gives the shell time to start its sleep, so that the grandchild exists when the search runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(system.KillFirstChild("SLEEP.exe"));
    EXPECT_FALSE(shell.process->HasEnded());

    platform::StartedChild sleeper = children.Start("/bin/sleep", { "30" });
    ASSERT_NE(sleeper.process, nullptr) << sleeper.error;
    EXPECT_FALSE(system.KillFirstChild("Convert.exe"));
    // "SLEEP.exe" matches the process sleep, so case and the .exe ending do not count.
    EXPECT_TRUE(system.KillFirstChild("SLEEP.exe"));
    // A killed child stays in the process table until it is collected, so it is reaped before the
    // next search.
    sleeper.process->Reap();
    EXPECT_FALSE(system.KillFirstChild("sleep")); // ended and collected
    EXPECT_FALSE(shell.process->HasEnded());
    // The shell was spared by every search above, so the test ends it itself.
    shell.process->Kill();
    shell.process->Reap();
}

TEST_F(LinuxUpdateSystemTest, SwapScriptRunsDetachedWithNothingInherited)
{
    // An open descriptor without close-on-exec, like a lock the script must not keep.
    const int held = ::open((dir + "lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Both results are written under .tmp names and then moved, fds before where. Once where
    // appears, fds is complete as well.
    fakes::WriteBytes(dir + "update.sh",
        "ls -l /proc/$$/fd/ > fds.tmp\n"
        "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
        "echo \"$$ $session $(pwd)\" > where.tmp\n"
        "mv fds.tmp fds; mv where.tmp where\n");
    EXPECT_TRUE(fakes::Succeeded(system.StartSwapScript(dir + "update.sh", dir)));
    const std::string where = WaitForFile(dir + "where");
    ASSERT_FALSE(where.empty());
    // The script writes its process id, session id and folder. A session leader has the same
    // number for both ids, so the pid is expected twice.
    const std::string pid = where.substr(0, where.find(' '));
    // Its own session, in the given folder.
    EXPECT_EQ(where, pid + " " + pid + " " + dir.substr(0, dir.size() - 1) + "\n");
    // The list shows the shell's own descriptors, as $$ is the shell's id and not that of ls.
    const std::string fds = fakes::ReadBytes(dir + "fds");
    EXPECT_EQ(fds.find(dir + "lock"), std::string::npos) << fds;
    EXPECT_NE(fds.find("0 -> /dev/null"), std::string::npos) << fds;
    EXPECT_NE(fds.find("1 -> /dev/null"), std::string::npos) << fds;
    ::close(held);
}

} // namespace

#include "platform/linux/LinuxUpdateSystem.h"
#include "fakes/FileBytes.h"
#include "platform/linux/LinuxChildProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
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
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override { fs::remove_all(dir); }
    mode_t ModeOf(const std::string& path)
    {
        struct stat info { };
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // Waits until a file has content, for what a detached process writes.
    std::string WaitForFile(const std::string& path)
    {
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

TEST_F(LinuxUpdateSystemTest, ReplaceKeepsTheOldFilesPermissions)
{
    fakes::WriteBytes(dir + "helper", "old");
    ::chmod((dir + "helper").c_str(), 0750);
    fakes::WriteBytes(dir + ".helper.part", "new");
    ::chmod((dir + ".helper.part").c_str(), 0644);
    EXPECT_EQ(system.Replace(dir + ".helper.part", dir + "helper"), "");
    EXPECT_EQ(fakes::ReadBytes(dir + "helper"), "new");
    EXPECT_EQ(ModeOf(dir + "helper"), 0750U);
    EXPECT_FALSE(fs::exists(dir + ".helper.part"));

    fakes::WriteBytes(dir + ".fresh.part", "new");
    ::chmod((dir + ".fresh.part").c_str(), 0644);
    EXPECT_EQ(system.Replace(dir + ".fresh.part", dir + "fresh"), "");
    EXPECT_EQ(ModeOf(dir + "fresh"), 0644U);

    EXPECT_NE(system.Replace(dir + ".gone.part", dir + "gone"), "");
    EXPECT_EQ(system.FileSize(dir + "fresh"), 3U);
    EXPECT_FALSE(system.FileSize(dir + "gone"));
    EXPECT_FALSE(system.FileSize(dir)); // a folder is no file
}

TEST_F(LinuxUpdateSystemTest, KillsOnlyItsOwnChildOfThatName)
{
    // A grandchild named sleep is no child of this program.
    platform::LinuxChildProcesses children;
    platform::StartedChild shell = children.Start("/bin/sh", { "-c", "sleep 30; :" });
    ASSERT_NE(shell.process, nullptr) << shell.error;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(system.KillFirstChild("SLEEP.exe"));
    EXPECT_FALSE(shell.process->HasEnded());

    platform::StartedChild sleeper = children.Start("/bin/sleep", { "30" });
    ASSERT_NE(sleeper.process, nullptr) << sleeper.error;
    EXPECT_FALSE(system.KillFirstChild("Convert.exe"));
    EXPECT_TRUE(system.KillFirstChild("SLEEP.exe"));
    sleeper.process->Reap();
    EXPECT_FALSE(system.KillFirstChild("sleep")); // ended and collected
    EXPECT_FALSE(shell.process->HasEnded());
    shell.process->Kill();
    shell.process->Reap();
}

TEST_F(LinuxUpdateSystemTest, SwapScriptRunsDetachedWithNothingInherited)
{
    // An open descriptor without close-on-exec, like a lock the script must not keep.
    const int held = ::open((dir + "lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fakes::WriteBytes(dir + "update.sh",
        "ls -l /proc/$$/fd/ > fds.tmp\n"
        "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
        "echo \"$$ $session $(pwd)\" > where.tmp\n"
        "mv fds.tmp fds; mv where.tmp where\n");
    EXPECT_EQ(system.StartSwapScript(dir + "update.sh", dir), "");
    const std::string where = WaitForFile(dir + "where");
    ASSERT_FALSE(where.empty());
    const std::string pid = where.substr(0, where.find(' '));
    // Its own session, in the given folder.
    EXPECT_EQ(where, pid + " " + pid + " " + dir.substr(0, dir.size() - 1) + "\n");
    const std::string fds = fakes::ReadBytes(dir + "fds");
    EXPECT_EQ(fds.find(dir + "lock"), std::string::npos) << fds;
    EXPECT_NE(fds.find("0 -> /dev/null"), std::string::npos) << fds;
    EXPECT_NE(fds.find("1 -> /dev/null"), std::string::npos) << fds;
    ::close(held);
}

} // namespace

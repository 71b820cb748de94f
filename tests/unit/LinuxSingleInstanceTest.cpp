/*
 * Checks which of the three states platform::LinuxSingleInstance reports and where it puts its
 * lock file. The folder follows from environment variables, so the fixture saves them, each test
 * points them into its own folder, and TearDown restores them. Two lock objects in one process
 * play the part of two program copies.
 */
#include "platform/linux/LinuxSingleInstance.h"
#include "app/Program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using State = platform::InstanceLock::State;

// Runs with its own lock folders and restores the environment it changes.
class LinuxSingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zintaro-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char* name : { "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME" }) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt and not as an empty string, so that TearDown
            // can unset it again.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        fs::remove_all(dir);
    }

    // A name of this test's own, so a running copy of the program does not count.
    const std::string lockName = "ZintaroTest-" + std::to_string(::getpid());
    fs::path dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(LinuxSingleInstanceTest, OnlyAHeldLockEndsASecondCopy)
{
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // Held by pointer so that the reset below can release the lock in the middle of the test.
    auto first = std::make_unique<platform::LinuxSingleInstance>();
    EXPECT_EQ(first->Acquire(lockName).state, State::Acquired);
    EXPECT_TRUE(fs::exists(dir / (lockName + ".lock")));

    // The lock has to count per object: both live in the same process, and still the second is
    // refused.
    platform::LinuxSingleInstance second;
    const platform::InstanceLock held = second.Acquire(lockName);
    EXPECT_EQ(held.state, State::HeldElsewhere);
    EXPECT_EQ(app::InstanceLockMessage(held), "") << "a second copy ends silently";

    first.reset();
    // An object that was refused once can try again and gets the lock when it is free.
    EXPECT_EQ(second.Acquire(lockName).state, State::Acquired);
}

TEST_F(LinuxSingleInstanceTest, OtherLockErrorsAreReportedWithTheSystemText)
{
    struct Case {
        const char* what;
        std::string runtimeDir;
        std::string expected;
    };
    // The lock's name is taken by a link. Following it would open /dev/null, so the attempt must
    // fail instead.
    fs::create_symlink("/dev/null", dir / (lockName + ".lock"));
    for (const Case& c : {
             Case { "missing folder", (dir / "none").string(), "No such file or directory" },
             Case { "lock file is a link", dir.string(), "Too many levels of symbolic links" },
         }) {
        ::setenv("XDG_RUNTIME_DIR", c.runtimeDir.c_str(), 1);
        platform::LinuxSingleInstance lock;
        const platform::InstanceLock result = lock.Acquire(lockName);
        EXPECT_EQ(result.state, State::Failed) << c.what;
        EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
        // The message names the folder too, so the user can tell which place is at fault.
        EXPECT_NE(result.error.find(c.runtimeDir), std::string::npos) << result.error;
        EXPECT_NE(app::InstanceLockMessage(result).find(result.error), std::string::npos);
    }
}

TEST_F(LinuxSingleInstanceTest, WithoutRuntimeFolderTheLockIsInAFolderOfTheUsersOwn)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    // The system's runtime folder of the user comes first where it exists.
    const fs::path systemRuntime = "/run/user/" + std::to_string(::geteuid());
    struct stat st { };
    // Usable means a real folder and no link (lstat does not follow one), owned by this user, with
    // no write bit for group or others (022).
    const bool systemRuntimeUsable = ::lstat(systemRuntime.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
    {
        // The block ends this lock's life before the second part, so the failure there cannot come
        // from a lock still held.
        platform::LinuxSingleInstance lock;
        ASSERT_EQ(lock.Acquire(lockName).state, State::Acquired);
        if (systemRuntimeUsable) {
            EXPECT_TRUE(fs::exists(systemRuntime / (lockName + ".lock")));
            // This lock file lies outside dir, where TearDown would not reach it. The cache folder
            // was not used in this case, so the rest does not apply.
            fs::remove(systemRuntime / (lockName + ".lock"));
            return;
        }
        ASSERT_EQ(::stat((dir / "cache" / "zintaro").c_str(), &st), 0);
        // The folder is made by Acquire itself and is closed to everyone but its owner.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::exists(dir / "cache" / "zintaro" / (lockName + ".lock")));
    }
    // A folder that others may write into is refused, not used.
    fs::permissions(dir / "cache" / "zintaro", fs::perms::all);
    // The folder's mode is now 0777. Acquire must fail and neither use the folder nor quietly fall
    // back to another.
    platform::LinuxSingleInstance lock;
    const platform::InstanceLock result = lock.Acquire(lockName);
    EXPECT_EQ(result.state, State::Failed);
    EXPECT_NE(result.error.find("zintaro"), std::string::npos) << result.error;
}

} // namespace

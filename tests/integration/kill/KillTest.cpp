// The settings and the download list under SIGKILL: a child rewrites both through the program's
// own code in a loop and is killed at random moments, each time a fresh one. After every kill
// both files parse and hold exactly the old or the new version, and the start-up sweep leaves
// nothing else in the folder.
#include "RewriteContents.h"
#include "base/LanguageLines.h"
#include "fakes/FakeSeams.h"
#include "fakes/Succeeded.h"
#include "platform/linux/LinuxFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zintaro-kill-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
    }
    ~TempFolder() { fs::remove_all(path); }
};

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A started rewrite loop: its PID and the read end of its report pipe.
struct Child {
    pid_t pid = -1;
    int reports = -1;
};

Child StartLoop(const fs::path& folder)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        std::abort();
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execl(ZINTARO_REWRITE_LOOP, ZINTARO_REWRITE_LOOP, folder.c_str(), fd.c_str(),
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    return { pid, fds[0] };
}

// Waits for n saves of the child; false when it ended instead.
bool WaitForSaves(const Child& child, int n)
{
    for (int i = 0; i < n; ++i) {
        char tick = 0;
        if (::read(child.reports, &tick, 1) != 1) {
            return false;
        }
    }
    return true;
}

TEST(KillDuringRewrite, EveryFileIsTheOldOrTheNewVersionAndNoTemporaryOutlivesTheStart)
{
    TempFolder folder;
    const std::string dir = folder.path.string() + "/";
    platform::LinuxFiles files;
    const std::string settingsPath = dir + killtest::kSettingsName;
    const std::string listPath = dir + killtest::kListName;
    const std::vector<std::string> settingsVersions
        = { app::JoinLines(killtest::Settings(false)), app::JoinLines(killtest::Settings(true)) };
    const std::vector<std::string> listVersions = { app::JoinLines(killtest::DownloadList(false)),
        app::JoinLines(killtest::DownloadList(true)) };
    ASSERT_TRUE(fakes::Succeeded(files.WriteAtomically(settingsPath, settingsVersions[0])));
    ASSERT_TRUE(fakes::Succeeded(files.WriteAtomically(listPath, listVersions[0])));

    std::mt19937 random(std::random_device {}());
    // The delay after the chosen save is drawn from up to about one save's duration, learnt as
    // the loop runs, so kills land in every step of a write whatever the disk's speed.
    std::chrono::microseconds saveTime(2000);
    int killsLeavingTemporaries = 0;
    std::set<std::string> seen;
    for (int kill = 0; kill < 200; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const Child child = StartLoop(folder.path);
        ASSERT_TRUE(WaitForSaves(child, 1)) << "the rewrite loop did not start";
        const auto before = std::chrono::steady_clock::now();
        const int saves = std::uniform_int_distribution<int>(0, 3)(random);
        ASSERT_TRUE(WaitForSaves(child, saves));
        if (saves > 0) {
            saveTime = (saveTime * 3
                           + std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - before)
                               / saves)
                / 4;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, saveTime.count() * 5 / 4)(random)));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ::close(child.reports);

        // The bytes on disk: one version or the other, never a mix or a cut.
        const platform::FileRead settingsBytes = files.ReadAll(settingsPath);
        const platform::FileRead listBytes = files.ReadAll(listPath);
        ASSERT_TRUE(settingsBytes.ok) << settingsBytes.error;
        ASSERT_TRUE(listBytes.ok) << listBytes.error;
        ASSERT_NE(std::find(settingsVersions.begin(), settingsVersions.end(), settingsBytes.data),
            settingsVersions.end())
            << settingsBytes.data;
        ASSERT_NE(
            std::find(listVersions.begin(), listVersions.end(), listBytes.data), listVersions.end())
            << listBytes.data;
        seen.insert(settingsBytes.data);
        seen.insert(listBytes.data);

        // The next start: the settings' sweep and read, then the list's read, which sweeps its
        // own leftovers first.
        if (Names(folder.path).size() > 2) {
            ++killsLeavingTemporaries;
        }
        files.RemoveWriteLeftovers(settingsPath);
        app::SettingsLines settings(files, settingsPath);
        ASSERT_EQ(settings.LoadOrCreate("Version 0.9", "15.12.2026"), "");
        EXPECT_TRUE(settings.All() == killtest::Settings(false)
            || settings.All() == killtest::Settings(true));
        fakes::FakeSeams seams;
        app::LanguageLines language;
        downloads::Queue queue({ files, seams.dialogs, language }, dir);
        queue.LoadDownloadlist();
        EXPECT_TRUE(queue.DownloadLines == killtest::DownloadList(false)
            || queue.DownloadLines == killtest::DownloadList(true));
        ASSERT_EQ(Names(folder.path),
            (std::set<std::string> { killtest::kSettingsName, killtest::kListName }));
    }
    // Both versions were on disk at some kill: the loop really rewrote the files meanwhile.
    EXPECT_EQ(seen.size(), 4U);
    std::printf("kills leaving a temporary file for the start-up sweep: %d of 200\n",
        killsLeavingTemporaries);
}

} // namespace

/*
 * Exercises the hand-over of a file path from a second copy of the program to the one already
 * running, using real folders and Unix sockets under /tmp. The tests follow the parts of one
 * exchange: whether the peer is the same user, whether the received text names a file to take, and
 * then the whole trip, where Listen opens the socket, Send passes the path and Accept takes and
 * answers it. The last test refuses the exchange because of the folder's permissions. Each test
 * gets its own temporary folder holding one small list file.
 */
#include "fakes/Succeeded.h"
#include "platform/linux/LinuxFileHandOver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileHandOverTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zintaro-handover-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // complete on disk before a test looks at it.
        std::ofstream(dir / "list.tpl") << "0Radio\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(FileHandOverTest, PeerCheckComparesTheConnectedProcessesUser)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Both ends were made by this process, so the peer's user is its own effective user, and that
    // number plus one must not match.
    EXPECT_TRUE(platform::PeerIsUser(pair[0], ::geteuid()));
    EXPECT_FALSE(platform::PeerIsUser(pair[0], ::geteuid() + 1));
    ::close(pair[0]);
    ::close(pair[1]);
    // A descriptor that is no socket has no peer at all.
    EXPECT_FALSE(platform::PeerIsUser(-1, ::geteuid()));
}

TEST_F(FileHandOverTest, OnlyOneAbsolutePathOfAnExistingRegularFileIsTaken)
{
    const std::string file = (dir / "list.tpl").string();
    struct Case {
        const char* what;
        std::string text;
        // nullopt where the text must be refused.
        std::optional<std::string> taken;
    };
    // The over-long row is a slash plus kHandOverPathLimit letters, one byte past the limit. The
    // NUL is added as a counted string because a literal would end at it.
    const Case cases[] = {
        { "a file, with its line end", file + "\n", file },
        { "a file, without", file, file },
        { "relative", "list.tpl\n", std::nullopt },
        { "a folder", dir.string() + "\n", std::nullopt },
        { "missing", (dir / "gone.tpl").string(), std::nullopt },
        { "two lines", file + "\n" + file + "\n", std::nullopt },
        { "a NUL inside", file + std::string(1, '\0') + "x", std::nullopt },
        { "over the limit", "/" + std::string(platform::kHandOverPathLimit, 'a'), std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::HandedPath(c.text), c.taken) << c.what;
    }
}

TEST_F(FileHandOverTest, TheRunningCopyTakesAFileFromASecondAndAnswersIt)
{
    const fs::path folder = dir / "zintaro";
    platform::LinuxFileHandOver running(folder.string());
    ASSERT_TRUE(fakes::Succeeded(running.Listen()));
    // Nothing has made the folder before Listen. Masking with perms::all leaves out flags such as
    // set-group-ID, which a folder can inherit from its parent.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "hand-over").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);

    const std::string file = (dir / "list.tpl").string();
    for (const auto& [handed, taken] : { std::pair { file, true }, { dir.string(), false } }) {
        platform::LinuxFileHandOver second(folder.string());
        // Send's result has to agree with what Accept decides further down, so it runs on a thread
        // of its own while this one plays the running copy.
        auto answer = std::async(std::launch::async, [&] { return second.Send(handed); });
        // As the event loop does: taken when the socket turns readable.
        pollfd ready { running.ListenFd(), POLLIN, 0 };
        // Ten seconds bound the wait, so a connection that never comes fails here before Accept is
        // called.
        ASSERT_EQ(::poll(&ready, 1, 10000), 1);
        const std::optional<std::string> path = running.Accept();
        EXPECT_EQ(path.has_value(), taken) << handed;
        EXPECT_EQ(answer.get().ok(), taken) << handed;
        EXPECT_EQ(path.value_or(""), taken ? file : "");
    }
}

TEST_F(FileHandOverTest, AFolderOthersCanEnterIsNotUsed)
{
    const fs::path folder = dir / "open";
    fs::create_directory(folder);
    // Mode 0701: a single permission bit beyond the owner's is enough for both sides to refuse the
    // folder.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec);
    platform::LinuxFileHandOver running(folder.string());
    EXPECT_FALSE(running.Listen().ok());
    EXPECT_EQ(running.ListenFd(), -1);
    EXPECT_FALSE(
        platform::LinuxFileHandOver(folder.string()).Send((dir / "list.tpl").string()).ok());
}

} // namespace

#include "platform/linux/LinuxFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class LinuxFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zintaro-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    platform::LinuxFiles files;
};

TEST_F(LinuxFilesTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary)
{
    const std::string path = Path("Options.ini");
    ASSERT_EQ(files.WriteAtomically(path, "old\r\n"), "");
    ::chmod(path.c_str(), 0600);
    ASSERT_EQ(files.WriteAtomically(path, std::string("new\0bytes\r\n", 11)), "");

    auto read = files.ReadAll(path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.data, std::string("new\0bytes\r\n", 11));
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a rewrite keeps the file's permissions";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(LinuxFilesTest, WriterKilledMidWriteLeavesTheOldFileWhole)
{
    const std::string path = Path("Options.ini");
    ASSERT_EQ(files.WriteAtomically(path, "old\r\n"), "");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::LinuxFiles childFiles;
        childFiles.WriteAtomically(path, std::string(std::size_t { 1 } << 29, 'x'));
        ::_exit(0);
    }
    // Kill the writer as soon as its temporary file has started to grow.
    for (int i = 0; i < 20000; ++i) {
        bool growing = false;
        for (const auto& entry : fs::directory_iterator(dir)) {
            growing |= entry.path().filename() != "Options.ini" && entry.file_size() > 0;
        }
        if (growing) {
            break;
        }
        ::usleep(500);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be interrupted";

    EXPECT_EQ(files.ReadAll(path).data, "old\r\n");
}

TEST_F(LinuxFilesTest, ReadingMissingFilesAndFoldersFailsWithTheSystemText)
{
    auto missing = files.ReadAll(Path("none.tsl"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_FALSE(files.ReadAll(dir.string()).ok);
    EXPECT_FALSE(files.FileExists(dir.string()));
    EXPECT_TRUE(files.DirectoryExists(dir.string()));

    EXPECT_EQ(files.CreateDirectories(Path("a/b/MyFiles")), "");
    EXPECT_TRUE(files.DirectoryExists(Path("a/b/MyFiles")));
}

} // namespace

/*
 * Runs platform::LinuxFiles against a real directory, with a fresh folder under /tmp for each test
 * that TearDown deletes again. The atomic write is examined from several sides: the bytes and mode
 * it leaves, what a killed writer leaves behind, how links are followed, and which leftovers
 * RemoveWriteLeftovers deletes. Results are mostly checked with stat, directory listings and the
 * fakes helpers, so an error in the class does not hide itself.
 */
#include "platform/linux/LinuxFiles.h"
#include "fakes/FileBytes.h"
#include "fakes/Succeeded.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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
        // mkdtemp writes the chosen name over the six X, so this must be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zintaro-files-XXXXXX";
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // dir.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // remove_all needs to list and change the folder, so the owner's rights are put back
        // first.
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
    ASSERT_TRUE(fakes::Succeeded(files.WriteAtomically(path, "old\r\n")));
    ::chmod(path.c_str(), 0600);
    // The length 11 is 3 + 1 + 5 + 2 for "new", the zero, "bytes" and the line end. Without it the
    // string would stop at the zero.
    ASSERT_TRUE(fakes::Succeeded(files.WriteAtomically(path, std::string("new\0bytes\r\n", 11))));

    auto read = files.ReadAll(path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.data, std::string("new\0bytes\r\n", 11));
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a rewrite keeps the file's permissions";
    // One entry means that only Options.ini is left and the temporary file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(LinuxFilesTest, WriterKilledMidWriteLeavesTheOldFileWhole)
{
    const std::string path = Path("Options.ini");
    ASSERT_TRUE(fakes::Succeeded(files.WriteAtomically(path, "old\r\n")));

    // The child leaves through _exit, so it never runs the fixture's TearDown, which would delete
    // the folder the parent still checks.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::LinuxFiles childFiles;
        // 1 << 29 is 512 MiB, large enough for the parent to catch the write halfway.
        static_cast<void>(
            childFiles.WriteAtomically(path, std::string(std::size_t { 1 } << 29, 'x')));
        ::_exit(0);
    }
    // Kill the writer as soon as its temporary file has started to grow.
    for (int i = 0; i < 20000; ++i) {
        // Any other name with content counts as the temporary file, so the kill falls after data
        // was written and not before the write began.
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
    // A child that got as far as _exit(0) was not interrupted, and the checks below would prove
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be interrupted";

    EXPECT_EQ(files.ReadAll(path).data, "old\r\n");
    // The next start clears what the kill left behind.
    files.RemoveWriteLeftovers(path);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(LinuxFilesTest, ReadingMissingFilesAndFoldersFailsWithTheSystemText)
{
    auto missing = files.ReadAll(Path("none.tsl"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_FALSE(files.ReadAll(dir.string()).ok);
    EXPECT_FALSE(files.FileExists(dir.string()));
    EXPECT_TRUE(files.DirectoryExists(dir.string()));

    EXPECT_TRUE(fakes::Succeeded(files.CreateDirectories(Path("a/b/MyFiles"))));
    EXPECT_TRUE(files.DirectoryExists(Path("a/b/MyFiles")));
    fakes::WriteBytes(dir / "English.tlf", "x");
    // The folder "a" made above lies beside English.tlf, so a list of one name shows that it was
    // left out.
    EXPECT_EQ(files.FileNames(dir.string()), std::vector<std::string> { "English.tlf" })
        << "folders are no files";
    EXPECT_TRUE(files.FileNames(Path("none")).empty());
}

TEST_F(LinuxFilesTest, NewFileTakesItsModeFromTheUmask)
{
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    const mode_t old = ::umask(027);
    const platform::Result written = files.WriteAtomically(Path("Options.ini"), "x");
    ::umask(old);
    ASSERT_TRUE(fakes::Succeeded(written));
    struct stat st { };
    ASSERT_EQ(::stat(Path("Options.ini").c_str(), &st), 0);
    // 0666 without the bits of 027 is 0640: the group loses writing, others lose everything.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(LinuxFilesTest, SymbolicLinksAreWrittenThroughToTheirTarget)
{
    fs::create_directory(dir / "real");
    fakes::WriteBytes(dir / "real" / "Options.ini", "old");
    ::chmod(Path("real/Options.ini").c_str(), 0600);
    // A relative link, and a link to it: both are followed to the real file.
    fs::create_symlink("real/Options.ini", dir / "middle.ini");
    // The chain is Options.ini to middle.ini to real/Options.ini, with an absolute link first and
    // a relative one second.
    fs::create_symlink(dir / "middle.ini", dir / "Options.ini");
    ASSERT_TRUE(fakes::Succeeded(files.WriteAtomically(Path("Options.ini"), "new")));
    // A rename onto the link's own name would have put a plain file in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "Options.ini"));
    EXPECT_TRUE(fs::is_symlink(dir / "middle.ini"));
    EXPECT_EQ(fakes::ReadBytes(dir / "real" / "Options.ini"), "new");
    struct stat st { };
    ASSERT_EQ(::stat(Path("real/Options.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link whose target does not exist yet creates the target.
    fs::create_symlink("real/Later.ini", dir / "Later.ini");
    ASSERT_TRUE(fakes::Succeeded(files.WriteAtomically(Path("Later.ini"), "first")));
    EXPECT_TRUE(fs::is_symlink(dir / "Later.ini"));
    EXPECT_EQ(fakes::ReadBytes(dir / "real" / "Later.ini"), "first");

    // A link to itself can never be resolved, so the write must give up with ELOOP.
    fs::create_symlink("Loop.ini", dir / "Loop.ini");
    EXPECT_EQ(files.WriteAtomically(Path("Loop.ini"), "x").error(), std::strerror(ELOOP));
}

TEST_F(LinuxFilesTest, LeftoversOfAKilledWriteAreRemovedAndNothingElse)
{
    fakes::WriteBytes(dir / "Options.ini", "settings");
    // A leftover is named by a dot, the target's name, another dot and six letters or digits.
    const char* leftovers[] = { ".Options.ini.a1B2c3", ".Options.ini.ZZZZZZ" };
    // Each name misses the pattern in its own way: three characters instead of six, an extra
    // ending, no leading dot, another target, a hyphen, and an unrelated file.
    const char* others[] = { ".Options.ini.abc", ".Options.ini.a1B2c3.bak", "Options.ini.a1B2c3",
        ".Other.ini.a1B2c3", ".Options.ini.a-B2c3", "English.tlf" };
    for (const char* name : leftovers) {
        fakes::WriteBytes(dir / name, "half");
    }
    for (const char* name : others) {
        fakes::WriteBytes(dir / name, "keep");
    }
    // A link and a folder of the pattern are not ours to remove, nor what a link points at.
    fs::create_symlink("English.tlf", dir / ".Options.ini.LINKED");
    fs::create_directory(dir / ".Options.ini.FOLDER");
    // Only root can give a file to another user, so the ownership case is left out for everyone
    // else.
    if (::geteuid() == 0) {
        fakes::WriteBytes(dir / ".Options.ini.NOBODY", "theirs");
        ASSERT_EQ(::chown(Path(".Options.ini.NOBODY").c_str(), 65534, 65534), 0);
    }

    files.RemoveWriteLeftovers(Path("Options.ini"));

    for (const char* name : leftovers) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
    for (const char* name : others) {
        EXPECT_EQ(fakes::ReadBytes(dir / name), "keep") << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir / ".Options.ini.LINKED"));
    EXPECT_TRUE(fs::is_directory(dir / ".Options.ini.FOLDER"));
    EXPECT_EQ(fakes::ReadBytes(dir / "Options.ini"), "settings");
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(dir / ".Options.ini.NOBODY")) << "another user's file";
    }
}

} // namespace

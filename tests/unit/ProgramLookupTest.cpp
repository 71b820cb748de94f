/*
 * Checks how a helper program is found from its Windows name, first in the program's own folder
 * and then along the search folders, and how a plain name or a path is resolved. The lookup asks a
 * ProgramFiles object which paths can be run and which folders to search. Most tests answer from a
 * fixed set of paths, without touching the disk. The last group uses the Linux implementation on
 * real files in a temporary folder, where the content of a file decides whether it is taken.
 */
#include "platform/ProgramLookup.h"
#include "fakes/FileBytes.h"
#include "platform/linux/LinuxProgramFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Paths are compared as exact strings, so a lookup that built "/usr/bin//ffmpeg" would not match
// "/usr/bin/ffmpeg".
class FakeProgramFiles : public platform::ProgramFiles {
public:
    FakeProgramFiles(std::set<std::string> executables, std::vector<std::string> folders)
        : executables_(std::move(executables))
        , folders_(std::move(folders))
    {
    }
    bool IsExecutableFile(const std::string& path) const override
    {
        return executables_.count(path) != 0;
    }
    std::vector<std::string> SearchFolders() const override { return folders_; }
    std::string RunningProgram() const override { return {}; }

private:
    std::set<std::string> executables_;
    std::vector<std::string> folders_;
};

// The order is the priority. The empty entry must be skipped without ending the search, and the
// trailing slash of the last must not be doubled.
const std::vector<std::string> kPath { "/usr/local/bin", "", "/usr/bin/" };

struct LookupCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char* windowsName;
    std::set<std::string> executables;
    std::optional<std::string> expected;
};

class LocateOutsideProgramTest : public testing::TestWithParam<LookupCase> { };

// For "FFMPEG.exe" the candidates are /opt/Zintaro/FFMPEG.exe, /opt/Zintaro/ffmpeg,
// /usr/local/bin/ffmpeg and /usr/bin/ffmpeg, in that order; the first one that can be run wins.
TEST_P(LocateOutsideProgramTest, PrefersTheProgramFolderThenThePath)
{
    const FakeProgramFiles files(GetParam().executables, kPath);
    EXPECT_EQ(platform::LocateOutsideProgram("/opt/Zintaro/", GetParam().windowsName, files),
        GetParam().expected);
}

// The cases that expect nothing list the very paths that simple joining would produce, such as
// "/usr/bin/" for the empty name, so they pass only if the name itself is refused.
INSTANTIATE_TEST_SUITE_P(Cases, LocateOutsideProgramTest,
    testing::Values(LookupCase { "ExactFileFirst", "FFMPEG.exe",
                        { "/opt/Zintaro/FFMPEG.exe", "/opt/Zintaro/ffmpeg", "/usr/bin/ffmpeg" },
                        "/opt/Zintaro/FFMPEG.exe" },
        LookupCase { "LowerCaseInTheProgramFolder", "FFMPEG.exe",
            { "/opt/Zintaro/ffmpeg", "/usr/local/bin/ffmpeg" }, "/opt/Zintaro/ffmpeg" },
        LookupCase { "FirstOnThePath", "mencoder.exe",
            { "/usr/local/bin/mencoder", "/usr/bin/mencoder" }, "/usr/local/bin/mencoder" },
        LookupCase {
            "FolderWithTrailingSeparator", "FFMPEG.exe", { "/usr/bin/ffmpeg" }, "/usr/bin/ffmpeg" },
        // Neither a differently cased file nor one in the working folder (the empty entry).
        LookupCase { "OtherCasesAreNotTried", "FFMPEG.exe",
            { "/opt/Zintaro/Ffmpeg", "/opt/Zintaro/ffmpeg.exe", "/usr/bin/FFMPEG", "ffmpeg",
                "/ffmpeg" },
            std::nullopt },
        LookupCase { "NameWithoutExe", "Tool", { "/usr/bin/tool" }, "/usr/bin/tool" },
        // A name is never a path.
        LookupCase { "NoSeparatorsInTheName", "../../bin/sh.exe",
            { "/opt/Zintaro/../../bin/sh.exe", "/usr/bin/../../bin/sh" }, std::nullopt },
        LookupCase { "EmptyName", "", { "/opt/Zintaro/", "/usr/bin/" }, std::nullopt }),
    [](const auto& p) { return std::string(p.param.name); });

// A slash makes the name a path, which is checked as given: /srv is no search folder, yet
// /srv/yt-dlp is found. The plain name is found in /usr/bin, not as "./yt-dlp".
TEST(FindOnSearchPath, TakesAPathAsItIsAndSearchesAPlainName)
{
    const FakeProgramFiles files({ "/usr/bin/yt-dlp", "./yt-dlp", "/srv/yt-dlp" }, kPath);
    EXPECT_EQ(platform::FindOnSearchPath("yt-dlp", files), "/usr/bin/yt-dlp");
    EXPECT_EQ(platform::FindOnSearchPath("/srv/yt-dlp", files), "/srv/yt-dlp");
    EXPECT_EQ(platform::FindOnSearchPath("./yt-dlp", files), "./yt-dlp");
    EXPECT_EQ(platform::FindOnSearchPath("/srv/other", files), std::nullopt);
    EXPECT_EQ(platform::FindOnSearchPath("", files), std::nullopt);
}

// A converter copied over from Windows, or any file this system cannot start, in the program
// folder: the lookup goes on to the next name as if it were not there.
struct CopiedConverter {
    const char* name;
    std::string bytes; // of FFMPEG.exe in the program folder, executable
    // True if the copied file itself is the result, false if the lookup must go on to bin/ffmpeg.
    bool taken;
};

// GoogleTest calls this to print a parameter, which keeps the raw bytes out of its output.
void PrintTo(const CopiedConverter& c, std::ostream* os)
{
    *os << c.name;
}

class LinuxProgramFilesTest : public testing::TestWithParam<CopiedConverter> { };

TEST_P(LinuxProgramFilesTest, TakesOnlyAProgramThisSystemRuns)
{
    namespace fs = std::filesystem;
    // mkdtemp writes the final name into this array, so it cannot be a constant string.
    char tmpl[] = "/tmp/zintaro-lookup-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "bin");
    // Every file gets the execute permission, so only its content can tell the cases apart.
    const auto executable = [](const fs::path& path, const std::string& bytes) {
        fakes::WriteBytes(path, bytes);
        fs::permissions(path, fs::perms::owner_all);
    };
    executable(dir / "FFMPEG.exe", GetParam().bytes);
    executable(dir / "bin" / "ffmpeg", "#!/bin/sh\n");
    // Only the search folders are replaced; the check of the file is the real one. An ffmpeg
    // installed on the test machine therefore cannot change the result.
    class OwnPath : public platform::LinuxProgramFiles {
    public:
        explicit OwnPath(std::string folder)
            : folder_(std::move(folder))
        {
        }
        std::vector<std::string> SearchFolders() const override { return { folder_ }; }

    private:
        std::string folder_;
    } files((dir / "bin").string());

    // The folder is passed with a closing slash, which dir.string() lacks.
    EXPECT_EQ(platform::LocateOutsideProgram(dir.string() + "/", "FFMPEG.exe", files),
        (GetParam().taken ? dir / "FFMPEG.exe" : dir / "bin" / "ffmpeg").string());
    fs::remove_all(dir);
}

// A program of the test machine itself, so its format suits the processor the test runs on.
std::string ElfProgram()
{
    return fakes::ReadBytes("/bin/true");
}

// The length 8 is given because the bytes contain zeros; without it the string would end after
// three.
INSTANTIATE_TEST_SUITE_P(Files, LinuxProgramFilesTest,
    testing::Values(CopiedConverter { "WindowsProgram", std::string("MZ\x90\0\3\0\0\0", 8), false },
        CopiedConverter { "TextWithoutInterpreter", "this is no program\n", false },
        CopiedConverter { "Empty", "", false },
        CopiedConverter { "Script", "#!/bin/sh\nexit 0\n", true },
        CopiedConverter { "ElfProgram", ElfProgram(), true }),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

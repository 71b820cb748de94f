// The program's side of the maker's web service: the real zintaro-server on loopback, fetched
// through the program's download seam, update files checked with its signature seam.
#include "ServerHarness.h"

#include "platform/linux/CurlDownload.h"
#include "platform/linux/SodiumSignature.h"
#include "platform/linux/SodiumSigning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using servertest::ReadFile;
using servertest::ServerProcess;
using servertest::TempDir;
using servertest::WriteFile;

// Counts what the seam reports.
struct Reports : platform::DownloadProgress {
    // OnData calls, counted per report and not per byte.
    int data = 0;
    int ends = 0;
    std::uint64_t lastBytes = 0;
    Decision OnData(std::uint64_t bytesSoFar, std::uint64_t) override
    {
        ++data;
        // The seam passes a running total, so the last value is the size of the whole transfer and
        // nothing is added up here.
        lastBytes = bytesSoFar;
        return Decision::Continue;
    }
    void OnEndOfData() override { ++ends; }
};

// Each test gets its own folders, server and download seam. Members are built in the order
// declared, so both folders exist before the server starts, and are destroyed in reverse, so the
// server ends before its folders are removed.
class ThroughSeam : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(updates.Path());
        // One entry per line: the page address, a tab, the media address. The server is already
        // running when this is written, so the mapped answer expected below needs the map to be
        // read after start.
        WriteFile(map, "http://www.youtube.com/watch?v=abc&list=x\thttp://media.example/abc.mp4\n");
    }
    platform::DownloadOutcome Fetch(
        const std::string& pathAndQuery, const fs::path& target, Reports* reports = nullptr)
    {
        return seam.Download(server.Url(pathAndQuery), target.string(), reports);
    }
    // "sign" a file, or "list" a folder, with the test key.
    void Sign(const fs::path& path, const char* command = "sign")
    {
        const std::string line = std::string(ZINTARO_SIGN_TOOL) + " " + command
            + " '" ZINTARO_KEYS_DIR "/test-update-signing.SECRET-TEST-ONLY' '" + path.string()
            + "' >/dev/null";
        ASSERT_EQ(std::system(line.c_str()), 0);
    }

    TempDir updates;
    TempDir program;
    fs::path map = program / "map.txt";
    // Started() must be asserted first in each test, since a server that failed to start leaves
    // port 0 in every URL.
    ServerProcess server { { "--update-dir", updates.Path().string(), "--resolver-map",
        (program / "map.txt").string() } };
    platform::CurlDownload seam { std::chrono::seconds(10) };
};

TEST_F(ThroughSeam, IdlePageAndResolverAnswersArriveAsFiles)
{
    ASSERT_TRUE(server.Started());
    Reports reports;
    EXPECT_EQ(Fetch("/api/downloadstats.php", program / "idle.html", &reports).result,
        platform::DownloadResult::Completed);
    EXPECT_NE(ReadFile(program / "idle.html").find("Zintaro"), std::string::npos);
    EXPECT_EQ(reports.ends, 1);

    // The page address goes out unencoded; its "&" must not cut it short.
    EXPECT_EQ(
        Fetch("/flv.php?param=http://www.youtube.com/watch?v=abc&list=x", program / "a.tdi").result,
        platform::DownloadResult::Completed);
    // The answer file is a status line and the media address, each ended by CRLF. Had the query
    // been cut at "&", the key would lack "list=x" and not match the map.
    EXPECT_EQ(ReadFile(program / "a.tdi"), "200\r\nhttp://media.example/abc.mp4\r\n");

    // Not mapped and no yt-dlp: try later, which leaves no answer file and the entry queued.
    EXPECT_EQ(Fetch("/flv.php?param=http://www.youtube.com/watch?v=unknown", program / "b.tdi")
                  .httpStatus,
        503);
    EXPECT_FALSE(fs::exists(program / "b.tdi"));
    // Only the file matters here. ReadFile gives an empty string if there is none, so the check
    // below holds with a refusal in the file as well as with no file.
    Fetch("/flv.php?param=ytsearch:unknown", program / "b.tdi");
    const std::string refusal = ReadFile(program / "b.tdi");
    EXPECT_FALSE(refusal.starts_with("200\r\n")) << refusal;

    // Without a param there is nothing to look up, which is a bad request and not a "try later".
    EXPECT_EQ(Fetch("/flv.php", program / "c.tdi").httpStatus, 400);
    EXPECT_FALSE(fs::exists(program / "c.tdi")) << "an error answer leaves no file";
}

TEST_F(ThroughSeam, UpdateFilesArriveWithSignaturesThatTellIntactFromTampered)
{
    ASSERT_TRUE(server.Started());
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Multiplying by 31 alone would repeat every 256 bytes; i / 977 shifts the pattern as it
        // goes. At i = 977 the sum is 30287 + 1, which leaves 80 as the low byte. A block lost or
        // swapped in transfer would thus show in the comparison.
        bytes[i] = static_cast<char>(i * 31 + i / 977);
    }
    WriteFile(updates / "English.tlf", bytes);
    Sign(updates / "English.tlf");
    WriteFile(updates / "Deutsch.tlf", "Zintaro\r\n");
    Sign(updates / "Deutsch.tlf");
    // Both versions are 9 bytes long, so the size in the list still fits and only the signature
    // can tell them apart.
    WriteFile(updates / "Deutsch.tlf", "Zintar0\r\n"); // changed after signing

    const auto key = platform::sodium::ParsePublicKey(
        ReadFile(ZINTARO_KEYS_DIR "/test-update-signing.public"));
    ASSERT_TRUE(key.has_value());
    platform::SodiumSignature signature(*key);
    // Name, "#" and size in bytes on each line, with Deutsch before English. The .sig files made
    // above are in the folder too but must not be listed.
    const std::string listText
        = "Deutsch.tlf#9\r\nEnglish.tlf#" + std::to_string(bytes.size()) + "\r\n";

    // Without a signed list the service lists the folder, and nothing vouches for that list.
    Fetch("/download/autoupdate/files.php", program / "update.txt");
    EXPECT_EQ(ReadFile(program / "update.txt"), listText);
    EXPECT_EQ(
        Fetch("/download/autoupdate/files.php.sig", program / "update.txt.sig").httpStatus, 404);
    // The 404 left no update.txt.sig, so the list has no signature beside it to verify against.
    EXPECT_EQ(signature.VerifyList((program / "update.txt").string()), std::nullopt);

    // The list a release signed is served as it is, its signature beside it.
    Sign(updates.Path(), "list");
    Fetch("/download/autoupdate/files.php", program / "update.txt");
    Fetch("/download/autoupdate/files.php.sig", program / "update.txt.sig");
    EXPECT_EQ(ReadFile(program / "update.txt"), listText);
    EXPECT_TRUE(signature.VerifyList((program / "update.txt").string()).has_value());
    for (const char* name : { "English.tlf", "Deutsch.tlf" }) {
        // Fresh counters for each file. The signature is fetched without them, so the counts below
        // belong to the file alone.
        Reports reports;
        const std::string path = std::string("/download/autoupdate/") + name;
        // The tampered file must download as completely as the intact one: transfer and signature
        // are judged separately.
        ASSERT_EQ(Fetch(path, program / name, &reports).result, platform::DownloadResult::Completed)
            << name;
        ASSERT_EQ(Fetch(path + ".sig", program / (std::string(name) + ".sig")).result,
            platform::DownloadResult::Completed);
        EXPECT_EQ(reports.ends, 1);
        EXPECT_EQ(reports.lastBytes, fs::file_size(program / name));
    }
    EXPECT_EQ(ReadFile(program / "English.tlf"), bytes);
    EXPECT_TRUE(signature.Verify((program / "English.tlf").string(), "English.tlf"));
    // A signature covers the name as well: intact English bytes offered as Deutsch.tlf must fail,
    // or one signed file could stand in for another.
    EXPECT_FALSE(signature.Verify((program / "English.tlf").string(), "Deutsch.tlf"));
    EXPECT_FALSE(signature.Verify((program / "Deutsch.tlf").string(), "Deutsch.tlf"));
}

TEST_F(ThroughSeam, NamesLeavingTheUpdateFolderGetNothing)
{
    ASSERT_TRUE(server.Started());
    WriteFile(program / "secret.txt", "not for the world");
    // The step upwards in several spellings: plain, with the slash encoded as %2F, with the dots
    // as %2e, with backslashes as %5C, and last an absolute path.
    for (const char* name : { "../secret.txt", "..%2Fsecret.txt", "%2e%2e/secret.txt",
             "a%5C..%5Csecret.txt", "/etc/passwd" }) {
        Reports reports;
        const auto outcome
            = Fetch(std::string("/download/autoupdate/") + name, program / "fetched", &reports);
        EXPECT_EQ(outcome.result, platform::DownloadResult::Failed) << name;
        EXPECT_EQ(outcome.httpStatus, 404) << name;
        // A refused request must not report an end of data, or the caller could take it for a
        // finished file.
        EXPECT_EQ(reports.ends, 0) << name;
        EXPECT_FALSE(fs::exists(program / "fetched")) << name;
    }
}

} // namespace

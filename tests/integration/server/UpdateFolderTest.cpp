// /download/autoupdate/: the list, the files and their signatures, names that try to
// leave the folder, a missing folder, and several large downloads at once.

#include "ServerHarness.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <curl/curl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace servertest;
namespace fs = std::filesystem;

namespace {

// Each test starts a real server process on a folder tree the fixture has just written, asks it
// over HTTP, and compares status, headers and body with what lies on disk. The list is plain text,
// one "name#size" entry per CR LF line, so the expected lists are written out as literal strings.
// Files changed while a server runs must show in its next answer. In the large download test each
// thread fills only its own slot, and the slots are read after all threads are joined.
const std::string kSecret = "SECRET outside the update folder";

// The content depends only on the size, so a test calls this again to get the expected bytes. As 7
// and 256 share no factor, any 256 bytes in a row hold each byte value once: index 1 gives 7,
// index 37 gives 259 % 256 = 3.
std::string BinaryBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7) % 256); // NUL, CR, LF and high bytes among them
    }
    return bytes;
}

class UpdateFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One level above the served folder, so a single step up that got through would reach it
        // and show its text in the body.
        WriteFile(dir / "secret", kSecret);
        WriteFile(update / "a.txt", "hello");
        WriteFile(update / "a.txt.sig", BinaryBytes(64));
        WriteFile(update / "b.bin", BinaryBytes(1000));
        WriteFile(update / "empty.txt", "");
        WriteFile(update / "sub/c.dat", "content");
        WriteFile(update / "sub/c.dat.sig", "sig of c");
        WriteFile(update / ".hidden", "hidden");
        WriteFile(update / ".git/config", "hidden folder");
        // The list puts # between name and size, so "x#y#27" could not be split with certainty.
        WriteFile(update / "x#y", "not expressible in the list");
        // Two links lead out, one to a file and one to a folder; "inner" stays inside and must be
        // offered like a.txt, with the size of its target.
        fs::create_symlink(dir / "secret", update / "out");
        fs::create_symlink(dir.Path(), update / "up");
        fs::create_symlink("a.txt", update / "inner");
    }
    // The name goes in unescaped, so the percent signs, dots and backslashes of a test stay as it
    // wrote them.
    std::string FileUrl(ServerProcess& server, const std::string& name)
    {
        return server.Url("/download/autoupdate/" + name);
    }

    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    const fs::path update = dir / "update";
};

TEST_F(UpdateFolder, ListsNameAndSizeOfEachOfferedFile)
{
    ServerProcess server({ "--update-dir", update.string() });
    ASSERT_TRUE(server.Started());
    const auto list = HttpGet(server.Url("/download/autoupdate/files.php"));
    EXPECT_EQ(list.status, 200);
    // Sorted; no signatures, hidden files, names the list cannot carry, or links leading out.
    EXPECT_EQ(list.body, "a.txt#5\r\nb.bin#1000\r\nempty.txt#0\r\ninner#5\r\nsub/c.dat#7\r\n");
}

TEST_F(UpdateFolder, ServesFilesAndSignaturesByteForByte)
{
    ServerProcess server({ "--update-dir", update.string() });
    ASSERT_TRUE(server.Started());
    for (const char* name :
        { "a.txt", "a.txt.sig", "b.bin", "empty.txt", "sub/c.dat", "sub/c.dat.sig", "inner" }) {
        SCOPED_TRACE(name);
        const auto answer = HttpGet(FileUrl(server, name));
        // Read through the file system, so for "inner" this follows the link and expects the
        // "hello" of a.txt.
        const std::string expected = ReadFile(update / name);
        EXPECT_TRUE(answer.transferred);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "application/octet-stream");
        EXPECT_EQ(answer.contentLength, static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(answer.body, expected);
    }
}

TEST_F(UpdateFolder, AnswersHeadAndRanges)
{
    ServerProcess server({ "--update-dir", update.string() });
    ASSERT_TRUE(server.Started());

    const auto head = HttpGet(FileUrl(server, "b.bin"), { .head = true, .range = {} });
    EXPECT_EQ(head.status, 200);
    // HEAD announces the length of the whole file while the body stays empty.
    EXPECT_EQ(head.contentLength, 1000);
    EXPECT_EQ(head.body, "");

    // Both ends of an HTTP range are included: 990-999 is ten bytes, the same as the rest of the
    // 1000 from index 990.
    const auto part = HttpGet(FileUrl(server, "b.bin"), { .head = false, .range = "990-999" });
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, BinaryBytes(1000).substr(990));
}

TEST_F(UpdateFolder, ServesNothingOutsideTheFolder)
{
    ServerProcess server({ "--update-dir", update.string() });
    ASSERT_TRUE(server.Started());
    // Some of these, such as "sub/../a.txt" and "sub//c.dat", would resolve to an offered file:
    // the spelling alone must be refused. "%252e" becomes "%2e" when decoded once, and only a
    // second decoding would turn it into a dot.
    for (const char* name : {
             "../secret",
             "..%2Fsecret",
             "%2e%2e/secret",
             "%2E%2E%2Fsecret",
             "..%5Csecret",
             "..\\secret",
             "sub/../../secret",
             "sub/%2e%2e/%2e%2e/secret",
             "sub/../a.txt",
             "./a.txt",
             "sub//c.dat",
             "/etc/passwd",
             "%2Fetc%2Fpasswd",
             "C:secret",
             "C%3A%5Csecret",
             "sub%5Cc.dat",
             "a.txt%00",
             "a.txt%00.sig",
             "%00",
             "out",
             "up/secret",
             ".hidden",
             ".git/config",
             "sub",
             "sub/",
             "%252e%252e/secret",
         }) {
        SCOPED_TRACE(name);
        const auto answer = HttpGet(FileUrl(server, name));
        EXPECT_TRUE(answer.transferred);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.find("SECRET"), std::string::npos);
        EXPECT_EQ(answer.body.find("root:"), std::string::npos);
    }
}

// A list a release signed is the list, served as it is, and is itself no update file.
TEST_F(UpdateFolder, SignedListIsServedAsItIs)
{
    // Names one file where the folder offers five, so a list built from the folder could not pass
    // for it.
    const std::string signedList = "a.txt#5\r\n";
    WriteFile(update / "files.php", signedList);
    WriteFile(update / "files.php.sig", BinaryBytes(72));
    ServerProcess server({ "--update-dir", update.string() });
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(HttpGet(server.Url("/download/autoupdate/files.php")).body, signedList);
    EXPECT_EQ(HttpGet(FileUrl(server, "files.php.sig")).body, BinaryBytes(72));

    // Without the signed list the same running server builds its own again; files.php.sig still
    // lies there and must not be listed.
    fs::remove(update / "files.php");
    EXPECT_EQ(HttpGet(server.Url("/download/autoupdate/files.php")).body,
        "a.txt#5\r\nb.bin#1000\r\nempty.txt#0\r\ninner#5\r\nsub/c.dat#7\r\n");
}

TEST_F(UpdateFolder, MissingFolderListsEmptyAndServesNothingUntilItAppears)
{
    // Only a path so far; the folder comes into being with the first file written to it below.
    const fs::path later = dir / "later";
    ServerProcess unset({});
    ServerProcess missing({ "--update-dir", later.string() });
    ASSERT_TRUE(unset.Started());
    ASSERT_TRUE(missing.Started());
    for (ServerProcess* server : { &unset, &missing }) {
        const auto list = HttpGet(server->Url("/download/autoupdate/files.php"));
        EXPECT_EQ(list.status, 200);
        EXPECT_EQ(list.body, "");
        EXPECT_EQ(HttpGet(server->Url("/download/autoupdate/a.txt")).status, 404);
    }

    // The server is already running, so it has to look for the folder again at a request, not just
    // at its start.
    WriteFile(later / "a.txt", "hello");
    EXPECT_EQ(HttpGet(missing.Url("/download/autoupdate/files.php")).body, "a.txt#5\r\n");
    EXPECT_EQ(HttpGet(missing.Url("/download/autoupdate/a.txt")).body, "hello");
}

// What a download received: its length and the bytes at a few marked places.
struct Received {
    std::uint64_t bytes = 0;
    std::string head;
    std::string tail; // the last 16 bytes
};

// The write callback of libcurl, called once per chunk of any size. It keeps at most 16 bytes from
// each end, so the downloads do not pile up in the test's own memory. Returning anything but n
// would make curl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& received = *static_cast<Received*>(target);
    const std::size_t n = size * count;
    if (received.head.size() < 16) {
        // Takes only what is still lacking: with 10 bytes held and a chunk of 100, it adds 6.
        received.head.append(data, std::min<std::size_t>(16 - received.head.size(), n));
    }
    if (n >= 16) {
        received.tail.assign(data + n - 16, 16);
    } else {
        // A short chunk joins the bytes before it, so an end mark split over two chunks is still
        // found whole: 16 held and 5 new make 21, and the oldest 5 go.
        received.tail.append(data, n);
        received.tail.erase(0, received.tail.size() > 16 ? received.tail.size() - 16 : 0);
    }
    received.bytes += n;
    return n;
}

TEST_F(UpdateFolder, StreamsSeveralLargeFilesAtOnceInLittleMemory)
{
    constexpr std::uint64_t kSize = 256ull << 20;
    constexpr int kDownloads = 5;
    {
        // Sparse: no disk used, and zeros but for marks at both ends.
        WriteFile(update / "large.bin", "BEGIN-OF-FILE-01");
        // Growing the file fills it with zeros up to 16 bytes short of kSize; the appended 16-byte
        // mark then brings it to exactly 268435456.
        fs::resize_file(update / "large.bin", kSize - 16);
        std::ofstream out(update / "large.bin", std::ios::binary | std::ios::app);
        out << "END-OF-THE-FILE!";
    }
    ServerProcess server({ "--update-dir", update.string() });
    ASSERT_TRUE(server.Started());

    std::array<Received, kDownloads> received;
    // Starts at zero, so a transfer that fails shows as status 0 and not as 200.
    std::array<long, kDownloads> status {};
    std::vector<std::thread> downloads;
    for (int i = 0; i < kDownloads; ++i) {
        // i is copied because the loop goes on changing it; what is captured by reference outlives
        // the threads, which are joined below.
        downloads.emplace_back([&, i] {
            CURL* curl = curl_easy_init();
            const std::string url = FileUrl(server, "large.bin");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            // Keeps libcurl from using signals for its timeouts, which does not go together with
            // several threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L); // a guard, not a measure
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received[static_cast<std::size_t>(i)]);
            if (curl_easy_perform(curl) == CURLE_OK) {
                curl_easy_getinfo(
                    curl, CURLINFO_RESPONSE_CODE, &status[static_cast<std::size_t>(i)]);
            }
            curl_easy_cleanup(curl);
        });
    }
    // The program's small requests still get through while the big ones run.
    EXPECT_EQ(HttpGet(server.Url("/download/autoupdate/files.php")).status, 200);
    // Nothing may leave the test before this, as destroying a thread still joinable ends the whole
    // process; joining also makes the slots ready to read.
    for (auto& download : downloads) {
        download.join();
    }

    for (std::size_t i = 0; i < kDownloads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(status[i], 200);
        EXPECT_EQ(received[i].bytes, kSize);
        EXPECT_EQ(received[i].head, "BEGIN-OF-FILE-01");
        EXPECT_EQ(received[i].tail, "END-OF-THE-FILE!");
    }
    // Read whole, one file alone would be 256 MiB.
    EXPECT_LT(PeakResidentKiB(server.Pid()), 64 * 1024);
    // Five downloads and the one list request make six.
    const auto lines = server.LogLines(kDownloads + 1);
    // Only the end of a line is compared, so whatever the log puts before the method does not
    // matter, and the list request is not counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) {
                      return line.ends_with(
                          "GET /download/autoupdate/large.bin 200 " + std::to_string(kSize));
                  }),
        kDownloads);
}

} // namespace

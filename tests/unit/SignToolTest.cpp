// The real zintaro-sign, run as a release manager would.
#include "fakes/FileBytes.h"
#include "platform/linux/SodiumSignature.h"
#include "platform/linux/SodiumSigning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using fakes::ReadBytes;
using fakes::WriteBytes;

// Exit statuses of the tool. kFailed means the work itself did not succeed, such as a signature
// that does not match or a missing file; kUsage covers wrong arguments and also key files that
// cannot be used as the key asked for.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Gives each test its own temporary folder. The files under test live in its "work" subfolder and
// the captured stderr lies beside it, so that Entries sees only what the test and the tool have
// put there.
class SignToolTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zintaro-signtool-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "work");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const char* name) const { return (dir / "work" / name).string(); }

    // Runs the tool with its stderr kept in `errors`; returns its exit status.
    int Run(const std::vector<std::string>& args)
    {
        // posix_spawn takes char* without const, hence the casts. The pointers lead into the
        // strings of args, which must stay alive and unchanged until the call returns.
        std::vector<char*> argv { const_cast<char*>(ZINTARO_SIGN_TOOL) };
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        // The argument list has to end with a null pointer, as its length is not passed.
        argv.push_back(nullptr);
        const std::string errorsPath = (dir / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The redirections are carried out in the child, so the test's own output is not affected.
        // The tool's stdout is dropped.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // O_TRUNC empties the file on each run, so errors never mixes the messages of two runs.
        posix_spawn_file_actions_addopen(
            &actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number directly. The -1 returned here equals none of the
        // tool's statuses, so a comparison with any of them fails too.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return -1;
        }
        // The child must have ended before its stderr is read, or the text could be incomplete.
        int status = 0;
        ::waitpid(pid, &status, 0);
        errors = ReadBytes(errorsPath);
        // A tool ended by a signal has no exit status and gives -1, so a crash is not taken for
        // kFailed.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Lists the top level of the work folder, hidden files and folders included. It is sorted
    // because directory_iterator promises no order.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "work")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    // The stderr text of the latest Run only; each run that starts replaces it.
    std::string errors;
};

TEST_F(SignToolTest, KeygenSignVerifyRoundTripAgreesWithTheSeam)
{
    const std::string pub = Path("release.public"), secret = Path("release.secret");
    const std::string file = Path("Zintaro");
    ASSERT_EQ(Run({ "keygen", pub, secret }), kDone) << errors;

    struct stat st { };
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the secret key is for its owner only";
    std::string error;
    // Both key files are read back through the library as well, so the tool's format is checked
    // against the reader and not only against the tool itself.
    const auto publicKey = platform::sodium::ReadPublicKeyFile(pub, error);
    ASSERT_TRUE(publicKey) << error;
    EXPECT_TRUE(platform::sodium::ReadSecretKeyFile(secret, error)) << error;

    // 3u << 20 is 3145728 bytes, three mebibytes, so more than a tiny file is signed.
    WriteBytes(file, std::string(3u << 20, 'z'));
    ASSERT_EQ(Run({ "sign", secret, file }), kDone) << errors;
    // The signature stands in a file of its own beside the signed one, which stays unchanged.
    EXPECT_EQ(fs::file_size(file + ".sig"), 64u);
    EXPECT_EQ(Run({ "verify", pub, file }), kDone) << errors;
    // Same file, key and signature, checked by the class directly. The second argument is the name
    // the file was signed for, by default its file name.
    EXPECT_TRUE(platform::SodiumSignature(*publicKey).Verify(file, "Zintaro"));

    // One more byte at the end is enough to make the old signature fail, in the tool and in the
    // class alike.
    WriteBytes(file, std::string(3u << 20, 'z') + "!");
    EXPECT_EQ(Run({ "verify", pub, file }), kFailed);
    EXPECT_NE(errors, "");
    EXPECT_FALSE(platform::SodiumSignature(*publicKey).Verify(file, "Zintaro"));

    // Signing again replaces the old signature and leaves no temporary behind.
    ASSERT_EQ(Run({ "sign", secret, file }), kDone) << errors;
    EXPECT_EQ(Run({ "verify", pub, file }), kDone) << errors;
    EXPECT_EQ(Entries(),
        (std::vector<std::string> {
            "Zintaro", "Zintaro.sig", "release.public", "release.secret" }));
}

TEST_F(SignToolTest, CommittedTestKeysSignAndVerify)
{
    // The file lies in the temporary folder, and its signature is written next to it, so the key
    // folder is only read.
    const std::string file = Path("update.bin");
    WriteBytes(file, "test update");
    ASSERT_EQ(
        Run({ "sign", ZINTARO_KEYS_DIR "/test-update-signing.SECRET-TEST-ONLY", file }), kDone)
        << errors;
    EXPECT_EQ(Run({ "verify", ZINTARO_KEYS_DIR "/test-update-signing.public", file }), kDone)
        << errors;
}

// A file is signed for its name in the update folder: its own file name unless one is given.
TEST_F(SignToolTest, SignsForTheNameTheFileIsOfferedUnder)
{
    const std::string secret = ZINTARO_KEYS_DIR "/test-update-signing.SECRET-TEST-ONLY";
    const std::string pub = ZINTARO_KEYS_DIR "/test-update-signing.public";
    const std::string file = Path("English.tlf");
    WriteBytes(file, "texts");
    ASSERT_EQ(Run({ "sign", secret, file }), kDone) << errors;
    EXPECT_EQ(Run({ "verify", pub, file }), kDone) << errors;
    // Content, key and signature all match; only the name differs. The name is therefore part of
    // what is signed, and one file cannot be passed off as another.
    EXPECT_EQ(Run({ "verify", pub, file, "Options.ini" }), kFailed);

    // Signing under a path replaces the signature made for the plain name, which is why the check
    // without a name fails two lines further on.
    ASSERT_EQ(Run({ "sign", secret, file, "lang/English.tlf" }), kDone) << errors;
    EXPECT_EQ(Run({ "verify", pub, file, "lang/English.tlf" }), kDone) << errors;
    EXPECT_EQ(Run({ "verify", pub, file }), kFailed);
    std::string error;
    const auto publicKey = platform::sodium::ReadPublicKeyFile(pub, error);
    ASSERT_TRUE(publicKey) << error;
    EXPECT_TRUE(platform::SodiumSignature(*publicKey).Verify(file, "lang/English.tlf"));
}

// The list of a folder as the service offers it, signed with its time; the seam reads the time
// back, and the list and its signature are no update files themselves.
TEST_F(SignToolTest, ListsAndSignsAFolder)
{
    const std::string secret = ZINTARO_KEYS_DIR "/test-update-signing.SECRET-TEST-ONLY";
    const std::string pub = ZINTARO_KEYS_DIR "/test-update-signing.public";
    fs::create_directory(dir / "work/sub");
    WriteBytes(Path("b.txt"), "bee");
    WriteBytes(Path("sub/a.dat"), "a");
    // A signature file and a hidden file are put in to show that the list leaves both out.
    WriteBytes(Path("b.txt.sig"), "signature");
    WriteBytes(Path(".hidden"), "h");
    ASSERT_EQ(Run({ "list", secret, (dir / "work").string(), "1765800000" }), kDone) << errors;
    // Each line is the path relative to the folder, "#" and the size in bytes: "bee" gives
    // b.txt#3, and the single letter in the subfolder gives sub/a.dat#1.
    EXPECT_EQ(ReadBytes(Path("files.php")), "b.txt#3\r\nsub/a.dat#1\r\n");
    EXPECT_EQ(Run({ "verify-list", pub, Path("files.php") }), kDone) << errors;
    std::string error;
    const auto publicKey = platform::sodium::ReadPublicKeyFile(pub, error);
    ASSERT_TRUE(publicKey) << error;
    platform::SodiumSignature signature(*publicKey);
    EXPECT_EQ(signature.VerifyList(Path("files.php")), 1765800000);

    // Listed again: the list leaves itself out, and the new time replaces the old.
    ASSERT_EQ(Run({ "list", secret, (dir / "work").string() }), kDone) << errors;
    EXPECT_EQ(ReadBytes(Path("files.php")), "b.txt#3\r\nsub/a.dat#1\r\n");
    // No time was given, so the tool takes one itself, and it has to be later than the fixed one
    // above. value_or(0) turns a failed check into a time that cannot pass.
    EXPECT_GT(signature.VerifyList(Path("files.php")).value_or(0), 1765800000);
    EXPECT_EQ(Entries(),
        (std::vector<std::string> {
            ".hidden", "b.txt", "b.txt.sig", "files.php", "files.php.sig", "sub" }));

    // A list's signature is not a file's, nor the other way round.
    EXPECT_EQ(Run({ "verify", pub, Path("files.php") }), kFailed);
    // Replaces the made-up b.txt.sig with a real signature, so the next check fails over the kind
    // of signature and not over unreadable bytes.
    ASSERT_EQ(Run({ "sign", secret, Path("b.txt") }), kDone) << errors;
    EXPECT_EQ(Run({ "verify-list", pub, Path("b.txt") }), kFailed);
    // A time that is no number is a mistake in the call, while a folder that does not exist is a
    // failure of the work.
    EXPECT_EQ(Run({ "list", secret, (dir / "work").string(), "yesterday" }), kUsage);
    EXPECT_EQ(Run({ "list", secret, Path("missing") }), kFailed);
}

TEST_F(SignToolTest, KeygenNeverOverwrites)
{
    const std::string pub = Path("a.public"), secret = Path("a.secret");
    // Each half of the pair is tried as the file that already exists.
    for (const std::string& existing : { pub, secret }) {
        // Starts the round with an empty folder; otherwise the file from the round before would
        // still be there and the count of one would not hold.
        fs::remove_all(dir / "work");
        fs::create_directory(dir / "work");
        WriteBytes(existing, "precious");

        EXPECT_EQ(Run({ "keygen", pub, secret }), kFailed) << existing;
        EXPECT_NE(errors, "");
        EXPECT_EQ(ReadBytes(existing), "precious");
        // The one entry is the file that was there. If only the secret file exists, no new public
        // key may remain without its partner.
        EXPECT_EQ(Entries().size(), 1u) << "no half pair is left behind";
    }
}

// One row of the table below: the arguments to run with and the exit status expected.
struct ExitCase {
    // Also becomes the end of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::vector<std::string> args; // "@name" is a path in the work folder
    int status;
};

// GoogleTest finds this function through the namespace of ExitCase and shows the name in its
// messages instead of the bytes of the struct.
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the table row to the fixture, so each row runs as a test of its own with a new folder and
// new keys.
class SignToolExitTest : public SignToolTest, public testing::WithParamInterface<ExitCase> { };

TEST_P(SignToolExitTest, ExitsWithItsStatusAndSaysWhy)
{
    // A signed file, its key pair and a second public key to test against.
    WriteBytes(Path("file"), "payload");
    // The same content as "file" but without a signature beside it.
    WriteBytes(Path("unsigned"), "payload");
    ASSERT_EQ(Run({ "keygen", Path("own.public"), Path("own.secret") }), kDone) << errors;
    ASSERT_EQ(Run({ "keygen", Path("other.public"), Path("other.secret") }), kDone) << errors;
    ASSERT_EQ(Run({ "sign", Path("own.secret"), Path("file") }), kDone) << errors;
    WriteBytes(Path("bad.public"), "not a key\n");
    // These are all hex digits, so the text looks like a key, but the tool has to refuse it as
    // damaged.
    WriteBytes(Path("bad.secret"), std::string(128, 'f') + "\n");

    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        // "@file" becomes the path of "file" in the work folder, with the "@" dropped. A plain
        // argument such as "Zintaro" is passed on as it stands.
        args.push_back(arg.starts_with('@') ? Path(arg.c_str() + 1) : arg);
    }
    EXPECT_EQ(Run(args), GetParam().status);
    if (GetParam().status != kDone) {
        EXPECT_NE(errors, "") << "a failure says why on stderr";
    }
}

// "file" was signed for its own name, so OtherName fails although key and content match. The rows
// with a bad, missing or swapped key expect kUsage, whereas a missing file or signature gives
// kFailed. TooManyArguments has one argument more than the optional name that verify accepts.
INSTANTIATE_TEST_SUITE_P(SignTool, SignToolExitTest,
    testing::Values(ExitCase { "GoodSignature", { "verify", "@own.public", "@file" }, kDone },
        ExitCase { "OtherKey", { "verify", "@other.public", "@file" }, kFailed },
        ExitCase { "NoSignatureFile", { "verify", "@own.public", "@unsigned" }, kFailed },
        ExitCase { "FileMissing", { "verify", "@own.public", "@missing" }, kFailed },
        ExitCase { "SignMissingFile", { "sign", "@own.secret", "@missing" }, kFailed },
        ExitCase { "NoArguments", {}, kUsage },
        ExitCase { "UnknownCommand", { "check", "@own.public", "@file" }, kUsage },
        ExitCase { "TooFewArguments", { "verify", "@file" }, kUsage },
        ExitCase {
            "TooManyArguments", { "verify", "@own.public", "@file", "file", "@file" }, kUsage },
        ExitCase { "OtherName", { "verify", "@own.public", "@file", "Zintaro" }, kFailed },
        ExitCase { "MalformedPublicKey", { "verify", "@bad.public", "@file" }, kUsage },
        ExitCase { "MissingPublicKey", { "verify", "@none.public", "@file" }, kUsage },
        ExitCase { "SecretKeyGivenAsPublic", { "verify", "@own.secret", "@file" }, kUsage },
        ExitCase { "DamagedSecretKey", { "sign", "@bad.secret", "@unsigned" }, kUsage },
        ExitCase { "PublicKeyGivenAsSecret", { "sign", "@own.public", "@unsigned" }, kUsage },
        ExitCase { "KeygenOneFileTwice", { "keygen", "@k", "@k" }, kUsage }),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

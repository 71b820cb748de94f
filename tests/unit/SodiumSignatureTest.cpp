/*
 * Signs files in a temporary folder with the test key pair and checks which of them
 * platform::SodiumSignature accepts. SignedFile writes the data and, beside it, a ".sig" file;
 * Verify is given only the path and a name, so a test can change either file on disk between two
 * calls. Lists take their own way through SignList and VerifyList, which hands back the signing
 * time. The last tests cover keys as text: what the parsers accept, and that the two halves of a
 * secret key belong together. The key files are read from ZINTARO_KEYS_DIR.
 */
#include "platform/linux/SodiumSignature.h"
#include "fakes/FileBytes.h"
#include "platform/linux/SodiumSigning.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
namespace sodium = platform::sodium;

namespace {

using fakes::ReadBytes;
using fakes::WriteBytes;

// The same size and seed give the same bytes on every run, because the standard fixes the sequence
// of std::mt19937. The cast keeps the low eight bits of each number.
std::string SomeBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    return data;
}

// A key file that cannot be read fails the test with the reason, and a default key is returned so
// that the caller can go on. ASSERT_TRUE cannot be used here: it returns without a value, which
// only a void function allows.
sodium::SecretKey TestSecretKey()
{
    std::string error;
    auto key = sodium::ReadSecretKeyFile(
        ZINTARO_KEYS_DIR "/test-update-signing.SECRET-TEST-ONLY", error);
    EXPECT_TRUE(key) << error;
    return key.value_or(sodium::SecretKey {});
}

sodium::PublicKey TestPublicKey()
{
    std::string error;
    auto key = sodium::ReadPublicKeyFile(ZINTARO_KEYS_DIR "/test-update-signing.public", error);
    EXPECT_TRUE(key) << error;
    return key.value_or(sodium::PublicKey {});
}

class SignatureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the X characters, so this has to be a
        // writable array and not a pointer to a literal. Each test gets a folder of its own.
        char tmpl[] = "/tmp/zintaro-signature-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes `data` to a file and its signature beside it; returns the file's path.
    std::string SignedFile(const std::string& data, const sodium::SecretKey& key)
    {
        const std::string path = (dir / "Zintaro").string();
        WriteBytes(path, data);
        std::string error;
        // The name signed here is "Zintaro", so a test has to pass the same name to Verify for the
        // file to be accepted.
        const auto signature = sodium::SignFile(path, "Zintaro", key, error);
        EXPECT_TRUE(signature) << error;
        if (signature) {
            WriteBytes(path + ".sig", std::string(signature->begin(), signature->end()));
        }
        return path;
    }

    fs::path dir;
};

// One way to spoil a correctly signed file. `apply` gets the path of the file; the signature lies
// at that path plus ".sig".
struct Tampering {
    const char* name;
    std::function<void(const std::string& file)> apply;
};

// GoogleTest finds this by argument-dependent lookup and prints a case by its name, rather than as
// the raw bytes of the struct.
void PrintTo(const Tampering& c, std::ostream* os)
{
    *os << c.name;
}

// Reads the whole file, lets `change` edit the bytes in memory and writes them back. Changes that
// index or call pop_back need a file that is not empty.
void Rewrite(const std::string& path, const std::function<void(std::string&)>& change)
{
    std::string data = ReadBytes(path);
    change(data);
    WriteBytes(path, data);
}

// Each entry starts from a file of 100000 bytes with a good signature and spoils one thing. The
// first, for example, flips the lowest bit of byte 50000 and leaves the length as it was. The
// lambdas read keys only when they run, not while this table is being built.
const Tampering kTamperings[] = {
    { "OneByteOfTheFileChanged",
        [](const std::string& f) { Rewrite(f, [](std::string& d) { d[d.size() / 2] ^= 0x01; }); } },
    { "ByteAppendedToTheFile",
        [](const std::string& f) { Rewrite(f, [](std::string& d) { d += '\0'; }); } },
    { "LastByteOfTheFileCut",
        [](const std::string& f) { Rewrite(f, [](std::string& d) { d.pop_back(); }); } },
    { "FileGone", [](const std::string& f) { fs::remove(f); } },
    { "SignatureMissing", [](const std::string& f) { fs::remove(f + ".sig"); } },
    { "SignatureEmpty", [](const std::string& f) { WriteBytes(f + ".sig", ""); } },
    { "SignatureTruncated",
        [](const std::string& f) { Rewrite(f + ".sig", [](std::string& d) { d.pop_back(); }); } },
    { "SignatureWithAByteMore",
        [](const std::string& f) { Rewrite(f + ".sig", [](std::string& d) { d += 'x'; }); } },
    { "SignatureBitFlipped",
        [](const std::string& f) { Rewrite(f + ".sig", [](std::string& d) { d[5] ^= 0x20; }); } },
    { "SignatureGarbage", [](const std::string& f) { WriteBytes(f + ".sig", SomeBytes(64, 7)); } },
    { "SignatureAsHexText",
        [](const std::string& f) {
            Rewrite(f + ".sig", [](std::string& d) {
                // ToHexLine returns a new string before `d` is assigned, so the pointer into `d`
                // stays valid for the whole call.
                d = sodium::ToHexLine(reinterpret_cast<const unsigned char*>(d.data()), d.size());
            });
        } },
    { "SignedWithAnotherKey",
        [](const std::string& f) {
            std::string error;
            const auto signature
                = sodium::SignFile(f, "Zintaro", sodium::GenerateKeyPair().secretKey, error);
            WriteBytes(f + ".sig", std::string(signature->begin(), signature->end()));
        } },
    // Good bytes and key, but signed as another file of the update folder.
    { "SignedForAnotherName",
        [](const std::string& f) {
            std::string error;
            const auto signature = sodium::SignFile(f, "English.tlf", TestSecretKey(), error);
            WriteBytes(f + ".sig", std::string(signature->begin(), signature->end()));
        } },
    // The signature of a list that holds exactly these bytes.
    { "ListSignatureOfTheSameBytes",
        [](const std::string& f) {
            std::string error;
            const auto signature = sodium::SignList(f, 1, TestSecretKey(), error);
            // SignList puts the time in front of the signature. Cutting it off leaves a signature
            // of the normal length, so the refusal has to come from what was signed and not from
            // the size.
            WriteBytes(f + ".sig", signature->substr(sodium::kListDateBytes));
        } },
    // The right key but plain Ed25519 instead of the prehashed mode: the modes must not mix.
    { "PlainEd25519SignatureOfTheFile",
        [](const std::string& f) {
            const std::string data = ReadBytes(f);
            unsigned char signature[crypto_sign_BYTES];
            // The length pointer may be null because a detached signature is always
            // crypto_sign_BYTES long.
            crypto_sign_detached(signature, nullptr,
                reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                TestSecretKey().bytes.data());
            WriteBytes(f + ".sig", std::string(std::begin(signature), std::end(signature)));
        } },
};

class SignatureTamperingTest : public SignatureTest,
                               public testing::WithParamInterface<Tampering> { };

TEST_P(SignatureTamperingTest, IsRefused)
{
    const std::string file = SignedFile(SomeBytes(100000, 1), TestSecretKey());
    platform::SodiumSignature signature(TestPublicKey());
    // Without this check a broken setup would make every tampering look refused. The same object
    // verifies again below, so it must read the files anew and not remember its first answer.
    ASSERT_TRUE(signature.Verify(file, "Zintaro")) << "the untouched file must pass first";

    GetParam().apply(file);
    EXPECT_FALSE(signature.Verify(file, "Zintaro"));
}

INSTANTIATE_TEST_SUITE_P(Signature, SignatureTamperingTest, testing::ValuesIn(kTamperings),
    [](const auto& p) { return std::string(p.param.name); });

// A file of zero bytes is still a file with a valid signature, unlike the missing file among the
// tampering cases.
TEST_F(SignatureTest, EmptyFileSignsAndVerifies)
{
    const std::string file = SignedFile("", TestSecretKey());
    EXPECT_TRUE(platform::SodiumSignature(TestPublicKey()).Verify(file, "Zintaro"));
}

// The name is part of what is signed: the same bytes pass under their own name only, also
// where one name is the start of another.
TEST_F(SignatureTest, NameIsPartOfTheSignature)
{
    const std::string file = SignedFile("texts", TestSecretKey());
    platform::SodiumSignature signature(TestPublicKey());
    EXPECT_TRUE(signature.Verify(file, "Zintaro"));
    // Near misses of the signed name: empty, other case, a trailing space, one letter short, an
    // added ending and a folder in front. The last is an unrelated name.
    for (const char* other :
        { "", "zintaro", "Zintaro ", "Zintar", "Zintaro.ex_", "sub/Zintaro", "Options.ini" }) {
        EXPECT_FALSE(signature.Verify(file, other)) << other;
    }
}

// The list's signature carries its time: read back when good; the list changed, the time
// changed, or a file's signature in its place are refused.
TEST_F(SignatureTest, ListSignatureCarriesItsTime)
{
    const std::string list = (dir / "update.txt").string();
    WriteBytes(list, "English.tlf#12\r\nZintaro#345\r\n");
    std::string error;
    const std::int64_t signedAt = 1765800000;
    const auto listSignature = sodium::SignList(list, signedAt, TestSecretKey(), error);
    ASSERT_TRUE(listSignature) << error;
    // The layout is the time first, then the signature. The changes below rely on that order.
    ASSERT_EQ(listSignature->size(), sodium::kListDateBytes + sodium::kSignatureBytes);
    WriteBytes(list + ".sig", *listSignature);
    platform::SodiumSignature signature(TestPublicKey());
    // VerifyList returns an optional, so this fails both when the list is refused and when another
    // time comes back.
    EXPECT_EQ(signature.VerifyList(list), signedAt);
    EXPECT_FALSE(signature.Verify(list, "files.php")); // not a file's signature

    std::string laterDate = *listSignature;
    // Index 7 lies in the time in front of the signature, so the signature's own bytes stay as
    // they were. The refusal shows that the time is covered by it.
    laterDate[7] = static_cast<char>(laterDate[7] + 1);
    WriteBytes(list + ".sig", laterDate);
    EXPECT_EQ(signature.VerifyList(list), std::nullopt);

    // The good signature is put back first, so that the changed list is the only fault. Going from
    // 12 to 13 keeps the list's length the same.
    WriteBytes(list + ".sig", *listSignature);
    WriteBytes(list, "English.tlf#13\r\nZintaro#345\r\n");
    EXPECT_EQ(signature.VerifyList(list), std::nullopt);

    const auto fileSignature = sodium::SignFile(list, "files.php", TestSecretKey(), error);
    // Eight zero bytes stand where the time would be, which gives a file's signature the length of
    // a list's. It has to be refused for its kind and not for its size.
    WriteBytes(list + ".sig",
        std::string(8, '\0') + std::string(fileSignature->begin(), fileSignature->end()));
    EXPECT_EQ(signature.VerifyList(list), std::nullopt);
}

// Prehashing reads in chunks: a file over many chunks, with the change in the last one, shows
// that every chunk is hashed and not only the first.
TEST_F(SignatureTest, LargeFileVerifiesAndItsLastByteCounts)
{
    // 24u << 20 is 25165824 bytes, or 24 MiB.
    std::string data = SomeBytes(24u << 20, 3);
    const std::string file = SignedFile(data, TestSecretKey());
    platform::SodiumSignature signature(TestPublicKey());
    EXPECT_TRUE(signature.Verify(file, "Zintaro"));

    // Only the lowest bit of the last byte changes, and the ".sig" file still belongs to the
    // earlier content.
    data.back() ^= 0x01;
    WriteBytes(file, data);
    EXPECT_FALSE(signature.Verify(file, "Zintaro"));
}

// The build's own key comes from ZINTARO_UPDATE_PUBLIC_KEY: with the test key a file signed
// by the test secret passes, with any other key it must not.
TEST_F(SignatureTest, DefaultKeyIsTheConfiguredOne)
{
    const std::string file = SignedFile("update", TestSecretKey());
    // The two key files are compared byte for byte, so the configured file counts as the test key
    // only when its text is identical, line end included.
    const bool buildCarriesTheTestKey = ReadBytes(ZINTARO_CONFIGURED_PUBLIC_KEY)
        == ReadBytes(ZINTARO_KEYS_DIR "/test-update-signing.public");
    platform::SodiumSignature buildKey;
    // An empty configured file means a build without a key. HasKey is then false and the signed
    // file has to be refused.
    EXPECT_EQ(buildKey.HasKey(), !ReadBytes(ZINTARO_CONFIGURED_PUBLIC_KEY).empty());
    EXPECT_EQ(buildKey.Verify(file, "Zintaro"), buildCarriesTheTestKey);
}

TEST(SigningKeys, CommittedTestPairBelongsTogether)
{
    const sodium::SecretKey secret = TestSecretKey();
    const sodium::PublicKey publicKey = TestPublicKey();
    // An Ed25519 secret key in libsodium's form is 64 bytes: the seed in the first 32 and the
    // public key in the last 32.
    EXPECT_TRUE(std::equal(publicKey.begin(), publicKey.end(), secret.bytes.begin() + 32));
}

struct KeyText {
    const char* name;
    std::string text;
    bool accepted;
};

void PrintTo(const KeyText& c, std::ostream* os)
{
    *os << c.name;
}

// 64 hex digits, the text of a 32-byte public key. The cases below lengthen, shorten or spoil it,
// and the last test uses it as a public half that does not belong.
const std::string kHex64 = "68f323362a8cc141f1a88fd6f94bc3574aa918c6ce3a2189b4d25bb9edceb360";

class PublicKeyTextTest : public testing::TestWithParam<KeyText> { };

// Checks only whether the text is accepted, not which bytes come out.
TEST_P(PublicKeyTextTest, Parses)
{
    EXPECT_EQ(sodium::ParsePublicKey(GetParam().text).has_value(), GetParam().accepted);
}

// Accepted are exactly 64 hex digits in either case with at most one line end, LF or CRLF.
// "NotHex" swaps the first digit for a "g" and so keeps 64 characters, which leaves the wrong
// character as the only reason to refuse it.
INSTANTIATE_TEST_SUITE_P(SigningKeys, PublicKeyTextTest,
    testing::Values(KeyText { "Bare", kHex64, true }, KeyText { "WithLf", kHex64 + "\n", true },
        KeyText { "WithCrLf", kHex64 + "\r\n", true },
        KeyText {
            "UpperCase", "68F323362A8CC141F1A88FD6F94BC3574AA918C6CE3A2189B4D25BB9EDCEB360", true },
        KeyText { "Empty", "", false }, KeyText { "OneDigitShort", kHex64.substr(1), false },
        KeyText { "OneDigitMore", kHex64 + "0", false },
        KeyText { "NotHex", "g" + kHex64.substr(1), false },
        KeyText { "LeadingSpace", " " + kHex64, false },
        KeyText { "SecondLine", kHex64 + "\n" + kHex64 + "\n", false },
        KeyText { "TwoLineEnds", kHex64 + "\n\n", false },
        KeyText { "SecretKeyInstead", kHex64 + kHex64, false }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SigningKeys, SecretKeyWithAForeignPublicHalfIsRefused)
{
    const sodium::KeyPair pair = sodium::GenerateKeyPair();
    std::string text = sodium::ToHexLine(pair.secretKey.bytes.data(), pair.secretKey.bytes.size());
    ASSERT_TRUE(sodium::ParseSecretKey(text));

    // Two digits make a byte, so characters 64 to 127 are bytes 32 to 63, the public half. The
    // text keeps its length and stays valid hex; only the mismatch of the halves is left to
    // refuse.
    text.replace(64, 64, kHex64);
    EXPECT_FALSE(sodium::ParseSecretKey(text));
}

} // namespace

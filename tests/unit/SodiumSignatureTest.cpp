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

std::string SomeBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    return data;
}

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
        const auto signature = sodium::SignFile(path, key, error);
        EXPECT_TRUE(signature) << error;
        if (signature) {
            WriteBytes(path + ".sig", std::string(signature->begin(), signature->end()));
        }
        return path;
    }

    fs::path dir;
};

struct Tampering {
    const char* name;
    std::function<void(const std::string& file)> apply;
};

void PrintTo(const Tampering& c, std::ostream* os)
{
    *os << c.name;
}

void Rewrite(const std::string& path, const std::function<void(std::string&)>& change)
{
    std::string data = ReadBytes(path);
    change(data);
    WriteBytes(path, data);
}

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
                d = sodium::ToHexLine(reinterpret_cast<const unsigned char*>(d.data()), d.size());
            });
        } },
    { "SignedWithAnotherKey",
        [](const std::string& f) {
            std::string error;
            const auto signature = sodium::SignFile(f, sodium::GenerateKeyPair().secretKey, error);
            WriteBytes(f + ".sig", std::string(signature->begin(), signature->end()));
        } },
    // The right key but plain Ed25519 instead of the prehashed mode: the modes must not mix.
    { "PlainEd25519SignatureOfTheFile",
        [](const std::string& f) {
            const std::string data = ReadBytes(f);
            unsigned char signature[crypto_sign_BYTES];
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
    ASSERT_TRUE(signature.Verify(file)) << "the untouched file must pass first";

    GetParam().apply(file);
    EXPECT_FALSE(signature.Verify(file));
}

INSTANTIATE_TEST_SUITE_P(Signature, SignatureTamperingTest, testing::ValuesIn(kTamperings),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SignatureTest, EmptyFileSignsAndVerifies)
{
    const std::string file = SignedFile("", TestSecretKey());
    EXPECT_TRUE(platform::SodiumSignature(TestPublicKey()).Verify(file));
}

// Prehashing reads in chunks: a file over many chunks, with the change in the last one, shows
// that every chunk is hashed and not only the first.
TEST_F(SignatureTest, LargeFileVerifiesAndItsLastByteCounts)
{
    std::string data = SomeBytes(24u << 20, 3);
    const std::string file = SignedFile(data, TestSecretKey());
    platform::SodiumSignature signature(TestPublicKey());
    EXPECT_TRUE(signature.Verify(file));

    data.back() ^= 0x01;
    WriteBytes(file, data);
    EXPECT_FALSE(signature.Verify(file));
}

// The build's own key comes from ZINTARO_UPDATE_PUBLIC_KEY: with the test key a file signed
// by the test secret passes, with any other key it must not.
TEST_F(SignatureTest, DefaultKeyIsTheConfiguredOne)
{
    const std::string file = SignedFile("update", TestSecretKey());
    const bool buildCarriesTheTestKey = ReadBytes(ZINTARO_CONFIGURED_PUBLIC_KEY)
        == ReadBytes(ZINTARO_KEYS_DIR "/test-update-signing.public");
    EXPECT_EQ(platform::SodiumSignature().Verify(file), buildCarriesTheTestKey);
}

TEST(SigningKeys, CommittedTestPairBelongsTogether)
{
    const sodium::SecretKey secret = TestSecretKey();
    const sodium::PublicKey publicKey = TestPublicKey();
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

const std::string kHex64 = "68f323362a8cc141f1a88fd6f94bc3574aa918c6ce3a2189b4d25bb9edceb360";

class PublicKeyTextTest : public testing::TestWithParam<KeyText> { };

TEST_P(PublicKeyTextTest, Parses)
{
    EXPECT_EQ(sodium::ParsePublicKey(GetParam().text).has_value(), GetParam().accepted);
}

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

    text.replace(64, 64, kHex64);
    EXPECT_FALSE(sodium::ParseSecretKey(text));
}

} // namespace

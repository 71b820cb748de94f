#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Update signatures: Ed25519 in its prehashed form (Ed25519ph), so a file of any size is signed
// and checked in one streaming pass, never read whole. Shared by the Signature seam and
// zintaro-sign, so both always agree on the mode and the file formats.
//
// Key files hold one line of hex digits: 32 bytes for a public key, 64 for a secret key (the
// 32-byte seed followed by its public key).
//
// A file's signature covers its name in the update folder as well as its bytes, so a signed file
// cannot be served under another name; its signature file holds the raw 64 signature bytes. The
// update list's signature covers the list and the time it was signed, so an older list can be
// told from a newer one; its signature file holds that time (8 bytes, big-endian seconds since
// 1970 UTC) and then the 64 signature bytes. Each kind signs under a label of its own, so a list
// never passes for a file nor a file for a list.
namespace platform::sodium {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSecretKeyBytes = 64;
inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr std::size_t kListDateBytes = 8;

using PublicKey = std::array<unsigned char, kPublicKeyBytes>;
using SignatureBytes = std::array<unsigned char, kSignatureBytes>;

// Wiped when it goes out of scope.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey& other) = default;
    SecretKey& operator=(const SecretKey& other) = default;

    std::array<unsigned char, kSecretKeyBytes> bytes {};
};

struct KeyPair {
    PublicKey publicKey {};
    SecretKey secretKey;
};

// False only when libsodium cannot start (no usable random source); everything below calls it.
bool Initialise();

KeyPair GenerateKeyPair();

// The text of a key file, and back. Parsing takes one line of hex digits with an optional line
// end; a secret key whose public half does not belong to its seed is refused as damaged.
std::string ToHexLine(const unsigned char* bytes, std::size_t count);
std::optional<PublicKey> ParsePublicKey(std::string_view text);
std::optional<SecretKey> ParseSecretKey(std::string_view text);

// Reads a key file; nullopt with the reason in `error` when it is missing or malformed.
std::optional<PublicKey> ReadPublicKeyFile(const std::string& path, std::string& error);
std::optional<SecretKey> ReadSecretKeyFile(const std::string& path, std::string& error);

// Signs the file's bytes under `name`, its path in the update folder with "/" between the parts;
// nullopt with the system's text in `error` when it cannot be read.
std::optional<SignatureBytes> SignFile(
    const std::string& filePath, std::string_view name, const SecretKey& key, std::string& error);

// Signs the update list with its signing time (seconds since 1970 UTC); the result is the whole
// signature file. nullopt with the system's text in `error` when the list cannot be read.
std::optional<std::string> SignList(
    const std::string& listPath, std::int64_t signedAt, const SecretKey& key, std::string& error);

enum class Verdict { Good, NoSignature, MalformedSignature, UnreadableFile, Mismatch };

// Checks filePath, offered under `name`, against the detached signature in signaturePath.
Verdict VerifyFile(const std::string& filePath, std::string_view name,
    const std::string& signaturePath, const PublicKey& key);

// Checks the update list against its signature file; on Good, signedAt holds the signing time.
Verdict VerifyList(const std::string& listPath, const std::string& signaturePath,
    const PublicKey& key, std::int64_t& signedAt);

// A sentence for a verdict, for messages.
const char* Describe(Verdict verdict);

} // namespace platform::sodium

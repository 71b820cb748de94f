/*
 * Makes, reads and writes signing keys, and signs and verifies files and update lists with
 * libsodium's multi-part signatures. Signing and verifying take the same path: a label and the
 * name or signing time go into the hash state first, then the file's bytes in chunks, and the
 * final call creates or checks the signature. Both sides have to feed the same bytes in the same
 * order, which is why they share StartFile(), StartList() and HashFile(). Key files hold one line
 * of hex, signature files raw bytes.
 */
#include "platform/linux/SodiumSigning.h"

#include "platform/linux/FileDescriptor.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::sodium {

// The arrays sized by these constants are passed to libsodium as bare pointers, so a differing
// size would make it read or write past their ends.
static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kSecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(kSignatureBytes == crypto_sign_BYTES);

namespace {

// Key files are one short line; anything bigger is not a key file.
constexpr std::size_t kKeyFileLimit = 4096;
constexpr std::size_t kReadChunk = 1 << 16;

// Reads up to `limit` bytes, plus one to tell that the file is longer. Empty optional on a
// read error, with errno set.
std::optional<std::string> ReadAtMost(int fd, std::size_t limit)
{
    // The spare byte shows an overlong file: with a limit of 64, a file of 65 bytes or more gives
    // 65, which a caller comparing sizes can refuse.
    std::string data(limit + 1, '\0');
    std::size_t got = 0;
    // read() may return less than asked for, so the loop goes on until the buffer is full or the
    // file ends.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

// Feeds the whole file into the prehash state; false with errno set on a read error.
bool HashFile(int fd, crypto_sign_state& state)
{
    std::string buffer(kReadChunk, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    for (;;) {
        const ssize_t n = ::read(fd, bytes, buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        crypto_sign_update(&state, bytes, static_cast<unsigned long long>(n));
    }
}

// One line of exactly N bytes in hex, optionally ended by LF or CR LF.
template <std::size_t N> bool ParseHexLine(std::string_view text, std::array<unsigned char, N>& out)
{
    // A CR is dropped only in front of an LF; a lone CR at the end stays and makes the length
    // wrong.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
        if (text.ends_with('\r')) {
            text.remove_suffix(1);
        }
    }
    if (text.size() != 2 * N) {
        return false;
    }
    // Given an end pointer, sodium_hex2bin stops at the first character that is not a hex digit
    // and still returns 0. The byte count and the end position are what refuse such a line.
    std::size_t written = 0;
    const char* end = nullptr;
    return sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end)
        == 0
        && written == N && end == text.data() + text.size();
}

// What each kind of signature covers ahead of the bytes: a label of its own, then the name
// (ended by a NUL, which no listed name holds) or the signing time.
constexpr std::string_view kFileLabel { "Zintaro update file", sizeof "Zintaro update file" };
// sizeof takes in the closing NUL, so each label is 20 bytes long. As the two differ, a signature
// made for a file does not verify as one for a list, even over equal bytes.
constexpr std::string_view kListLabel { "Zintaro update list", sizeof "Zintaro update list" };

void Feed(crypto_sign_state& state, std::string_view bytes)
{
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<unsigned long long>(bytes.size()));
}

// The NUL marks where the name stops. Without it, name "ab" with content "c" would hash the same
// as name "a" with content "bc".
void StartFile(crypto_sign_state& state, std::string_view name)
{
    Feed(state, kFileLabel);
    Feed(state, name);
    Feed(state, std::string_view("\0", 1));
}

// Most significant byte first, whatever the machine's byte order: 258 ends in the bytes 1 and 2,
// with zeros before them. The cast to unsigned keeps the shifts plain for negative times too.
// VerifyList() reverses this.
std::array<unsigned char, kListDateBytes> DateBytes(std::int64_t signedAt)
{
    std::array<unsigned char, kListDateBytes> date;
    auto seconds = static_cast<std::uint64_t>(signedAt);
    for (std::size_t i = date.size(); i-- > 0;) {
        date[i] = static_cast<unsigned char>(seconds & 0xff);
        seconds >>= 8;
    }
    return date;
}

// The date has a fixed length, so no separator is needed before the list's bytes.
void StartList(crypto_sign_state& state, const std::array<unsigned char, kListDateBytes>& date)
{
    Feed(state, kListLabel);
    crypto_sign_update(&state, date.data(), date.size());
}

// Reads a signature file of exactly `size` bytes into `bytes`.
Verdict ReadSignatureFile(const std::string& path, std::size_t size, std::string& bytes)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Every failure to open counts as no signature, not only a missing file.
        return Verdict::NoSignature;
    }
    auto read = ReadAtMost(fd.get(), size);
    // A read error, a short file and a long one all end here; callers may then index the bytes
    // without checking the length again.
    if (!read || read->size() != size) {
        return Verdict::MalformedSignature;
    }
    bytes = std::move(*read);
    return Verdict::Good;
}

// Hashes the file into the started state and checks the signature over all of it.
Verdict Check(const std::string& filePath, crypto_sign_state& state, const char* signature,
    const PublicKey& key)
{
    UniqueFd fd(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
    // The descriptor is tested first, so HashFile() never runs on a failed open.
    if (fd.get() < 0 || !HashFile(fd.get(), state)) {
        return Verdict::UnreadableFile;
    }
    SignatureBytes bytes;
    std::memcpy(bytes.data(), signature, bytes.size());
    // The final call finishes the state, so each check needs one freshly started.
    return crypto_sign_final_verify(&state, bytes.data(), key.data()) == 0 ? Verdict::Good
                                                                           : Verdict::Mismatch;
}

std::optional<std::string> ReadKeyFile(const std::string& path, std::string& error)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    auto text = ReadAtMost(fd.get(), kKeyFileLimit);
    if (!text) {
        // The empty optional is still returned below; error only adds the reason.
        error = path + ": " + std::strerror(errno);
    }
    return text;
}

} // namespace

SecretKey::~SecretKey()
{
    // sodium_memzero is not optimised away, as a plain memset just before the end of an object's
    // life may be. Each copy of a key wipes its own bytes.
    sodium_memzero(bytes.data(), bytes.size());
}

bool Initialise()
{
    // sodium_init is safe to call from several threads; it answers 1 once already done.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

KeyPair GenerateKeyPair()
{
    Initialise();
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.bytes.data());
    return pair;
}

std::string ToHexLine(const unsigned char* bytes, std::size_t count)
{
    // Two digits per byte plus one: sodium_bin2hex ends its output with a NUL, and that last place
    // then takes the line feed. 32 bytes give 65 characters.
    std::string hex(2 * count + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, count);
    hex.back() = '\n';
    return hex;
}

std::optional<PublicKey> ParsePublicKey(std::string_view text)
{
    PublicKey key;
    if (!ParseHexLine(text, key)) {
        return std::nullopt;
    }
    return key;
}

std::optional<SecretKey> ParseSecretKey(std::string_view text)
{
    Initialise();
    SecretKey key;
    if (!ParseHexLine(text, key.bytes)) {
        return std::nullopt;
    }
    // The second half is the seed's public key; a mismatch means a damaged or spliced file,
    // which would sign with a key nobody can check.
    PublicKey derived;
    SecretKey expected;
    // The call reads the seed from the front of key.bytes and builds the whole pair anew, so
    // comparing all the bytes checks the stored public half. The comparison takes constant time,
    // and expected wipes itself on leaving.
    if (crypto_sign_seed_keypair(derived.data(), expected.bytes.data(), key.bytes.data()) != 0
        || sodium_memcmp(expected.bytes.data(), key.bytes.data(), key.bytes.size()) != 0) {
        return std::nullopt;
    }
    return key;
}

std::optional<PublicKey> ReadPublicKeyFile(const std::string& path, std::string& error)
{
    const auto text = ReadKeyFile(path, error);
    if (!text) {
        return std::nullopt;
    }
    auto key = ParsePublicKey(*text);
    // Set only when parsing fails; a read error has already left its own message and returned.
    if (!key) {
        error = path + ": not a public key (expected one line of "
            + std::to_string(2 * kPublicKeyBytes) + " hex digits)";
    }
    return key;
}

std::optional<SecretKey> ReadSecretKeyFile(const std::string& path, std::string& error)
{
    auto text = ReadKeyFile(path, error);
    if (!text) {
        return std::nullopt;
    }
    auto key = ParseSecretKey(*text);
    // The text is the secret key in hex, so it is wiped before either outcome returns.
    sodium_memzero(text->data(), text->size());
    if (!key) {
        error = path + ": not a secret key (expected one line of "
            + std::to_string(2 * kSecretKeyBytes) + " hex digits, as written by keygen)";
    }
    return key;
}

std::optional<SignatureBytes> SignFile(
    const std::string& filePath, std::string_view name, const SecretKey& key, std::string& error)
{
    Initialise();
    UniqueFd fd(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
    crypto_sign_state state;
    crypto_sign_init(&state);
    // The label and name have to be in the state before the content, as in VerifyFile(); name must
    // be the one the verifier will pass, which need not be the path.
    StartFile(state, name);
    if (fd.get() < 0 || !HashFile(fd.get(), state)) {
        error = filePath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    SignatureBytes signature;
    crypto_sign_final_create(&state, signature.data(), nullptr, key.bytes.data());
    return signature;
}

std::optional<std::string> SignList(
    const std::string& listPath, std::int64_t signedAt, const SecretKey& key, std::string& error)
{
    Initialise();
    UniqueFd fd(::open(listPath.c_str(), O_RDONLY | O_CLOEXEC));
    const auto date = DateBytes(signedAt);
    crypto_sign_state state;
    crypto_sign_init(&state);
    StartList(state, date);
    if (fd.get() < 0 || !HashFile(fd.get(), state)) {
        error = listPath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    SignatureBytes signature;
    crypto_sign_final_create(&state, signature.data(), nullptr, key.bytes.data());
    // The time travels in front of the signature, since the verifier needs it to rebuild the hash;
    // VerifyList() splits the file at kListDateBytes.
    std::string file(date.begin(), date.end());
    file.append(signature.begin(), signature.end());
    return file;
}

Verdict VerifyFile(const std::string& filePath, std::string_view name,
    const std::string& signaturePath, const PublicKey& key)
{
    Initialise();
    std::string bytes;
    // The signature is read first, so a missing or malformed one is reported without hashing the
    // file.
    if (const Verdict read = ReadSignatureFile(signaturePath, kSignatureBytes, bytes);
        read != Verdict::Good) {
        return read;
    }
    crypto_sign_state state;
    crypto_sign_init(&state);
    StartFile(state, name);
    return Check(filePath, state, bytes.data(), key);
}

Verdict VerifyList(const std::string& listPath, const std::string& signaturePath,
    const PublicKey& key, std::int64_t& signedAt)
{
    Initialise();
    std::string bytes;
    if (const Verdict read
        = ReadSignatureFile(signaturePath, kListDateBytes + kSignatureBytes, bytes);
        read != Verdict::Good) {
        return read;
    }
    std::array<unsigned char, kListDateBytes> date;
    std::memcpy(date.data(), bytes.data(), kListDateBytes);
    crypto_sign_state state;
    crypto_sign_init(&state);
    // The time is still unproven here. It is hashed just as it was read, so a changed one ends in
    // Mismatch.
    StartList(state, date);
    const Verdict verdict = Check(listPath, state, bytes.data() + kListDateBytes, key);
    // signedAt is written only after a good verdict; otherwise the caller's value stays. The loop
    // rebuilds the number from the front: closing bytes 1 and 2 after zeros give (1 << 8) | 2 =
    // 258.
    if (verdict == Verdict::Good) {
        std::uint64_t seconds = 0;
        for (const unsigned char byte : date) {
            seconds = (seconds << 8) | byte;
        }
        signedAt = static_cast<std::int64_t>(seconds);
    }
    return verdict;
}

const char* Describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Good:
        return "good signature";
    case Verdict::NoSignature:
        return "no signature file";
    case Verdict::MalformedSignature:
        return "the signature file is not a signature";
    case Verdict::UnreadableFile:
        return "the file cannot be read";
    case Verdict::Mismatch:
        return "the signature does not match the file and key";
    }
    // Reached only by a value outside the listed verdicts.
    return "unknown";
}

} // namespace platform::sodium

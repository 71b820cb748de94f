// zintaro-sign: key pairs and detached signatures for update files and the update list.
//
//   zintaro-sign keygen PUBLIC SECRET       new key pair; refuses to overwrite, SECRET gets mode
//                                           0600
//   zintaro-sign sign SECRET FILE [NAME]    writes FILE.sig for FILE offered as NAME, its path in
//                                           the update folder (default: FILE's own file name)
//   zintaro-sign verify PUBLIC FILE [NAME]  exit 0 only when FILE.sig is a good signature of FILE
//                                           offered as NAME
//   zintaro-sign list SECRET FOLDER [TIME]  writes FOLDER/files.php, the folder's update list, and
//                                           its signature files.php.sig, signed now or at TIME
//                                           (seconds since 1970 UTC)
//   zintaro-sign verify-list PUBLIC LIST    exit 0 only when LIST.sig is a good list signature of
//                                           LIST; prints the time it was signed
//
// Exit status: 0 done (or a good signature), 1 the operation failed (or the signature is not
// good), 2 a usage error or an unusable key file.
#include "UpdateFolder.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/SodiumSigning.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace sodium = platform::sodium;

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage()
{
    std::fputs("usage: zintaro-sign keygen PUBLIC SECRET\n"
               "       zintaro-sign sign SECRET FILE [NAME]\n"
               "       zintaro-sign verify PUBLIC FILE [NAME]\n"
               "       zintaro-sign list SECRET FOLDER [TIME]\n"
               "       zintaro-sign verify-list PUBLIC LIST\n",
        stderr);
    return kUsage;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "zintaro-sign: %s\n", message.c_str());
    return kFailed;
}

int Unusable(const std::string& message)
{
    std::fprintf(stderr, "zintaro-sign: %s\n", message.c_str());
    return kUsage;
}

// Creates a file that must not exist yet, with exactly `mode`. Empty on success, else the
// reason.
std::string CreateNewFile(const std::string& path, const std::string& content, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return path + ": " + std::strerror(errno);
    }
    // The umask may only take bits away; fchmod makes the mode exact either way.
    const bool ok = ::fchmod(fd, mode) == 0
        && platform::WriteFully(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    const int err = errno;
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        return path + ": " + std::strerror(ok ? errno : err);
    }
    return {};
}

// Replaces the file through a temporary beside it, so a reader never sees half a signature.
std::string WriteAtomically(const std::string& path, const void* data, std::size_t size)
{
    const std::filesystem::path target(path);
    std::string temporary
        = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return path + ": " + std::strerror(errno);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool ok = ::fchmod(fd, 0644 & ~mask) == 0 && platform::WriteFully(fd, data, size)
        && ::fsync(fd) == 0;
    const int err = errno;
    if (::close(fd) != 0 || !ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = ok ? errno : err;
        ::unlink(temporary.c_str());
        return path + ": " + std::strerror(reason);
    }
    return {};
}

int KeyGen(const std::string& publicPath, const std::string& secretPath)
{
    std::error_code ec;
    if (std::filesystem::equivalent(publicPath, secretPath, ec) || publicPath == secretPath) {
        return Unusable("PUBLIC and SECRET must be two different files");
    }
    for (const std::string& path : { publicPath, secretPath }) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) == 0) {
            return Fail(path + " exists; a key file is never overwritten");
        }
    }
    if (!sodium::Initialise()) {
        return Fail("libsodium could not start");
    }
    const sodium::KeyPair pair = sodium::GenerateKeyPair();
    std::string secretText
        = sodium::ToHexLine(pair.secretKey.bytes.data(), pair.secretKey.bytes.size());
    std::string error = CreateNewFile(secretPath, secretText, 0600);
    std::fill(secretText.begin(), secretText.end(), '\0');
    if (!error.empty()) {
        return Fail(error);
    }
    error = CreateNewFile(
        publicPath, sodium::ToHexLine(pair.publicKey.data(), pair.publicKey.size()), 0644);
    if (!error.empty()) {
        // Half a pair is of no use, and a lone secret is one more thing to guard.
        ::unlink(secretPath.c_str());
        return Fail(error);
    }
    std::printf("public key: %s\nsecret key: %s (keep it off the repository)\n", publicPath.c_str(),
        secretPath.c_str());
    return kDone;
}

// Starts libsodium and reads the key at keyPath with readKey, then runs useKey with it; a key
// that cannot be had is an unusable argument.
template <typename ReadKey, typename UseKey>
int WithKey(const std::string& keyPath, ReadKey readKey, UseKey useKey)
{
    if (!sodium::Initialise()) {
        return Fail("libsodium could not start");
    }
    std::string error;
    const auto key = readKey(keyPath, error);
    if (!key) {
        return Unusable(error);
    }
    return useKey(*key);
}

int Sign(const std::string& secretPath, const std::string& filePath, const std::string& name)
{
    return WithKey(secretPath, sodium::ReadSecretKeyFile, [&](const auto& key) {
        std::string error;
        const auto signature = sodium::SignFile(filePath, name, key, error);
        if (!signature) {
            return Fail(error);
        }
        error = WriteAtomically(filePath + ".sig", signature->data(), signature->size());
        if (!error.empty()) {
            return Fail(error);
        }
        std::printf("%s.sig written for %s\n", filePath.c_str(), name.c_str());
        return kDone;
    });
}

int Verify(const std::string& publicPath, const std::string& filePath, const std::string& name)
{
    return WithKey(publicPath, sodium::ReadPublicKeyFile, [&](const auto& key) {
        const std::string signaturePath = filePath + ".sig";
        const sodium::Verdict verdict = sodium::VerifyFile(filePath, name, signaturePath, key);
        if (verdict != sodium::Verdict::Good) {
            return Fail(filePath + " as " + name + ": " + sodium::Describe(verdict) + " ("
                + signaturePath + ")");
        }
        std::printf("%s as %s: %s\n", filePath.c_str(), name.c_str(), sodium::Describe(verdict));
        return kDone;
    });
}

// Writes the folder's list as the update service offers it, and signs it with its time.
int List(const std::string& secretPath, const std::string& folder, std::int64_t signedAt)
{
    return WithKey(secretPath, sodium::ReadSecretKeyFile, [&](const auto& key) {
        std::string error;
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            return Fail(folder + ": not a folder");
        }
        const server::UpdateFolder updates { std::filesystem::path(folder) };
        const std::string text = server::UpdateFolder::ListText(updates.List());
        const std::string listPath
            = (std::filesystem::path(folder) / server::UpdateFolder::kSignedListName).string();
        // The signature goes first: a list beside an old signature is refused, never taken for
        // another list.
        const std::string unsignedList
            = (std::filesystem::path(folder) / ".files.php.new").string(); // hidden: never listed
        error = WriteAtomically(unsignedList, text.data(), text.size());
        if (!error.empty()) {
            return Fail(error);
        }
        const auto signature = sodium::SignList(unsignedList, signedAt, key, error);
        if (!signature) {
            ::unlink(unsignedList.c_str());
            return Fail(error);
        }
        error = WriteAtomically(listPath + ".sig", signature->data(), signature->size());
        if (error.empty() && ::rename(unsignedList.c_str(), listPath.c_str()) != 0) {
            error = listPath + ": " + std::strerror(errno);
        }
        if (!error.empty()) {
            ::unlink(unsignedList.c_str());
            return Fail(error);
        }
        std::printf("%s and its signature written, %zu bytes, signed at %lld\n", listPath.c_str(),
            text.size(), static_cast<long long>(signedAt));
        return kDone;
    });
}

int VerifyList(const std::string& publicPath, const std::string& listPath)
{
    return WithKey(publicPath, sodium::ReadPublicKeyFile, [&](const auto& key) {
        const std::string signaturePath = listPath + ".sig";
        std::int64_t signedAt = 0;
        const sodium::Verdict verdict = sodium::VerifyList(listPath, signaturePath, key, signedAt);
        if (verdict != sodium::Verdict::Good) {
            return Fail(listPath + ": " + sodium::Describe(verdict) + " (" + signaturePath + ")");
        }
        std::printf("%s: %s, signed at %lld\n", listPath.c_str(), sodium::Describe(verdict),
            static_cast<long long>(signedAt));
        return kDone;
    });
}

// A file's own name, the default name it is offered under.
std::string OwnName(const std::string& filePath)
{
    return std::filesystem::path(filePath).filename().string();
}

std::optional<std::int64_t> ParseTime(std::string_view text)
{
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds <= 0) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        return Usage();
    }
    const std::string_view command = argv[1];
    const bool withFourth = argc == 5;
    if (command == "keygen" && !withFourth) {
        return KeyGen(argv[2], argv[3]);
    }
    if (command == "sign") {
        return Sign(argv[2], argv[3], withFourth ? argv[4] : OwnName(argv[3]));
    }
    if (command == "verify") {
        return Verify(argv[2], argv[3], withFourth ? argv[4] : OwnName(argv[3]));
    }
    if (command == "list") {
        const auto signedAt
            = withFourth ? ParseTime(argv[4]) : std::optional<std::int64_t>(std::time(nullptr));
        if (!signedAt) {
            return Unusable(std::string(argv[4]) + ": not a time (seconds since 1970)");
        }
        return List(argv[2], argv[3], *signedAt);
    }
    if (command == "verify-list" && !withFourth) {
        return VerifyList(argv[2], argv[3]);
    }
    return Usage();
}

/*
 * Reads, replaces, moves and lists files through direct system calls and std::filesystem, without
 * keeping state between calls. The central path is WriteAtomically: it follows links to the real
 * file, fills a temporary file beside it, flushes that and renames it over the target, so a reader
 * sees either the old content or the new. RemoveWriteLeftovers finds the same target and the same
 * name pattern again to delete what an interrupted write left, so both must keep sharing
 * ResolveLinks and TemporaryPrefix.
 */
#include "platform/linux/LinuxFiles.h"

#include "platform/linux/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string SystemText(int err)
{
    return std::strerror(err);
}

constexpr std::size_t kTemporarySuffixLength = 6;
constexpr std::string_view kSuffixCharacters
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The temporary files of a write of target are named ".NAME.XXXXXX", six letters or digits.
std::string TemporaryPrefix(const fs::path& target)
{
    return "." + target.filename().string() + ".";
}

// For a target a.txt, ".a.txt.Ab12Cd" matches, while ".a.txt.bak" has three characters where six
// are needed. The strict test matters because RemoveWriteLeftovers deletes what matches.
bool IsTemporaryName(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix)) {
        return false;
    }
    return name.substr(prefix.size()).find_first_not_of(kSuffixCharacters)
        == std::string_view::npos;
}

struct WriteTarget {
    fs::path path;
    std::string error;
};

// The file a write of path really changes: a symbolic link is followed to its target (which
// need not exist yet), so the link itself stays in place.
WriteTarget ResolveLinks(const std::string& path)
{
    fs::path current(path);
    // Links that point at each other would never end; after 40 hops the write fails with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st { };
        // A path that cannot be examined, a missing one included, is returned as it is; creating
        // the temporary file then reports any real trouble.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return { current, {} };
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) {
            return { {}, ec.message() };
        }
        // A relative target counts from the link's own folder: /a/b pointing to c means /a/c.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return { {}, SystemText(ELOOP) };
}

// Creates a new temporary file beside target with the given mode (less the umask, which the
// system applies; reading the umask would mean changing it, and other threads may be creating
// files meanwhile).
int CreateTemporary(const fs::path& target, mode_t mode, std::string& name)
{
    const fs::path folder = target.parent_path();
    const std::string prefix = TemporaryPrefix(target);
    // Only a name already taken is worth another try; other errors return at once with errno set
    // for the caller.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kTemporarySuffixLength];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return -1;
        }
        std::string suffix;
        for (unsigned char r : random) {
            // The remainder picks one of 62 characters: byte 100 gives 38, which is 'm'. The names
            // need not be perfectly even, since O_EXCL refuses a taken one.
            suffix += kSuffixCharacters[r % kSuffixCharacters.size()];
        }
        name = (folder / (prefix + suffix)).string();
        const int fd
            = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileRead LinuxFiles::ReadAll(const std::string& path)
{
    FileRead result;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.error = SystemText(errno);
        return result;
    }
    struct stat st { };
    // Opening a directory for reading succeeds, so it has to be caught here to give a clear error.
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        result.error = SystemText(EISDIR);
        return result;
    }
    // The size is only a hint for the reservation. Files under /proc report 0 and others may grow,
    // so the loop reads until the end.
    if (st.st_size > 0) {
        result.data.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = SystemText(errno);
            // A caller never gets half a file along with an error.
            result.data.clear();
            return result;
        }
        if (n == 0) {
            break;
        }
        result.data.append(buffer, static_cast<std::size_t>(n));
    }
    result.ok = true;
    return result;
}

Result LinuxFiles::WriteAtomically(const std::string& path, const std::string& data)
{
    const WriteTarget target = ResolveLinks(path);
    if (!target.error.empty()) {
        return Result::Failure(target.error);
    }
    // Keep the old file's permissions; a new file gets the usual 0644 less the umask.
    struct stat st { };
    const bool replacing = ::stat(target.path.c_str(), &st) == 0;
    std::string tmp;
    // When replacing, the file starts as 0600, so that nobody else can open the new content before
    // the old permissions are put on it.
    UniqueFd fd(CreateTemporary(target.path, replacing ? 0600 : 0644, tmp));
    if (fd.get() < 0) {
        return Result::Failure(SystemText(errno));
    }
    // fchmod is not subject to the umask, so the old mode comes back exactly.
    if (replacing) {
        ::fchmod(fd.get(), st.st_mode & 07777);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (!WriteFully(fd.get(), data.data(), data.size()) || ::fsync(fd.get()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Result::Failure(SystemText(err));
    }
    // release gives up ownership, so the descriptor is closed once, here, where a failure can
    // still stop the rename. The rename works in one step because both names are in the same
    // folder.
    if (::close(fd.release()) != 0 || ::rename(tmp.c_str(), target.path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Result::Failure(SystemText(err));
    }
    // Make the rename itself durable.
    const fs::path folder = target.path.parent_path();
    // The new file is already in place, so trouble with the folder does not fail the write. A bare
    // file name has an empty parent, which means the current folder.
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return {};
}

// Must not run during a write of the same path: the temporary file in use has a matching name and
// would be deleted as well.
void LinuxFiles::RemoveWriteLeftovers(const std::string& path)
{
    const WriteTarget target = ResolveLinks(path);
    if (!target.error.empty()) {
        return;
    }
    const fs::path folder = target.path.parent_path();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = TemporaryPrefix(target.path);
    // Checking and deleting relative to the open folder keeps both on that folder, even if its
    // path is renamed meanwhile.
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, prefix)) {
            continue;
        }
        // Only plain files of our own: never a link, and never someone else's file.
        struct stat st { };
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid()) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

bool LinuxFiles::FileExists(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a link to nothing does not exist here, while a device or pipe does.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool LinuxFiles::RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

Result LinuxFiles::MoveFile(const std::string& from, const std::string& to)
{
    // A hard link fails on an existing name, where rename would replace it.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return Result::Failure(std::strerror(errno));
    }
    ::unlink(from.c_str());
    return {};
}

bool LinuxFiles::DirectoryExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result LinuxFiles::CreateDirectories(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    // A folder that already exists is a success.
    return ec ? Result::Failure(ec.message()) : Result::Success();
}

std::vector<std::string> LinuxFiles::FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms keep this from throwing: a missing folder gives an empty list, and an
    // error on the way ends it with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        // An entry whose type cannot be found out, such as a link to nothing, is listed as a file.
        if (!it->is_directory(statError)) {
            names.push_back(it->path().filename().string());
        }
    }
    return names;
}

} // namespace platform

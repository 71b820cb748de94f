#include "platform/linux/LinuxFiles.h"

#include "platform/linux/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string SystemText(int err)
{
    return std::strerror(err);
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
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        result.error = SystemText(EISDIR);
        return result;
    }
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

std::string LinuxFiles::WriteAtomically(const std::string& path, const std::string& data)
{
    const std::filesystem::path target(path);
    std::string tmpl
        = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return SystemText(errno);
    }
    // Keep the old file's permissions; a new file gets the usual 0644 less the umask.
    struct stat st { };
    mode_t mode = 0644;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd.get(), mode);
    if (!WriteFully(fd.get(), data.data(), data.size()) || ::fsync(fd.get()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return SystemText(err);
    }
    if (::close(fd.release()) != 0 || ::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return SystemText(err);
    }
    // Make the rename itself durable.
    UniqueFd dir(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return {};
}

bool LinuxFiles::FileExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool LinuxFiles::DirectoryExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LinuxFiles::CreateDirectories(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return ec ? ec.message() : std::string();
}

} // namespace platform

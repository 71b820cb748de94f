#include "platform/linux/LinuxProgramFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// What this system starts: an ELF binary or a "#!" script. A converter copied over from
// Windows ("MZ"), or a text without "#!", would fail every start with "Exec format error".
bool HasProgramHeader(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    char head[4] = {};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof head)) {
        const ssize_t n = ::read(fd, head + got, sizeof head - static_cast<std::size_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += n;
    }
    ::close(fd);
    const std::string_view start(head, static_cast<std::size_t>(got));
    return start.starts_with("\x7f"
                             "ELF")
        || start.starts_with("#!");
}

} // namespace

bool LinuxProgramFiles::IsExecutableFile(const std::string& path) const
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(path.c_str(), X_OK) == 0 && HasProgramHeader(path);
}

std::vector<std::string> LinuxProgramFiles::SearchFolders() const
{
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        folders.emplace_back(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

std::string LinuxProgramFiles::RunningProgram() const
{
    // The kernel's link names the file itself, every link on the way resolved.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace platform

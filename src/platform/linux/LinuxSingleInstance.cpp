#include "platform/linux/LinuxSingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct LockFolder {
    std::string path;
    std::string error;
};

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A folder of our own that nobody else may write into: another user could otherwise create
// the lock file first and so keep the program from starting, or hold it.
std::string CheckPrivate(const std::string& folder)
{
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0) {
        return folder + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        return folder + ": not a folder of this user's own";
    }
    return {};
}

// $XDG_RUNTIME_DIR is the user's own by definition. Without it: the user's runtime folder the
// system made, else a folder of our own in the user's cache folder.
LockFolder FindLockFolder()
{
    if (const std::string runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty()) {
        return { runtime, {} };
    }
    const std::string systemRuntime = "/run/user/" + std::to_string(::geteuid());
    if (CheckPrivate(systemRuntime).empty()) {
        return { systemRuntime, {} };
    }
    std::string cache = Env("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') {
        const std::string home = Env("HOME");
        if (home.empty()) {
            return { {}, "neither XDG_RUNTIME_DIR nor HOME is set" };
        }
        cache = home + "/.cache";
    }
    ::mkdir(cache.c_str(), 0700);
    const std::string folder = cache + "/zintaro";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return { {}, folder + ": " + std::strerror(errno) };
    }
    if (std::string error = CheckPrivate(folder); !error.empty()) {
        return { {}, error };
    }
    return { folder, {} };
}

} // namespace

LinuxSingleInstance::~LinuxSingleInstance()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InstanceLock LinuxSingleInstance::Acquire(const std::string& name)
{
    if (fd_ >= 0) {
        return { InstanceLock::State::Acquired, {} };
    }
    const LockFolder folder = FindLockFolder();
    if (!folder.error.empty()) {
        return { InstanceLock::State::Failed, folder.error };
    }
    const std::string path = folder.path + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return { InstanceLock::State::Failed, path + ": " + std::strerror(errno) };
    }
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (result != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return { InstanceLock::State::HeldElsewhere, {} };
        }
        return { InstanceLock::State::Failed, path + ": " + std::strerror(err) };
    }
    fd_ = fd;
    return { InstanceLock::State::Acquired, {} };
}

} // namespace platform

#include "platform/linux/LinuxSingleInstance.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

std::string LockPath(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && ::access(runtime, W_OK) == 0) {
        return std::string(runtime) + "/" + name + ".lock";
    }
    // Without a runtime folder, a per-user name in /tmp keeps users apart.
    return "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
}

} // namespace

LinuxSingleInstance::~LinuxSingleInstance()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LinuxSingleInstance::Acquire(const std::string& name)
{
    if (fd_ >= 0) {
        return true;
    }
    const int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Without a lock file we cannot tell; running beats refusing to start.
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace platform

/*
 * Creates a file that must not exist yet and hands back an object that writes to it and flushes it
 * to disk on closing. The object owns the descriptor, with -1 meaning closed.
 */
#include "platform/linux/LinuxFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

class LinuxWrittenFile final : public WrittenFile {
public:
    explicit LinuxWrittenFile(int fd)
        : fd_(fd)
    {
    }
    // An error at this point is lost, so whoever needs to know that the data reached the disk must
    // call Close first.
    ~LinuxWrittenFile() override { static_cast<void>(Close()); }
    LinuxWrittenFile(const LinuxWrittenFile&) = delete;
    LinuxWrittenFile& operator=(const LinuxWrittenFile&) = delete;

    Result Write(std::string_view bytes) override
    {
        // write may take fewer bytes than asked; the rest goes into the next round.
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return Result::Failure(std::strerror(errno));
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    Result Close() override
    {
        if (fd_ < 0) {
            return {};
        }
        const int synced = ::fsync(fd_);
        // Kept because close can overwrite errno.
        const int syncError = errno;
        const int closed = ::close(fd_);
        // Makes a second Close, such as the destructor's, do nothing.
        fd_ = -1;
        if (synced != 0) {
            return Result::Failure(std::strerror(syncError));
        }
        // Linux has released the descriptor even when close is interrupted, so this is neither an
        // error nor a reason to close again.
        if (closed != 0 && errno != EINTR) {
            return Result::Failure(std::strerror(errno));
        }
        return {};
    }

private:
    int fd_;
};

} // namespace

FileWriter::Created LinuxFileWriter::CreateNew(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // The last value tells a name already taken from other failures.
        return { nullptr, std::strerror(error), error == EEXIST };
    }
    return { std::make_unique<LinuxWrittenFile>(fd), {}, false };
}

} // namespace platform

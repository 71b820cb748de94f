#pragma once

#include "platform/FileHandOver.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// The longest path a hand-over carries, as the system's own limit.
inline constexpr std::size_t kHandOverPathLimit = 4096;

// Whether the peer of a connected Unix socket runs as the user expected (SO_PEERCRED).
bool PeerIsUser(int socketFd, uid_t expected);

// The path a hand-over's text names (one line, its end optional), when it is absolute, holds no
// NUL, stays within the limit and names an existing regular file; else nothing.
std::optional<std::string> HandedPath(std::string_view text);

// A Unix socket in a folder of the user's own: $XDG_RUNTIME_DIR/zintaro, else /tmp/zintaro-UID.
// The folder is 0700 and the socket 0600; the running copy drops a peer of any other user.
class LinuxFileHandOver : public FileHandOver {
public:
    // folder overrides where the socket lives (tests); empty: the user's runtime folder.
    explicit LinuxFileHandOver(std::string folder = {});
    ~LinuxFileHandOver() override;
    LinuxFileHandOver(const LinuxFileHandOver&) = delete;
    LinuxFileHandOver& operator=(const LinuxFileHandOver&) = delete;

    Result Listen() override;
    int ListenFd() const override { return listenFd_; }
    std::optional<std::string> Accept() override;
    Result Send(const std::string& path) override;

private:
    std::string folder_;
    std::string socketPath_;
    int listenFd_ = -1;
};

} // namespace platform

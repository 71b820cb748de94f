/*
 * Passes a file's path from one copy of the program to another over a Unix stream socket. The
 * receiving copy calls Listen once, then Accept when the socket has a connection; the other copy
 * calls Send. One connection carries one path and a newline, and the answer is a fixed line that
 * Send compares in full. Both ends check the folder before they use the socket in it, and Accept
 * also checks which user is calling.
 */
#include "platform/linux/LinuxFileHandOver.h"

#include "platform/linux/FileDescriptor.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kSocketName = "hand-over";
constexpr std::string_view kTaken = "ok\n";
constexpr std::string_view kRefused = "refused\n";

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The folder of the socket: nobody but the user may enter it, so nobody else can reach the
// socket or put one of their own in its place. create makes it when missing.
std::string CheckPrivateFolder(const std::string& folder, bool create)
{
    // A folder that is already there is no error here, because the checks below judge it just as
    // they judge a new one.
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return SystemError(folder);
    }
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0) {
        return SystemError(folder);
    }
    // lstat does not follow a link, so a link in the folder's place fails as not a directory. The
    // mask keeps the group's and others' bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        return folder + ": not a private folder of this user's own";
    }
    return {};
}

std::string DefaultFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value would depend on the working directory, and two copies could then look in
    // different places.
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/zintaro";
    }
    return "/tmp/zintaro-" + std::to_string(::geteuid());
}

bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The closing NUL must fit too, hence >=: with the 108 bytes Linux has here, 107 characters
    // are the most that pass.
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetTimeouts(int fd, std::chrono::milliseconds limit)
{
    timeval tv {};
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    // The remainder must stay below one second in microseconds: 1500 ms becomes 1 s and 500000 us.
    tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Reads until the line ends, the peer stops writing, or more than limit bytes came.
std::string ReadLine(int fd, std::size_t limit)
{
    std::string text;
    char buffer[512];
    // The size is tested between reads, so the text can end up to 512 bytes over limit; a caller
    // that cares checks the length itself. A timeout makes recv fail, which ends the loop with
    // whatever has come so far.
    while (text.size() <= limit && text.find('\n') == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void Reply(int fd, std::string_view text)
{
    // Without MSG_NOSIGNAL a peer that has already gone would raise SIGPIPE and by default end the
    // program. The result is dropped because the path has been decided on by now.
    static_cast<void>(::send(fd, text.data(), text.size(), MSG_NOSIGNAL));
}

} // namespace

bool PeerIsUser(int socketFd, uid_t expected)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, so the peer cannot simply claim another user in what
    // it sends.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return false;
    }
    return peer.uid == expected;
}

std::optional<std::string> HandedPath(std::string_view text)
{
    // One line end at most is taken off: "/a\n" becomes "/a", while "/a\n\n" keeps a newline and
    // is refused below.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    // A NUL has to be refused before stat, which would stop reading there and check a different,
    // shorter path than the one returned.
    if (text.empty() || text.front() != '/' || text.size() > kHandOverPathLimit
        || text.find('\0') != std::string_view::npos || text.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string path(text);
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return path;
}

// socketPath_ is made from folder_, so folder_ must stay declared first.
LinuxFileHandOver::LinuxFileHandOver(std::string folder)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder))
    , socketPath_(folder_ + "/" + kSocketName)
{
}

LinuxFileHandOver::~LinuxFileHandOver()
{
    // Only a listening object removes the socket file; one used just for Send would otherwise
    // delete the running copy's.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
}

Result LinuxFileHandOver::Listen()
{
    if (listenFd_ >= 0) {
        return {};
    }
    if (std::string error = CheckPrivateFolder(folder_, true); !error.empty()) {
        return Result::Failure(error);
    }
    sockaddr_un address {};
    if (!SocketAddress(socketPath_, address)) {
        return Result::Failure(socketPath_ + ": the path is too long for a socket");
    }
    // Non-blocking, so that Accept returns at once when the caller has gone away before it is
    // taken.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        return Result::Failure(SystemError("socket"));
    }
    // Only the copy holding the single-instance lock listens: a socket left here is stale.
    ::unlink(socketPath_.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Result::Failure(SystemError(socketPath_));
    }
    if (::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0) {
        // The text is made before unlink, which can change errno.
        std::string error = SystemError(socketPath_);
        ::unlink(socketPath_.c_str());
        return Result::Failure(error);
    }
    // Set only after every step has worked: the destructor and Accept take a descriptor here to
    // mean a listening socket.
    listenFd_ = fd.release();
    return {};
}

std::optional<std::string> LinuxFileHandOver::Accept()
{
    if (listenFd_ < 0) {
        return std::nullopt;
    }
    // On Linux the new connection does not inherit the listener's non-blocking mode, so reads on
    // it wait, up to the timeout set below.
    UniqueFd fd(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    // Another user's process gets not even an answer.
    if (!PeerIsUser(fd.get(), ::geteuid())) {
        return std::nullopt;
    }
    // The event loop waits while this reads: a peer that says nothing is not waited for long.
    SetTimeouts(fd.get(), std::chrono::milliseconds(1000));
    // One byte more than the path limit leaves room for the newline. Longer text is still turned
    // down by HandedPath.
    std::optional<std::string> path = HandedPath(ReadLine(fd.get(), kHandOverPathLimit + 1));
    Reply(fd.get(), path ? kTaken : kRefused);
    return path;
}

Result LinuxFileHandOver::Send(const std::string& path)
{
    if (std::string error = CheckPrivateFolder(folder_, false); !error.empty()) {
        return Result::Failure(error);
    }
    sockaddr_un address {};
    if (!SocketAddress(socketPath_, address)) {
        return Result::Failure(socketPath_ + ": the path is too long for a socket");
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        return Result::Failure(SystemError("socket"));
    }
    // The running copy may still be starting: its socket comes right after its lock.
    int result = -1;
    // Only a missing socket, one nobody listens on, or an interrupted call is tried again, up to
    // 50 times 100 ms apart, about 5 seconds. Other errors, such as denied access, end the loop at
    // once.
    for (int attempt = 0; attempt < 50; ++attempt) {
        result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result == 0 || (errno != ENOENT && errno != ECONNREFUSED && errno != EINTR)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (result != 0) {
        return Result::Failure(SystemError(socketPath_));
    }
    // The running copy answers from its event loop, which a long step can hold up.
    SetTimeouts(fd.get(), std::chrono::milliseconds(30000));
    const std::string line = path + "\n";
    // A partly sent line counts as a failure, since the other side could read a cut path.
    if (::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL)
        != static_cast<ssize_t>(line.size())) {
        return Result::Failure(SystemError(socketPath_));
    }
    ::shutdown(fd.get(), SHUT_WR);
    // 64 bytes hold either answer with room to spare. Nothing at all means the peer closed without
    // answering or the time ran out.
    const std::string answer = ReadLine(fd.get(), 64);
    if (answer == kTaken) {
        return {};
    }
    return Result::Failure(
        answer.empty() ? socketPath_ + ": no answer" : "the running copy refused " + path);
}

} // namespace platform

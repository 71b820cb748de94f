/*
 * Turns stop signals into bytes on a pipe that an event loop can watch. The constructor opens the
 * pipe before installing the handlers, and TakeSignals drains it. The handler finds the pipe
 * through file-wide state, so two objects alive at once would overwrite each other's.
 */
#include "platform/linux/LinuxStopSignals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array kStopSignals { SIGTERM, SIGINT, SIGHUP };

// Written by the handler only; set before the handlers are installed.
volatile sig_atomic_t signalWriteFd = -1;
struct sigaction previous[kStopSignals.size()];

void OnStopSignal(int)
{
    // The write may change errno while the interrupted code has yet to read its own.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a pending stop.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

LinuxStopSignals::LinuxStopSignals()
{
    int fds[2];
    // Non-blocking, so a full pipe cannot hang the handler and an empty one ends TakeSignals' loop
    // with EAGAIN.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    signalWriteFd = writeFd_;
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &action, &previous[i]);
    }
}

LinuxStopSignals::~LinuxStopSignals()
{
    if (readFd_ < 0) {
        return;
    }
    // Handlers go before the pipe closes, or a late signal could write to a reused descriptor
    // number.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &previous[i], nullptr);
    }
    signalWriteFd = -1;
    ::close(readFd_);
    ::close(writeFd_);
}

bool LinuxStopSignals::TakeSignals()
{
    bool arrived = false;
    char buffer[64];
    ssize_t got = 0;
    // Three signals since the last call leave three bytes, yet give one true.
    while ((got = ::read(readFd_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        arrived = arrived || got > 0;
    }
    return arrived;
}

} // namespace platform

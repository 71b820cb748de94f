#pragma once

#include <string>

namespace platform {

// SIGTERM, SIGINT and SIGHUP end the program by the same close sequence as closing the main
// window. The handler only writes a byte to a pipe (nothing else is safe in a handler); the
// event loop watches the pipe's reading end and runs the close sequence. One per program.
class LinuxStopSignals {
public:
    LinuxStopSignals();
    // Puts the signals' previous handling back and closes the pipe.
    ~LinuxStopSignals();
    LinuxStopSignals(const LinuxStopSignals&) = delete;
    LinuxStopSignals& operator=(const LinuxStopSignals&) = delete;

    // The pipe's reading end, or -1 when the signals could not be taken over (Error says why;
    // they then end the program as the system does by default).
    int ReadFd() const { return readFd_; }
    const std::string& Error() const { return error_; }
    // Empties the pipe: true when a signal arrived since the last call.
    bool TakeSignals();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
    std::string error_;
};

} // namespace platform

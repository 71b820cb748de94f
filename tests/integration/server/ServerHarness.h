#pragma once

// Runs the real zintaro-server and talks to it: libcurl for ordinary requests, a raw
// socket for request lines no client library would send.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace servertest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);
// An executable shell script; `body` follows the "#!/bin/sh" line.
void WriteScript(const std::filesystem::path& path, std::string_view body);

// zintaro-server on 127.0.0.1 and a free port. PATH of the server is `pathVariable`
// (an empty folder by default), so a yt-dlp installed on this machine never takes part
// unless a test puts one there. The destructor ends the server by its process id.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> arguments, std::string pathVariable = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    std::string Url(std::string_view pathAndQuery) const;

    // The log lines so far (the output after "listening on ..."), waiting until there are
    // at least `count` of them, the output has ended, or a generous guard time has passed.
    std::vector<std::string> LogLines(std::size_t count);

    // Sends `signal` and returns the wait status; -1 if the server did not end in time.
    int Stop(int signal);

private:
    void ReadOutput(int fd);

    TempDir emptyPath_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    bool outputEnded_ = false;
};

struct Finished {
    int exitCode = -1; // -1: did not exit normally in time
    std::string output;
    std::string errors;
};
// Runs zintaro-server to its end with `arguments` (for command lines it must refuse).
Finished RunServerToEnd(const std::vector<std::string>& arguments);

struct HttpAnswer {
    bool transferred = false; // false: curl gave up (no answer, cut, timed out)
    long status = 0;
    std::string body;
    std::string contentType;
    std::int64_t contentLength = -1;
};

struct HttpOptions {
    bool head = false;
    std::string range; // "10-19"
};

// One GET (or HEAD) with a fresh connection; the path is sent as written, "..", "%2e"
// and all.
HttpAnswer HttpGet(const std::string& url, const HttpOptions& options = {});

// A plain TCP connection to the server, for what a well-behaved client would not do:
// unusual request lines, staying idle, not reading.
class Connection {
public:
    explicit Connection(int port);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool Send(std::string_view bytes);
    // Up to `most` bytes, whatever has arrived (waits for the first).
    std::string ReceiveSome(std::size_t most);
    // Everything until the server closes.
    std::string ReceiveAll();

private:
    int fd_ = -1;
};

// Sends `request` as it is and returns everything the server answers until it closes.
std::string RawExchange(int port, std::string_view request);

// Whether the process has ended (gone or a zombie nobody has reaped yet).
bool ProcessEnded(pid_t pid);

// The largest resident size the process has had, in KiB.
long PeakResidentKiB(pid_t pid);

} // namespace servertest

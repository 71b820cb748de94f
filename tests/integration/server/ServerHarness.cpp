/*
 * Starts the server binary as a child process, talks to it over loopback and collects what it
 * prints. Both ways of running it share one spawn helper: a long-lived server writes to a pipe
 * that a reader thread splits into lines, while a run to the end writes to files that are read
 * afterwards. The reader thread and the test share the list of lines under a mutex. A port or URL
 * is of use only after the server has printed its address, and the server has to end before its
 * reader can be joined.
 */
#include "ServerHarness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace servertest {

namespace {

using Clock = std::chrono::steady_clock;

// Guards against a hang, never a measurement: a healthy server answers in milliseconds.
constexpr auto kGuard = std::chrono::seconds(20);

// Set up during static initialization, before any test starts threads; HttpGet checks the result.
const bool g_curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;

// Builds the null-terminated array that posix_spawn expects: two strings give three pointers. They
// point into the strings themselves, so the vector must outlive the call and stay unchanged until
// then.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The test's environment with PATH replaced.
std::vector<std::string> EnvironmentWithPath(const std::string& path)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The "=" is part of the comparison, so a variable such as PATHEXT survives. Dropping the
        // old PATH leaves just one in the list.
        if (std::strncmp(*variable, "PATH=", 5) != 0) {
            variables.emplace_back(*variable);
        }
    }
    variables.push_back("PATH=" + path);
    return variables;
}

// Returns the child's process id, or -1 if it could not be started. A negative stderrFd leaves the
// child on the test's own stderr.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& pathVariable,
    int stdoutFd, int stderrFd)
{
    std::vector<std::string> argv { ZINTARO_SERVER_BINARY };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvPointers = Pointers(argv);
    auto environment = EnvironmentWithPath(pathVariable);
    auto environmentPointers = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    }
    // File actions run in the order they were added, so this must follow the dup2 calls: it closes
    // everything from descriptor 3 up, including the originals just copied.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    // Unlike posix_spawnp this does not search PATH, so the replaced PATH affects only what the
    // server itself looks up. Errors come back as the return value, not in errno.
    const int error = posix_spawn(
        &pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// waitpid with a guard time; the status, or -1 when the process is still running.
int WaitWithGuard(pid_t pid)
{
    const auto deadline = Clock::now() + kGuard;
    while (Clock::now() < deadline) {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid) {
            return status;
        }
        // An error such as ECHILD will not go away by waiting, so it ends the loop at once; only
        // an interrupted call is tried again.
        if (result < 0 && errno != EINTR) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Reads until end of file or an error other than EINTR. On a Connection's socket the receive
// timeout is such an error, so the text that came before it is still returned.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return text;
}

// libcurl may call this several times for one body, so it appends. Returning anything but the full
// byte count would make curl abort the transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* answer)
{
    static_cast<HttpAnswer*>(answer)->body.append(data, size * count);
    return size * count;
}

} // namespace

TempDir::TempDir()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "zintaro-server-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the path is taken from the pattern only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A file that cannot be opened gives an empty string, not an error; ProcessEnded relies on that.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteScript(const std::filesystem::path& path, std::string_view body)
{
    // The server's PATH is an empty folder; the script brings its own.
    WriteFile(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + std::string(body) + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

ServerProcess::ServerProcess(std::vector<std::string> arguments, std::string pathVariable)
{
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide; the
    // real number is known only from the first output line.
    arguments.insert(arguments.begin(), { "--listen", "127.0.0.1:0" });
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return;
    }
    pid_ = Spawn(
        arguments, pathVariable.empty() ? emptyPath_.Path().string() : pathVariable, fds[1], -1);
    // The parent must give up its write end, or the reader would never see end of file and the
    // join in the destructor would hang.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        ADD_FAILURE() << "cannot start " << ZINTARO_SERVER_BINARY;
        return;
    }
    reader_ = std::thread([this, fd = fds[0]] { ReadOutput(fd); });

    // The first line names the port.
    const auto lines = LogLines(1);
    // Taken only now because LogLines locks the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    const std::string prefix = "listening on 127.0.0.1:";
    if (lines.empty() || !lines_.front().starts_with(prefix)) {
        ADD_FAILURE() << "zintaro-server did not report its address: "
                      << (lines_.empty() ? std::string("(nothing)") : lines_.front());
        return;
    }
    port_ = std::atoi(lines_.front().c_str() + prefix.size());
    // With the address line gone, LogLines(6) means six lines of the request log.
    lines_.erase(lines_.begin());
}

ServerProcess::~ServerProcess()
{
    // Stopping comes first: the reader thread ends when the server's exit closes the pipe. A test
    // may have called Stop already, and then only the join is left.
    if (pid_ > 0) {
        Stop(SIGTERM);
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

int ServerProcess::Stop(int signal)
{
    // Guards against a second call as well: pid_ is -1 after the first, and kill with -1 would
    // signal every process the user may signal.
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, signal);
    int status = WaitWithGuard(pid_);
    // The forced kill only reaps the child. The caller still gets -1, so a server that ignored the
    // signal is not taken for one that ended.
    if (status == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return status;
}

void ServerProcess::ReadOutput(int fd)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline = 0;
        // A read may end in the middle of a line: "a\nb" stores "a" and keeps "b" until the rest
        // arrives.
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
    close(fd);
    std::lock_guard lock(mutex_);
    // Set after the last line is stored, so a waiting LogLines returns at once with everything
    // there is.
    outputEnded_ = true;
}

// Returns a copy, which may hold fewer than `count` lines after the guard time or the end of
// output; callers check the size.
std::vector<std::string> ServerProcess::LogLines(std::size_t count)
{
    const auto deadline = Clock::now() + kGuard;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (lines_.size() >= count || outputEnded_ || Clock::now() >= deadline) {
                return lines_;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ServerProcess::Url(std::string_view pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

// Output goes to files, so a server that prints much cannot block on a full pipe while nobody
// reads. The exit code stays -1 if a signal ended it or the guard time ran out.
Finished RunServerToEnd(const std::vector<std::string>& arguments)
{
    Finished finished;
    TempDir scratch;
    const auto outPath = scratch / "out";
    const auto errPath = scratch / "err";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid = Spawn(arguments, scratch.Path().string(), out, err);
    close(out);
    close(err);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << ZINTARO_SERVER_BINARY;
        return finished;
    }
    const int status = WaitWithGuard(pid);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    } else if (WIFEXITED(status)) {
        finished.exitCode = WEXITSTATUS(status);
    }
    finished.output = ReadFile(outPath);
    finished.errors = ReadFile(errPath);
    return finished;
}

HttpAnswer HttpGet(const std::string& url, const HttpOptions& options)
{
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!g_curlReady || curl == nullptr) {
        ADD_FAILURE() << "libcurl is not usable";
        return answer;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Without this curl would itself shorten "/a/../b" to "/b" before sending.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(kGuard.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    if (options.head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    if (!options.range.empty()) {
        curl_easy_setopt(curl, CURLOPT_RANGE, options.range.c_str());
    }
    // An error status is still a completed transfer here: a 404 gives transferred = true and
    // status 404.
    answer.transferred = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK
        && contentType != nullptr) {
        // The string belongs to the curl handle, so it is copied before the cleanup.
        answer.contentType = contentType;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        answer.contentLength = length;
    }
    curl_easy_cleanup(curl);
    return answer;
}

Connection::Connection(int port)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval guard { static_cast<time_t>(kGuard.count()), 0 };
    // A silent server makes recv fail after the guard time instead of hanging the test.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "connect: " << std::strerror(errno);
    }
}

Connection::~Connection()
{
    close(fd_);
}

bool Connection::Send(std::string_view bytes)
{
    // The server may have closed already; MSG_NOSIGNAL turns that into a false result where
    // SIGPIPE would end the test program. A partial send counts as failure too.
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
        == static_cast<ssize_t>(bytes.size());
}

std::string Connection::ReceiveSome(std::size_t most)
{
    std::string text(most, '\0');
    const ssize_t n = recv(fd_, text.data(), most, 0);
    // A closed connection, an error and a timeout all give an empty string.
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::string Connection::ReceiveAll()
{
    return ReadAll(fd_);
}

// The request should ask for "Connection: close", or this waits until the server drops the idle
// connection or the guard time passes.
std::string RawExchange(int port, std::string_view request)
{
    Connection connection(port);
    return connection.Send(request) ? connection.ReceiveAll() : std::string();
}

bool ProcessEnded(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) {
        return true;
    }
    // "pid (name) state ...": the state follows the last ')'.
    const auto close = stat.rfind(')');
    // The name may itself contain ")", as in "12 (a) b) Z 1", hence the search from the end; two
    // further on, past the blank, stands the state. Z is a zombie.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

long PeakResidentKiB(pid_t pid)
{
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // atol skips the blanks after the six-character label and stops at the unit. A process
            // that is gone has no such line and gives -1, so ask while it runs.
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

} // namespace servertest

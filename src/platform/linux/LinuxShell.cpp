#include "platform/linux/LinuxShell.h"

#include "platform/linux/ChildEnvironment.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

Result LinuxShell::OpenDocument(const std::string& documentOrAddress)
{
    std::string program = "xdg-open";
    std::string argument = documentOrAddress;
    char* argv[] = { program.data(), argument.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing of ours (the instance lock, sockets) is handed to the desktop's programs.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    ChildEnvironment environment;
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        return Result::Failure(program + ": " + std::strerror(err));
    }
    // xdg-open hands over to the browser and ends soon; reap it without holding anyone up.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return {};
}

} // namespace platform

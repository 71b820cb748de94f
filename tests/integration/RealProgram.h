#pragma once

// For the integration tests without a display: the program object on a UI thread of the
// standard library's, over the real Linux parts (files, libcurl, child processes, program
// lookup); the view, the clock and the other desktop seams are fakes. The tests reach the
// windows through the UI thread's hand-over, as the workers do.

#include "app/Program.h"
#include "fakes/FakeSeams.h"
#include "fakes/StdUiThread.h"
#include "platform/linux/CurlDownload.h"
#include "platform/linux/LinuxChildProcesses.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/LinuxProgramFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace integration {

// Starts a program found on PATH with an argument vector; -1 when it cannot start.
inline pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Runs a program to its end: its exit status, or -1.
inline int RunToEnd(const std::vector<std::string>& args)
{
    const pid_t pid = Spawn(args);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh program folder under the system's temporary folder, named after the running test.
inline std::filesystem::path TestFolder(const std::string& what, std::string test)
{
    // A parameterised test's name ends in "/N", which would nest the folder in one that stays.
    std::replace(test.begin(), test.end(), '/', '-');
    const auto folder = std::filesystem::temp_directory_path()
        / ("zintaro-" + what + "-" + std::to_string(getpid()) + "-" + test);
    std::filesystem::create_directories(folder / "MyFiles");
    return folder;
}

class RealProgram {
public:
    // The windows of a program in folder; mci is the recording device (the fake one unless the
    // test gives the real one), lookup finds the outside programs (the system's unless the test
    // gives its own), and a transfer that receives nothing for stallTime fails.
    explicit RealProgram(const std::filesystem::path& folder, platform::Mci* mci = nullptr,
        platform::ProgramFiles* lookup = nullptr,
        std::chrono::seconds stallTime = std::chrono::seconds(60))
        : net(stallTime)
    {
        (void)ui.Invoke([&] {
            app::Seams seams { files, fakes.clock, fakes.dialogs, fakes.metrics, fakes.shell,
                fakes.keys, fakes.browser, net, children,
                lookup != nullptr ? *lookup : programFiles, mci != nullptr ? *mci : fakes.mci,
                fakes.autostart, fakes.associations, fakes.volume, fakes.externalBrowser };
            seams.retries = &retries;
            windows = std::make_unique<app::Windows>(
                std::move(seams), ui, folder.string() + "/", std::vector<std::string> {});
            // The start-up's own words about an empty program folder are not the test's.
            fakes.dialogs.messages.clear();
        });
    }
    // The program object's close sequence, then the windows go.
    ~RealProgram()
    {
        if (windows) {
            (void)ui.Invoke([this] { windows->Shutdown(); });
            windows.reset();
        }
    }
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // Runs fn on the UI thread; false once hand-overs are refused.
    [[nodiscard]] bool OnUi(const std::function<void()>& fn) { return ui.Invoke(fn); }

    // The usual number of retries, but no test waits a minute for them.
    downloads::RetryPlan retries { { std::chrono::milliseconds(100), std::chrono::milliseconds(200),
                                       std::chrono::milliseconds(300) },
        std::chrono::milliseconds(50) };
    ::fakes::StdUiThread ui; // qualified: a member below is named fakes
    fakes::FakeSeams fakes;
    platform::LinuxFiles files;
    platform::CurlDownload net;
    platform::LinuxChildProcesses children;
    platform::LinuxProgramFiles programFiles;
    std::unique_ptr<app::Windows> windows;
};

} // namespace integration

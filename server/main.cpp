// zintaro-server: the maker's web services for Zintaro (idle page, video resolver,
// update folder), on loopback by default.

#include "DownloadStats.h"
#include "HttpServer.h"
#include "Options.h"
#include "RequestLog.h"
#include "Resolver.h"
#include "Server.h"
#include "UpdateFolder.h"
#include "platform/linux/LinuxChildProcesses.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <thread>

namespace {

// SIGINT and SIGTERM are taken by one thread with sigwait, so the stop runs as ordinary
// code rather than in a signal handler. Every other thread inherits the blocked mask.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

int Run(const server::ServerSettings& settings)
{
    std::optional<std::filesystem::path> ytDlp;
    if (settings.ytDlp) {
        ytDlp = platform::FindProgram(*settings.ytDlp);
        if (!ytDlp) {
            std::fprintf(stderr, "zintaro-server: --yt-dlp %s: not an executable file\n%s",
                settings.ytDlp->c_str(), server::UsageText().c_str());
            return 2;
        }
    } else {
        ytDlp = platform::FindProgram("yt-dlp");
        if (!ytDlp) {
            std::fprintf(stderr,
                "zintaro-server: yt-dlp not found on PATH; resolving from the mapping file only\n");
        }
    }
    if (settings.updateDir && !std::filesystem::is_directory(*settings.updateDir)) {
        std::fprintf(stderr,
            "zintaro-server: update folder %s does not exist (yet); the update list is empty\n",
            settings.updateDir->c_str());
    }

    server::UpdateFolder updateFolder(settings.updateDir);
    server::Resolver resolver(settings.resolverMap, ytDlp, settings.resolverTimeout);
    server::RequestLog log(stdout);
    server::DownloadStats stats;
    server::HttpServer http;
    server::InstallServices(http, updateFolder, resolver, log, stats);

    int port = settings.port;
    const bool bound = port == 0 ? (port = http.bind_to_any_port(settings.host)) > 0
                                 : http.bind_to_port(settings.host, port);
    if (!bound) {
        std::fprintf(stderr, "zintaro-server: cannot listen on %s\n",
            server::ListenText(settings.host, settings.port).c_str());
        return 1;
    }
    std::printf("listening on %s\n", server::ListenText(settings.host, port).c_str());
    std::fflush(stdout);

    std::atomic<bool> listenEnded = false;
    const sigset_t stopSignals = StopSignals();
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A signal may come before the accept loop runs; stop() only acts on a running one.
        while (!listenEnded) {
            if (http.is_running()) {
                http.stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const bool listened = http.listen_after_bind();
    listenEnded = true;
    // Wakes the stopper if no signal came (the accept loop failed on its own).
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return listened ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const server::CommandLine commandLine
        = server::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
    case server::CommandLine::Action::ShowHelp:
        std::fputs(server::UsageText().c_str(), stdout);
        return 0;
    case server::CommandLine::Action::Refuse:
        std::fprintf(stderr, "zintaro-server: %s\n%s", commandLine.error.c_str(),
            server::UsageText().c_str());
        return 2;
    case server::CommandLine::Action::Run:
        break;
    }

    // A client that goes away mid-download must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return Run(commandLine.settings);
}

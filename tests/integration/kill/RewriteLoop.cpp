// Rewrites the settings and the download list in a folder through the program's own code,
// forever, swapping between two versions of each; the kill test ends it with SIGKILL. Starts
// as the program does (its start-up sweep and reads), then writes one byte to the report
// descriptor after every save so the test can pick its moment.
#include "RewriteContents.h"
#include "base/LanguageLines.h"
#include "fakes/FakeSeams.h"
#include "platform/linux/LinuxFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER REPORT_FD\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const int report = std::atoi(argv[2]);

    platform::LinuxFiles files;
    fakes::FakeSeams seams;
    app::LanguageLines language;
    app::SettingsLines settings(files, folder + killtest::kSettingsName);
    files.RemoveWriteLeftovers(settings.Path());
    if (!settings.LoadOrCreate("Version 0.9", "15.12.2026").empty()) {
        return 1;
    }
    downloads::Queue queue({ files, seams.dialogs, language }, folder);
    queue.LoadDownloadlist();

    const char tick = 'w';
    for (bool second = true;; second = !second) {
        const app::Lines lines = killtest::Settings(second);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            settings.PutLine(static_cast<int>(i), lines[i]);
        }
        if (!settings.Save().empty() || ::write(report, &tick, 1) != 1) {
            return 1;
        }
        queue.DownloadLines = killtest::DownloadList(second);
        queue.SaveDownloadList();
        if (!seams.dialogs.messages.empty() || ::write(report, &tick, 1) != 1) {
            return 1;
        }
    }
}

// Options.ini: any file loads, every setting the program asks for reads without fault, and the
// lines written back by a save load again as the same lines.
#include "base/SettingsLines.h"
#include "fakes/FakeSeams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    const std::string path = "/prog/Options.ini";
    fakes::FakeFiles files;
    files.files[path] = std::string(reinterpret_cast<const char*>(data), size);

    app::SettingsLines settings(files, path);
    if (!settings.LoadOrCreate("Version 0.9", "15.12.2026").empty()) {
        std::abort();
    }
    (void)settings.LanguageName();
    (void)settings.StoredStartupStream();
    for (int line = 0; line <= app::SettingsLines::kLineCount; ++line) {
        (void)settings.Line(line);
    }
    if (!settings.Save().empty()) {
        std::abort();
    }
    app::SettingsLines again(files, path);
    if (!again.LoadOrCreate("Version 0.9", "15.12.2026").empty() || again.All() != settings.All()
        || again.LanguageName() != settings.LanguageName()) {
        std::abort();
    }
    // A setting written into a file of any shape is read back as written.
    if (!again.SetLine(app::SettingsLines::kUpdateSearch, "UPDATESEARCH=01.01.2027").empty()) {
        std::abort();
    }
    app::SettingsLines third(files, path);
    (void)third.LoadOrCreate("Version 0.9", "15.12.2026");
    if (third.Line(app::SettingsLines::kUpdateSearch) != "UPDATESEARCH=01.01.2027") {
        std::abort();
    }
    return 0;
}

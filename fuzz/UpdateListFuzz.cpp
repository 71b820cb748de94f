// The update list: any list runs a whole check against a server that offers every file with a
// good signature, and every file the check asks for and writes lies inside the update folder on
// the server and inside the program folder on disk.
#include "base/LanguageLines.h"
#include "base/SettingsLines.h"
#include "fakes/FakeSeams.h"
#include "fakes/FakeUpdateSystem.h"
#include "update/mAutoUpdate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const std::string kFolder = "/prog/";
const std::string kServer = "http://update.test";

struct Screen final : update::UpdateScreen {
    void ShowUpdateScreen(const std::string&) override { }
    void ShowUpdateStatus(const std::string&) override { }
    void RestoreFromUpdate() override { }
    void CloseForSwap() override { }
};

// A relative path with no ".." part: it names a place under the folder it starts in.
bool StaysInside(std::string_view relative)
{
    if (relative.empty() || relative.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const auto end = relative.find('/', start);
        const auto part
            = relative.substr(start, end == relative.npos ? relative.npos : end - start);
        if (part == "..") {
            return false;
        }
        if (end == relative.npos) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 14) {
        return 0;
    }
    fakes::FakeSeams seams;
    fakes::FakeUpdateSystem system(seams.files);
    Screen screen;
    app::SettingsLines settings(seams.files, kFolder + "Options.ini");
    (void)settings.LoadOrCreate("Version 0.9", "15.12.2026");
    app::LanguageLines language;
    seams.files.files[kFolder + update::kExecutable] = "old program";
    seams.files.files[kFolder + "English.tlf"] = "old texts";

    const std::string updateFolder = kServer + update::kUpdatePath;
    const std::string listAddress = kServer + update::kListRequest;
    system.OfferList(listAddress, std::string(reinterpret_cast<const char*>(data), size));
    system.onDownload = [&](const std::string& address) {
        if (!address.starts_with(updateFolder)
            || !StaysInside(address.substr(updateFolder.size()))) {
            std::abort();
        }
        if (address != listAddress && !address.ends_with(".sig")) {
            system.Offer(address, "new " + address);
        }
    };

    update::AutoUpdate updater({ settings, language, seams.clock, seams.dialogs, seams.files,
        system, screen, kFolder, kServer });
    updater.CheckForUpdate(update::CheckKind::Manual);

    for (const auto& [path, bytes] : seams.files.files) {
        if (!path.starts_with(kFolder) || !StaysInside(path.substr(kFolder.size()))) {
            std::abort();
        }
    }
    return 0;
}

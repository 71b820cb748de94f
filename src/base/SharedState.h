#pragma once

#include "base/LanguageLines.h"
#include "base/LineStore.h"
#include "base/ProgramFolder.h"
#include "base/SettingsLines.h"
#include "base/TextLines.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {
class Files;
}

namespace app {

// The stream type (a catalogue entry's type line) of the video site's pages: played through
// the Flash plug-in, downloaded and shown on the video desktop.
inline constexpr int kVideoSiteType = 3;

// The state the windows share, owned by the program object and handed to each window that
// uses it. UI thread only.
struct SharedState {
    SharedState(platform::Files& files, const std::string& programFolder)
        : SharedState(files, ProgramFolders::Single(programFolder))
    {
    }
    SharedState(platform::Files& files, ProgramFolders folders)
        : Folders(std::move(folders))
        , Settings(files, InProgramFolder(Folders.data, "Options.ini"))
    {
    }

    // Where the program's files lie; the windows' program folder is Folders.data.
    const ProgramFolders Folders;
    SettingsLines Settings;
    LanguageLines Language;
    // The open package or playlist.
    std::string CatalogueFile;
    // Shared so that a reader walking the lines keeps them while a nested load replaces them.
    std::shared_ptr<const LineStore> CatalogueLines = std::make_shared<const LineStore>();
    // The stream playing now.
    std::string CurrentUrl;
    int CurrentType = 0; // kVideoSiteType for a page of the video site
    std::string CurrentPage;
    std::string QualitySuffix;
    // The playlist order: the next entry and how it is chosen.
    int NextIndex = 0;
    bool RepeatMode = false;
    bool ShuffleMode = false;
};

} // namespace app

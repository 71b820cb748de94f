/*
 * Turns the system's layout facts into one folder for writing and one for fallback reads, then
 * resolves file names against the two. ChooseFolders starts with everything in the executable's
 * folder and moves a role away only where the layout demands it. Equal data and shipped strings
 * mean a single folder.
 */
#include "base/ProgramFolder.h"

#include "platform/Files.h"

namespace app {
namespace {

// The folder two levels up, with its separator: <prefix>/ of <prefix>/lib/zintaro/.
std::string PrefixOf(const std::string& executableFolder)
{
    std::string folder = executableFolder;
    for (int up = 0; up < 2 && folder.size() > 1; ++up) {
        // "/usr/lib/zintaro/" becomes "/usr/lib/", then "/usr/": without its trailing separator,
        // the search finds the one before.
        folder.pop_back();
        folder.erase(folder.find_last_of(kPathDelim) + 1);
    }
    return folder;
}

// $XDG_DATA_HOME/zintaro/; the base directory rules ignore a relative value and default to
// ~/.local/share.
std::string UserDataFolder(const platform::ProgramLayout& layout)
{
    std::string base = layout.xdgDataHome;
    if (base.empty() || base.front() != kPathDelim) {
        base = layout.home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == kPathDelim) {
        base.pop_back();
    }
    return base + kPathDelim + "zintaro" + kPathDelim;
}

} // namespace

std::vector<std::string> ProgramFolders::ReadFolders() const
{
    if (shipped == data) {
        return { data };
    }
    return { data, shipped };
}

std::string ProgramFolders::ReadPath(platform::Files& files, std::string_view name) const
{
    const std::string own = data + std::string(name);
    if (shipped == data || files.FileExists(own)) {
        return own;
    }
    // Not checked, so a name found in neither folder still gives a shipped path.
    return shipped + std::string(name);
}

ProgramFolders ChooseFolders(const platform::ProgramLayout& layout)
{
    const std::string& executable = layout.executableFolder;
    ProgramFolders folders = ProgramFolders::Single(executable);
    if (!layout.dataBesideExecutable) {
        folders.shipped = PrefixOf(executable) + "share/zintaro/";
    }
    // Data beside a read-only executable moves only the writes; shipped stays the executable's
    // folder.
    if (!layout.dataBesideExecutable || !layout.executableFolderWritable) {
        folders.data = UserDataFolder(layout);
    }
    folders.launcher = layout.launcher;
    return folders;
}

} // namespace app

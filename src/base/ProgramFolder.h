#pragma once

#include "platform/ProgramLayout.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Files;
}

namespace app {

// The stored documents join path parts with a backslash; on this system that place holds the
// path separator, and only here.
inline constexpr char kPathDelim = '/';

// The program folder, always ending with the separator; every program file is folder + name.
// The folder the windows are given is the data folder below, so whatever they write by name
// (Options.ini, MyFiles, GetFileList.tdl, playlists of their own) follows it.
inline std::string InProgramFolder(const std::string& programFolder, std::string_view name)
{
    return programFolder + std::string(name);
}

// The part of a path after its last separator.
inline std::string FileNameOf(std::string_view path)
{
    const auto pos = path.find_last_of(kPathDelim);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// Where the program's files lie, each folder ending with the separator. Beside an executable
// whose folder the user can write, all three are that folder, as they always were. A package
// keeps the executable and its data where nobody writes (and root must not): then the program
// writes to the user's data folder and reads a file there before the shipped one, so a file
// the updater fetched wins over the packaged copy.
struct ProgramFolders {
    std::string data; // what the program writes, and reads first
    std::string shipped; // the shipped data files
    std::string executable; // the running executable's folder
    // The program as the desktop's entries start it; "" for the running executable itself.
    std::string launcher;

    // All in one folder, today's layout.
    static ProgramFolders Single(const std::string& folder)
    {
        return { folder, folder, folder, {} };
    }
    // The data folder is not the executable's: the package manager updates the program.
    bool Separate() const { return data != executable; }
    // Where a file is read by name: the data folder's copy when there is one, else the
    // shipped one.
    std::string ReadPath(platform::Files& files, std::string_view name) const;
    // The folders a file is looked up in, in that order (one when they are the same).
    std::vector<std::string> ReadFolders() const;
};

// The one choice of the folders, from what the system tells.
ProgramFolders ChooseFolders(const platform::ProgramLayout& layout);

} // namespace app

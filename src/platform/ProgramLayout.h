#pragma once

#include <string>

namespace platform {

// What the system tells about where the running program lies; the program decides from it
// where its files go (app::ChooseFolders).
struct ProgramLayout {
    std::string executableFolder; // ends with "/"
    bool executableFolderWritable = false;
    // The shipped data files lie beside the executable (the build folder, a per-user install),
    // not in the package's share folder.
    bool dataBesideExecutable = true;
    // The package's link to this executable on the search path (<prefix>/bin/zintaro), which
    // the desktop's entries name; "" when there is none.
    std::string launcher;
    // $XDG_DATA_HOME and $HOME as set, "" when unset.
    std::string xdgDataHome;
    std::string home;
};

} // namespace platform

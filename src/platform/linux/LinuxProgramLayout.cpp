/*
 * Collects the facts about where the program and its data lie, from the file system and the
 * environment, into one ProgramLayout.
 */
#include "platform/linux/LinuxProgramLayout.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// A shipped file every install has: where it lies is where the shipped data lies.
constexpr const char* kShippedMarker = "English.tlf";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Compares the files themselves, with links followed; a missing file or an error counts as
// different.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

ProgramLayout ReadProgramLayout(const std::string& executableFolder)
{
    namespace fs = std::filesystem;
    ProgramLayout layout;
    layout.executableFolder = executableFolder;
    layout.executableFolderWritable = ::access(executableFolder.c_str(), W_OK) == 0;

    std::error_code error;
    const fs::path folder(executableFolder);
    // Three levels up: /usr/lib/x/y gives /usr, whose share and bin folders are tried below.
    const fs::path prefix = folder.parent_path().parent_path().parent_path();
    const fs::path packagedData = prefix / "share" / "zintaro";
    // The executable's folder wins if both places have the marker, and is also the answer if
    // neither has.
    layout.dataBesideExecutable = fs::exists(folder / kShippedMarker, error)
        || !fs::exists(packagedData / kShippedMarker, error);

    const fs::path launcher = prefix / "bin" / "zintaro";
    // A launcher in bin counts only if it leads to this very program, not to another install's.
    if (!layout.dataBesideExecutable && SameFile(launcher, folder / "Zintaro")) {
        layout.launcher = launcher.string();
    }

    layout.xdgDataHome = Environment("XDG_DATA_HOME");
    layout.home = Environment("HOME");
    // An unset or empty HOME falls back to the user database; if that has no entry, home stays
    // empty.
    if (layout.home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir) {
            layout.home = user->pw_dir;
        }
    }
    return layout;
}

} // namespace platform

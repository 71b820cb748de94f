/*
 * Writes the per-user files that make a Linux desktop start the program at login and open its file
 * types with it. XdgFolders::FromEnvironment reads the environment into folder paths, and
 * XdgAutostart and XdgFileAssociations each keep the folders they are constructed with, so a later
 * change of the environment does not reach them. Their files are written through WriteIfChanged,
 * and an empty folder path means there is no place to write, which both check before building a
 * path.
 */
#include "platform/linux/XdgDesktop.h"

#include "platform/DesktopEntry.h"
#include "platform/linux/ChildEnvironment.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

// Unset, empty and relative values all come out as "", which lets the caller fall back to HOME;
// "config" is dropped, "/home/u/config" is kept.
std::string AbsoluteOrEmpty(const char* value)
{
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// Writes text unless the file already holds exactly it, so the desktop's watchers see no
// change where there is none. A failure carries the system's text.
Result WriteIfChanged(
    Files& files, const std::string& path, const std::string& text, bool* written = nullptr)
{
    // A file that is missing or cannot be read counts as different and is written.
    if (const FileRead old = files.ReadAll(path); old.ok && old.data == text) {
        return {};
    }
    Result write = files.WriteAtomically(path, text);
    // Set only when a write was tried: with unchanged content the caller's value stays, so it has
    // to start as false.
    if (written != nullptr) {
        *written = write.ok();
    }
    return write;
}

// Runs update-mime-database on folder, with no shell and the standard streams on the null
// device; a missing or failing tool is not the program's business.
void UpdateMimeDatabase(const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return;
    }
    for (const int fd : { 0, 1, 2 }) {
        posix_spawn_file_actions_addopen(
            &actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // argv needs writable char pointers, so the strings are local copies that live until the spawn
    // is done.
    std::string program = "update-mime-database";
    std::string argument = folder;
    char* argv[] = { program.data(), argument.data(), nullptr };
    ChildEnvironment environment;
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environment.Get()) == 0) {
        int status = 0;
        // Blocks until the tool ends, so no zombie is left and the database is up to date on
        // return; a wait broken by a signal is taken up again. The exit status is not looked at.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

XdgFolders XdgFolders::FromEnvironment()
{
    XdgFolders folders;
    const std::string home = AbsoluteOrEmpty(std::getenv("HOME"));
    folders.configHome = AbsoluteOrEmpty(std::getenv("XDG_CONFIG_HOME"));
    if (folders.configHome.empty() && !home.empty()) {
        folders.configHome = home + "/.config";
    }
    folders.dataHome = AbsoluteOrEmpty(std::getenv("XDG_DATA_HOME"));
    if (folders.dataHome.empty() && !home.empty()) {
        folders.dataHome = home + "/.local/share";
    }
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        std::string name;
        // The loop has no end condition because the closing '\0' must also finish the last name:
        // "ubuntu:GNOME" gives "ubuntu", then "gnome". The order is kept, and empty names, as in
        // "a::b", are skipped.
        for (const char* c = desktops;; ++c) {
            if (*c == ':' || *c == '\0') {
                // A name that could leave the folder is no desktop's.
                if (!name.empty() && name.find('/') == std::string::npos && name != "."
                    && name != "..") {
                    folders.desktops.push_back(name);
                }
                name.clear();
                if (*c == '\0') {
                    break;
                }
            } else {
                // The cast to unsigned char matters: std::tolower is undefined for negative
                // values, which a plain char above 127 may have.
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            }
        }
    }
    return folders;
}

XdgAutostart::XdgAutostart(XdgFolders folders)
    : folders_(std::move(folders))
{
}

// Needs a non-empty configHome, otherwise the path would start at the file system's root; Enable
// and Disable check this first.
std::string XdgAutostart::EntryPath() const
{
    return folders_.configHome + "/autostart/Zintaro.desktop";
}

Result XdgAutostart::Enable(const std::string& programPath)
{
    if (folders_.configHome.empty()) {
        return Result::Failure("Neither XDG_CONFIG_HOME nor HOME names a folder.");
    }
    if (Result created = files_.CreateDirectories(folders_.configHome + "/autostart"); !created) {
        return created;
    }
    return WriteIfChanged(files_, EntryPath(), AutostartEntry(programPath));
}

void XdgAutostart::Disable()
{
    if (!folders_.configHome.empty()) {
        files_.RemoveFile(EntryPath());
    }
}

XdgFileAssociations::XdgFileAssociations(XdgFolders folders)
    : folders_(std::move(folders))
{
}

Result XdgFileAssociations::RegisterFileTypes(const std::string& programPath)
{
    if (folders_.configHome.empty() || folders_.dataHome.empty()) {
        return Result::Failure("Neither the XDG folders nor HOME name a folder.");
    }
    // Each step is tried whatever the one before did; the first failure is told.
    Result first;
    // Keeps the first failure and drops later ones; the step itself has already run when its
    // result is passed in.
    const auto note = [&first](Result step) {
        if (first.ok()) {
            first = std::move(step);
        }
    };

    const std::string mime = folders_.dataHome + "/mime";
    note(files_.CreateDirectories(mime + "/packages"));
    bool packageWritten = false;
    note(WriteIfChanged(files_, mime + "/packages/zintaro.xml", MimePackage(), &packageWritten));
    // The second condition looks for a file the tool generates, so a run that failed earlier, for
    // instance because the tool was not installed, is repeated on the next call even though the
    // package is unchanged.
    if (packageWritten || !files_.FileExists(mime + "/application/x-zintaro-package.xml")) {
        UpdateMimeDatabase(mime);
    }

    const std::string applications = folders_.dataHome + "/applications";
    note(files_.CreateDirectories(applications));
    note(WriteIfChanged(files_, applications + "/" + kDesktopId, ApplicationEntry(programPath)));

    const std::vector<std::string> types { kPackageMimeType, kPlaylistMimeType };
    note(files_.CreateDirectories(folders_.configHome));
    const std::string list = folders_.configHome + "/mimeapps.list";
    const FileRead current = files_.ReadAll(list);
    // A list that does not exist is started anew, but one that exists and cannot be read is left
    // alone: writing it from empty data would lose the user's other associations.
    if (current.ok || !files_.FileExists(list)) {
        note(WriteIfChanged(files_, list, WithMimeDefaults(current.data, types, kDesktopId)));
    } else {
        note(Result::Failure(current.error));
    }
    // A desktop's own list outranks the common one: the types' defaults there go.
    for (const std::string& desktop : folders_.desktops) {
        const std::string path = folders_.configHome + "/" + desktop + "-mimeapps.list";
        // Only a list that can be read is edited; a desktop without its own list does not get one.
        if (const FileRead own = files_.ReadAll(path); own.ok) {
            note(WriteIfChanged(files_, path, WithMimeDefaults(own.data, types, {})));
        }
    }
    // Success means that every noted step succeeded; the run of update-mime-database is not part
    // of it.
    return first;
}

} // namespace platform

#pragma once

#include "platform/Result.h"

#include <string>
#include <vector>

namespace platform {

struct FileRead {
    bool ok = false;
    std::string data;
    std::string error; // the system's text when !ok
};

// The program's files: whole reads, crash-safe whole rewrites, folders.
class Files {
public:
    virtual ~Files() = default;
    virtual FileRead ReadAll(const std::string& path) = 0;
    // Writes a temporary file beside path, flushes it to disk and renames it over path, so an
    // interrupted write leaves the old file. A symbolic link at path is written through: its
    // target gets the new text and the link stays. A failure carries the system's text.
    virtual Result WriteAtomically(const std::string& path, const std::string& data) = 0;
    // Removes the temporary files that a WriteAtomically of path killed mid-way left behind;
    // nothing else. Only for a start-up, while no write of path can be under way.
    virtual void RemoveWriteLeftovers(const std::string& path) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // Removes a file; true when it was there and is gone.
    virtual bool RemoveFile(const std::string& path) = 0;
    // Gives a file another name in the same file system, never over an existing file. A
    // failure carries the system's text.
    virtual Result MoveFile(const std::string& from, const std::string& to) = 0;
    virtual bool DirectoryExists(const std::string& path) = 0;
    // Creates the folder and any missing parents; a failure carries the system's text.
    virtual Result CreateDirectories(const std::string& path) = 0;
    // The names (not paths) of the files in folder, in no particular order; empty when the
    // folder cannot be read.
    virtual std::vector<std::string> FileNames(const std::string& folder) = 0;
};

} // namespace platform

#pragma once

#include "platform/Result.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A file being written, closed when it goes.
class WrittenFile {
public:
    virtual ~WrittenFile() = default;
    // Appends all the bytes; the system's text when they do not all fit (a full disk).
    virtual Result Write(std::string_view bytes) = 0;
    // Writes what is held to the disk and closes the file.
    virtual Result Close() = 0;
};

// Files written piece by piece as their data arrives.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    struct Created {
        std::unique_ptr<WrittenFile> file; // null on failure
        std::string error; // the system's text then
        bool exists = false; // the failure was a file of that name
    };
    // Makes a new file at path, never over an existing one.
    virtual Created CreateNew(const std::string& path) = 0;
};

} // namespace platform

/*
 * Declares the Linux file operations; the class has no fields, so one call affects another only
 * through the file system.
 */
#pragma once

#include "platform/Files.h"

namespace platform {

class LinuxFiles : public Files {
public:
    FileRead ReadAll(const std::string& path) override;
    Result WriteAtomically(const std::string& path, const std::string& data) override;
    // Reports nothing; files that cannot be removed simply stay.
    void RemoveWriteLeftovers(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    bool RemoveFile(const std::string& path) override;
    // Fails when the name to is already taken.
    Result MoveFile(const std::string& from, const std::string& to) override;
    bool DirectoryExists(const std::string& path) override;
    Result CreateDirectories(const std::string& path) override;
    std::vector<std::string> FileNames(const std::string& folder) override;
};

} // namespace platform

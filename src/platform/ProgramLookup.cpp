/*
 * Finds executables for the program, asking ProgramFiles about each candidate path and returning
 * the first that qualifies. The lookup for outside programs tries the program folder under two
 * spellings, then falls back to the search path.
 */
#include "platform/ProgramLookup.h"

#include <algorithm>

namespace platform {

namespace {

// Keeps a name from leading out of the program folder once it is appended to it.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> FindOnSearchPath(const std::string& name, const ProgramFiles& files)
{
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        return files.IsExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    }
    for (const std::string& folder : files.SearchFolders()) {
        if (folder.empty()) {
            continue;
        }
        std::string candidate = folder;
        if (candidate.back() != '/') {
            candidate += '/';
        }
        candidate += name;
        if (files.IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> LocateOutsideProgram(
    const std::string& programFolder, const std::string& windowsName, const ProgramFiles& files)
{
    if (!IsPlainName(windowsName)) {
        return std::nullopt;
    }
    if (files.IsExecutableFile(programFolder + windowsName)) {
        return programFolder + windowsName;
    }
    std::string name = windowsName;
    std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
    // The length check keeps a bare ".exe" from shrinking to an empty name. "FFmpeg.EXE" is
    // lower-cased first, so it too ends up as "ffmpeg".
    if (name.size() > 4 && name.ends_with(".exe")) {
        name.resize(name.size() - 4);
    }
    if (files.IsExecutableFile(programFolder + name)) {
        return programFolder + name;
    }
    return FindOnSearchPath(name, files);
}

} // namespace platform

#pragma once

#include <string>
#include <string_view>

namespace app {

// The stored documents join path parts with a backslash; on this system that place holds the
// path separator, and only here.
inline constexpr char kPathDelim = '/';

// The program folder, always ending with the separator; every program file is folder + name.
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

} // namespace app

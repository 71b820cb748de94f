#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The texts of the desktop's own files (desktop entries, MIME packages, mimeapps.list): UTF-8
// with LF line ends, as the desktop's programs read them.

// One argument of an Exec key: always in double quotes, with the characters the Desktop Entry
// rules reserve escaped, "%" doubled, and the whole escaped again as a string value.
std::string DesktopExecArgument(std::string_view argument);

// The entry that starts the program with the desktop session.
std::string AutostartEntry(const std::string& programPath);

inline constexpr const char* kPackageMimeType = "application/x-zintaro-package";
inline constexpr const char* kPlaylistMimeType = "application/x-zintaro-playlist";
// The other programs' playlists it can open (m3u, m3u8, pls, xspf), never as their default.
inline constexpr const char* kOpenedMimeTypes[] = { "audio/x-mpegurl",
    "application/vnd.apple.mpegurl", "audio/x-scpls", "application/xspf+xml" };
// The one desktop id of the program: its application entry, its icon's name and the launchable
// of its AppStream metainfo.
inline constexpr const char* kDesktopId = "zintaro.desktop";

// The program's application entry: opens one file of any of its types, named as its argument.
std::string ApplicationEntry(const std::string& programPath);
// The shared-mime-info package naming the two types by their extensions.
std::string MimePackage();

// A mimeapps.list with the default of each type set to desktopId (an empty desktopId only
// removes the defaults of those types). Every other line stays as it was.
std::string WithMimeDefaults(
    std::string_view text, const std::vector<std::string>& types, std::string_view desktopId);

} // namespace platform

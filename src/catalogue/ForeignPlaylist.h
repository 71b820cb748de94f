#pragma once

#include "base/TextLines.h"

#include <functional>
#include <string>
#include <string_view>

// Playlists saved by other media programs (M3U and extended M3U, PLS, XSPF), read into the
// lines of the program's own playlist layout, so that everything that works on a loaded playlist
// (the tree, selection, auto-advance, queueing the whole list) works on them unchanged. They
// are only ever read.
//
// Every entry becomes three lines: "0" + title, "#U" + address, "#T1". An entry is kept when it
// is an address (scheme://...) or names an existing file: relative paths are taken from the
// playlist's folder and file: URIs are decoded to paths to look for the file. A local file is
// kept as a file: URL, the form the player plays; anything else is skipped.
namespace catalogue {

enum class PlaylistFormat { Own, M3u, Pls, Xspf };

// By the extension after the path's last ".", in any letter case; every other path is a
// playlist in the program's own layout.
PlaylistFormat PlaylistFormatOf(std::string_view path);

// Where relative entries are looked up, and how a path is found to name a file.
struct EntryContext {
    std::string folder; // the playlist's folder with its trailing separator, or ""
    std::function<bool(const std::string& path)> fileExists;
};

// The folder of a playlist's path, for EntryContext::folder.
std::string FolderOf(std::string_view playlistPath);

// Each takes the file's bytes as read.
app::Lines ReadM3u(std::string_view bytes, const EntryContext& context);
app::Lines ReadPls(std::string_view bytes, const EntryContext& context);
app::Lines ReadXspf(std::string_view bytes, const EntryContext& context);

// The reader of the format; format must not be Own.
app::Lines ReadForeignPlaylist(
    PlaylistFormat format, std::string_view bytes, const EntryContext& context);

namespace playlist_detail {

// How an entry that is not an address names a file: M3U and PLS hold plain paths, XSPF holds
// URI references, whose relative form is percent-encoded too.
enum class Relative { Path, UriReference };

// The address or local file's URL an entry stands for; empty when it is neither.
std::string ResolveEntry(std::string_view entry, const EntryContext& context, Relative relative);

// Appends an entry in the program's layout; an empty title becomes the address's last part.
void AddEntry(app::Lines& lines, std::string_view title, const std::string& address);

// The lines of a text file in the program's text (UTF-8), without a byte order mark.
app::Lines TextLinesOf(std::string_view bytes);

} // namespace playlist_detail

} // namespace catalogue

// What every reader of other programs' playlists must give, whatever the file holds: whole
// entries of three lines ("0" + a title, "#U" + an address, "#T1"), none with a control
// character, so the lines read back as the same playlist.
#pragma once

#include "base/TextLines.h"
#include "catalogue/ForeignPlaylist.h"

#include <cstdlib>
#include <string>

namespace fuzz {

// Relative entries resolve against this folder; a path exists by a rule of its own, so both
// kinds of entry are met.
inline catalogue::EntryContext PlaylistContext()
{
    return { "/lists/", [](const std::string& path) { return path.size() % 3 != 0; } };
}

inline void CheckPlaylistLayout(const app::Lines& lines)
{
    if (lines.size() % 3 != 0) {
        std::abort();
    }
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        if (lines[i].size() < 2 || lines[i][0] != '0' || lines[i + 1].size() < 3
            || !lines[i + 1].starts_with("#U") || lines[i + 2] != "#T1") {
            std::abort();
        }
        for (std::size_t k = i; k < i + 2; ++k) {
            for (const char c : lines[k]) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    std::abort();
                }
            }
        }
    }
    if (app::SplitLines(app::JoinLines(lines)) != lines) {
        std::abort();
    }
}

} // namespace fuzz

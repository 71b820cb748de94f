#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The folder the updater downloads from. Names are relative paths with "/" between the
// parts, as the program appends them to its own folder.
//
// A name is served only when it stays inside the folder: no absolute names, no "." or
// ".." parts, no hidden parts, no drive letters or backslashes (the program's names are
// also Windows names), no control characters, and no symbolic link that leads out.
// The listing offers exactly the names that Resolve accepts, signatures aside.
class UpdateFolder {
public:
    struct Entry {
        std::string name;
        std::uintmax_t sizeBytes = 0;
    };

    // No folder: nothing listed, nothing served.
    explicit UpdateFolder(std::optional<std::filesystem::path> root);

    // The list a release signed (zintaro-sign list): a file of this name at the folder's top,
    // with its signature beside it.
    static constexpr std::string_view kSignedListName = "files.php";

    // The folder's files, sorted by name, without "*.sig" files and the signed list. A missing
    // folder lists empty: the updater then finds nothing to update rather than failing.
    std::vector<Entry> List() const;

    // The list the updater gets: the signed list when the folder holds one, else the text of
    // List(), which no signature covers.
    std::string ListAnswer() const;

    // The real path of the regular file `name` (already percent-decoded once), or nothing.
    std::optional<std::filesystem::path> Resolve(std::string_view name) const;

    // "name#size" per entry, each line ended by CR LF.
    static std::string ListText(const std::vector<Entry>& entries);

private:
    std::optional<std::filesystem::path> CanonicalRoot() const;

    std::optional<std::filesystem::path> root_;
};

} // namespace server

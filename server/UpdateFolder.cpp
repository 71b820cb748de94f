/*
 * Maps client-supplied names to real files below one optional root folder and lists the files
 * there. Resolve checks a name first as text, then as a canonical path that must still lie below
 * the root. List puts each file it finds through Resolve, so it offers no name that a download
 * would refuse at that moment. ListAnswer prefers the signed list file and otherwise builds its
 * text from List. Only the configured root is stored, so each call sees the folder as it then is.
 */
#include "UpdateFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace server {

namespace {

constexpr std::size_t kMaxNameLength = 1024;

bool IsSafeName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // ':' covers drive letters and alternate streams, '\\' the other separator.
        if (byte < 0x20 || byte == 0x7f || c == '\\' || c == ':') {
            return false;
        }
    }
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find('/', start);
        const auto part
            = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        // An empty part is a leading "/" (absolute) or "//"; a leading dot is ".",
        // ".." or a hidden file.
        if (part.empty() || part.front() == '.') {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        // After a trailing slash, start equals name.size(); substr allows that and yields an empty
        // part, so "a/" is refused like "a//b".
        start = slash + 1;
    }
}

// Both paths must be canonical, since this compares text only. The separator check keeps siblings
// out: with root "/srv/up", "/srv/up2/x" matches the first 7 characters but has '2' at index 7.
// The root itself does not count as inside.
bool IsInside(const fs::path& candidate, const fs::path& root)
{
    const std::string& c = candidate.native();
    const std::string& r = root.native();
    return c.size() > r.size() + 1 && c.compare(0, r.size(), r) == 0 && c[r.size()] == '/';
}

// With plain system calls: a file stream opens and closes under the C library's one lock for
// all streams, which every connection thread would queue for.
std::optional<std::string> ReadWholeFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        // The size only saves reallocations; the loop reads to the end of the file, even if its
        // length has changed since.
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Text read so far is dropped, so ListAnswer falls back to a built list instead of sending
        // a cut one.
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

UpdateFolder::UpdateFolder(std::optional<fs::path> root)
    : root_(std::move(root))
{
}

std::optional<fs::path> UpdateFolder::CanonicalRoot() const
{
    if (!root_) {
        return std::nullopt;
    }
    // Looked up per request: the folder may be created or replaced while we run.
    std::error_code error;
    fs::path canonical = fs::canonical(*root_, error);
    if (error || !fs::is_directory(canonical, error)) {
        return std::nullopt;
    }
    return canonical;
}

std::optional<fs::path> UpdateFolder::Resolve(std::string_view name) const
{
    if (!IsSafeName(name)) {
        return std::nullopt;
    }
    const auto root = CanonicalRoot();
    if (!root) {
        return std::nullopt;
    }
    std::error_code error;
    // canonical follows symbolic links, so a link leading out of the folder shows its real target
    // and fails IsInside. An absolute name would replace the root in this join; IsSafeName has
    // already refused it.
    fs::path real = fs::canonical(*root / fs::path(name), error);
    if (error || !IsInside(real, *root) || !fs::is_regular_file(real, error)) {
        return std::nullopt;
    }
    return real;
}

std::vector<UpdateFolder::Entry> UpdateFolder::List() const
{
    std::vector<Entry> entries;
    const auto root = CanonicalRoot();
    if (!root) {
        return entries;
    }
    std::error_code error;
    fs::recursive_directory_iterator it(
        *root, fs::directory_options::skip_permission_denied, error);
    // An error while advancing ends the walk, and the entries found so far are still returned.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().lexically_relative(*root).generic_string();
        if (it->path().filename().native().starts_with('.')) {
            it.disable_recursion_pending(); // hidden folders are not offered at all
            continue;
        }
        // '#' would break the "name#size" line, and a name the download would refuse
        // must not be offered.
        if (EndsWith(name, ".sig") || name.find('#') != std::string::npos
            || name == kSignedListName) {
            continue;
        }
        // Kept apart from error, which the loop tests: one unreadable entry is skipped without
        // ending the walk.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            continue;
        }
        const auto real = Resolve(name);
        if (!real) {
            continue;
        }
        // For a link, the entry pairs the link's name with its target's size.
        const auto size = fs::file_size(*real, typeError);
        if (!typeError) {
            entries.push_back({ name, size });
        }
    }
    // Directory order is unspecified; sorting keeps the answer stable between requests.
    std::sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string UpdateFolder::ListAnswer() const
{
    // An empty signed list still counts as read and is sent as it is.
    if (const auto signedList = Resolve(kSignedListName)) {
        if (auto text = ReadWholeFile(*signedList)) {
            return std::move(*text);
        }
    }
    return ListText(List());
}

std::string UpdateFolder::ListText(const std::vector<Entry>& entries)
{
    std::string text;
    for (const auto& entry : entries) {
        text += entry.name;
        text += '#';
        text += std::to_string(entry.sizeBytes);
        text += "\r\n";
    }
    return text;
}

} // namespace server

/*
 * Chooses a playlist's reader by its extension and holds the steps that turn one entry into the
 * program's lines. ResolveEntry sorts an entry into file: URI, other address or path; both local
 * forms end in ExistingFile, which asks the context about the path and gives back a file: URL. An
 * empty string means "skip this entry" all through the resolving. AddEntry does not test for it,
 * so its callers have to. Nothing is remembered between calls: the folder and the file test come
 * in with EntryContext.
 */
#include "catalogue/ForeignPlaylist.h"

#include "base/ProgramFolder.h"
#include "base/Text.h"

#include <filesystem>
#include <optional>

namespace catalogue {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (app::AsciiLower(a[i]) != app::AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsControl(char c)
{
    // Unsigned, because the bytes of a UTF-8 letter would be negative in a signed char and count
    // as control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

bool HasControl(std::string_view text)
{
    for (const char c : text) {
        if (IsControl(c)) {
            return true;
        }
    }
    return false;
}

// The length of "scheme://" at the start of text, or 0.
std::size_t SchemeLength(std::string_view text)
{
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !isAlpha(text[0])) {
        return 0;
    }
    std::size_t i = 1;
    while (i < text.size()
        && (isAlpha(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+'
            || text[i] == '-' || text[i] == '.')) {
        ++i;
    }
    return text.substr(i).starts_with("://") ? i + 3 : 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char l = app::AsciiLower(c);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

// "%XY" decoded; a "%" that starts no such pair stays as it is. A decoded control character
// (a line break would end the entry's line) makes the whole text unusable.
std::optional<std::string> PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text, so a "%4" at the end stays as it is.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0
            && HexValue(text[i + 2]) >= 0) {
            c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // The loop's own step passes the second digit. The decoded character is not looked at
            // again, so "%2541" becomes "%41" and not "A".
            i += 2;
        }
        // Tested after decoding, so a raw control character and one written as "%0A" are both
        // caught.
        if (IsControl(c)) {
            return std::nullopt;
        }
        out += c;
    }
    return out;
}

std::string_view WithoutQueryAndFragment(std::string_view text)
{
    return text.substr(0, text.find_first_of("?#"));
}

std::string Normal(const std::string& path)
{
    // Works on the text alone: "/m/./a/../b.mp3" becomes "/m/b.mp3" without a look at the disk, so
    // symbolic links are not followed.
    return std::filesystem::path(path).lexically_normal().string();
}

// A path as a file: URL, the form of a local file that the player plays.
std::string FileUrl(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
            || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kHex[u >> 4];
            url += kHex[u & 0xF];
        }
    }
    return url;
}

// The file's URL when the path names an existing file, else "".
std::string ExistingFile(const std::string& path, const EntryContext& context)
{
    // Calling an empty std::function throws, so a context without a file test counts as one that
    // finds no file.
    return context.fileExists && context.fileExists(path) ? FileUrl(path) : std::string();
}

// A file: URI of this machine ("file:///p", "file://localhost/p" or "file:/p") whose path names
// an existing file.
std::string FilePathOfUri(std::string_view uri, const EntryContext& context)
{
    // Drops "file:", which the caller has already matched in any letter case.
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        // The search starts behind the "//". For "//localhost/p" the slash is at 11 and the host
        // is the 9 characters before it; for "///p" it is at 2 and the host is empty.
        const std::size_t slash = rest.find('/', 2);
        if (slash == std::string_view::npos) {
            return {};
        }
        const std::string_view host = rest.substr(2, slash - 2);
        if (!host.empty() && !EqualsIgnoringCase(host, "localhost")) {
            return {}; // a file on another machine
        }
        rest = rest.substr(slash);
    }
    // The query is cut before decoding, so a "%23" or "%3F" in a file name stays part of the name.
    const std::optional<std::string> path = PercentDecoded(WithoutQueryAndFragment(rest));
    if (!path || !path->starts_with('/')) {
        return {};
    }
    return ExistingFile(Normal(*path), context);
}

// The whole text's runs of blanks and control characters as one blank, none at either end.
std::string CleanTitle(std::string_view text)
{
    std::string out;
    bool gap = false;
    for (const char c : text) {
        if (c == ' ' || IsControl(c)) {
            // A gap is only noted here and written before the next visible character, so blanks at
            // the start and the end never reach the title.
            gap = !out.empty();
            continue;
        }
        if (gap) {
            out += ' ';
            gap = false;
        }
        out += c;
    }
    return out;
}

// The last part of an address's path: the file name of a path, the last path segment (or the
// host) of an address.
std::string_view LastPart(std::string_view address)
{
    std::string_view a = address;
    if (const std::size_t scheme = SchemeLength(a)) {
        a = WithoutQueryAndFragment(a.substr(scheme));
    }
    while (!a.empty() && a.back() == '/') {
        a.remove_suffix(1);
    }
    const std::size_t slash = a.find_last_of('/');
    return slash == std::string_view::npos ? a : a.substr(slash + 1);
}

} // namespace

PlaylistFormat PlaylistFormatOf(std::string_view path)
{
    // The last dot may sit in a folder name: "a.d/list" gives the extension "d/list", which
    // matches nothing and so means Own.
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) {
        return PlaylistFormat::Own;
    }
    const std::string_view extension = path.substr(dot + 1);
    if (EqualsIgnoringCase(extension, "m3u") || EqualsIgnoringCase(extension, "m3u8")) {
        return PlaylistFormat::M3u;
    }
    if (EqualsIgnoringCase(extension, "pls")) {
        return PlaylistFormat::Pls;
    }
    if (EqualsIgnoringCase(extension, "xspf")) {
        return PlaylistFormat::Xspf;
    }
    return PlaylistFormat::Own;
}

std::string FolderOf(std::string_view playlistPath)
{
    const std::size_t slash = playlistPath.find_last_of(app::kPathDelim);
    // The separator stays on, because ResolveEntry joins folder and entry without adding one.
    return slash == std::string_view::npos ? std::string()
                                           : std::string(playlistPath.substr(0, slash + 1));
}

app::Lines ReadForeignPlaylist(
    PlaylistFormat format, std::string_view bytes, const EntryContext& context)
{
    switch (format) {
    case PlaylistFormat::M3u:
        return ReadM3u(bytes, context);
    case PlaylistFormat::Pls:
        return ReadPls(bytes, context);
    case PlaylistFormat::Xspf:
        return ReadXspf(bytes, context);
    case PlaylistFormat::Own:
        break;
    }
    return {};
}

namespace playlist_detail {

app::Lines TextLinesOf(std::string_view bytes)
{
    // Left in place, the mark would become part of the first line's text.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return app::ReadLines(bytes);
}

std::string ResolveEntry(std::string_view entry, const EntryContext& context, Relative relative)
{
    entry = app::Trimmed(entry);
    if (entry.empty() || HasControl(entry)) {
        return {};
    }
    const std::size_t scheme = SchemeLength(entry);
    const bool fileUri = entry.size() >= 5 && EqualsIgnoringCase(entry.substr(0, 5), "file:");
    if (fileUri) {
        return FilePathOfUri(entry, context);
    }
    if (scheme > 0) {
        // Other addresses are kept as written, neither decoded nor looked up.
        return std::string(entry);
    }
    std::string path;
    if (relative == Relative::UriReference) {
        // Only a URI reference is decoded; in a plain path "%20" and "#" are part of the file's
        // name.
        const std::optional<std::string> decoded = PercentDecoded(WithoutQueryAndFragment(entry));
        if (!decoded || decoded->empty()) {
            return {};
        }
        path = *decoded;
    } else {
        path = std::string(entry);
    }
    if (!path.starts_with('/')) {
        path = context.folder + path;
    }
    return ExistingFile(Normal(path), context);
}

void AddEntry(app::Lines& lines, std::string_view title, const std::string& address)
{
    std::string name = CleanTitle(title);
    if (name.empty()) {
        const std::string_view last = LastPart(address);
        const bool local = address.starts_with("file:");
        name = CleanTitle(local ? PercentDecoded(last).value_or(std::string(last)) : last);
    }
    if (name.empty()) {
        name = address;
    }
    lines.push_back("0" + name);
    lines.push_back("#U" + address);
    lines.push_back("#T1");
}

} // namespace playlist_detail

} // namespace catalogue

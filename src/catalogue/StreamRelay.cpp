/*
 * Works on page text, playlist text and request paths held in memory, and does no network or file
 * access itself. Addresses pulled out of a page by PageSources have the form Sessions::Open takes
 * as a load's sources, and Sessions::Find later compares a request's query with them.
 * RewritePlaylist passes the addresses in a playlist to its callback, and Sessions::Admit turns an
 * address into a numbered path that Find can look up again. The text functions keep no state
 * between calls; the loads and their numbers live in Sessions, so Open must come before Find or
 * Admit for a token.
 */
#include "catalogue/StreamRelay.h"

#include "base/Text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace catalogue::relay {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view start)
{
    // The length test comes first because std::equal reads as many characters of text as start
    // has.
    return text.size() >= start.size()
        && std::equal(start.begin(), start.end(), text.begin(),
            [](char a, char b) { return app::AsciiLower(a) == app::AsciiLower(b); });
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view what, std::size_t from)
{
    // Adding to the left side avoids an unsigned underflow when what is longer than text; a start
    // beyond the end simply finds nothing.
    for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
        if (StartsWithIgnoringCase(text.substr(at), what)) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Undoes the four references the page builder writes (EscapeAttribute).
std::string Unescape(std::string_view value)
{
    static constexpr std::array<std::pair<std::string_view, char>, 4> kReferences { {
        { "&amp;", '&' },
        { "&quot;", '"' },
        { "&lt;", '<' },
        { "&gt;", '>' },
    } };
    std::string out;
    out.reserve(value.size());
    // One pass, and output is not read again, so a doubly escaped text loses one level: "&amp;lt;"
    // gives "&" and then copies "lt;", ending as "&lt;" and not "<".
    for (std::size_t i = 0; i < value.size();) {
        bool replaced = false;
        for (const auto& [reference, c] : kReferences) {
            if (value.substr(i).starts_with(reference)) {
                out += c;
                i += reference.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += value[i++];
        }
    }
    return out;
}

// Without the ASCII white space around it, as a script's trim() takes it off.
std::string_view TrimSpace(std::string_view text)
{
    return app::Trimmed(text, " \t\n\r\f\v");
}

// The tags whose attribute lists may name an address in a URI attribute.
bool NamesAddressInUri(std::string_view tag)
{
    static constexpr std::array<std::string_view, 9> kTags { "#EXT-X-KEY", "#EXT-X-SESSION-KEY",
        "#EXT-X-MAP", "#EXT-X-MEDIA", "#EXT-X-I-FRAME-STREAM-INF", "#EXT-X-SESSION-DATA",
        "#EXT-X-PART", "#EXT-X-PRELOAD-HINT", "#EXT-X-RENDITION-REPORT" };
    return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

// A tag line with the value of each quoted URI attribute replaced.
std::string RewriteTag(
    std::string_view line, const std::function<std::optional<std::string>(std::string_view)>& relay)
{
    // The first colon ends the tag name; later ones, as in "https:", belong to the attribute
    // values.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !NamesAddressInUri(line.substr(0, colon))) {
        return std::string(line);
    }
    std::string out(line.substr(0, colon + 1));
    std::size_t at = colon + 1;
    while (at < line.size()) {
        const std::size_t equals = line.find_first_of("=,", at);
        // A comma before the next equals sign, or no equals sign at all, means a piece without a
        // value. It is copied with its comma so that the name read next starts cleanly.
        if (equals == std::string_view::npos || line[equals] == ',') {
            const std::size_t end = equals == std::string_view::npos ? line.size() : equals + 1;
            out += line.substr(at, end - at);
            at = end;
            continue;
        }
        const std::string_view name = TrimSpace(line.substr(at, equals - at));
        out += line.substr(at, equals + 1 - at);
        at = equals + 1;
        if (at < line.size() && line[at] == '"') {
            // A quoted value runs to its closing quote, so commas and equals signs in an address
            // do not split it. Without a closing quote the rest is copied untouched.
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) {
                out += line.substr(at);
                break;
            }
            const std::string_view value = line.substr(at + 1, close - at - 1);
            const std::optional<std::string> relayed
                = name == "URI" ? relay(value) : std::optional<std::string> {};
            out += '"';
            out += relayed ? std::string_view(*relayed) : value;
            out += '"';
            at = close + 1;
        }
        // Copies what is left up to and including the comma: a whole unquoted value, or just the
        // separator after a quoted one. In METHOD=AES-128,URI="k" this step takes "AES-128,", and
        // the next round reads the name URI and hands k to relay. At the end of the line it adds
        // nothing and ends the loop.
        const std::size_t comma = line.find(',', at);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma + 1;
        out += line.substr(at, end - at);
        at = end;
    }
    return out;
}

std::vector<std::string_view> AnswerLines(std::string_view body)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' || body[i] == '\n') {
            lines.push_back(body.substr(start, i - start));
            if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < body.size()) {
        lines.push_back(body.substr(start));
    }
    return lines;
}

} // namespace

std::vector<std::string> PageSources(std::string_view pageText)
{
    std::vector<std::string> sources;
    for (std::size_t at = FindIgnoringCase(pageText, "<embed", 0); at != std::string_view::npos;
         at = FindIgnoringCase(pageText, "<embed", at + 1)) {
        // With no '>' the tag runs to the end of the text, since substr cuts an overlong count.
        const std::size_t end = pageText.find('>', at);
        const std::string_view tag = pageText.substr(at, end - at);
        // The leading blank keeps names that merely end in src, such as data-src, from matching;
        // the pattern's six characters are skipped below to reach the value.
        const std::size_t src = FindIgnoringCase(tag, " src=\"", 0);
        if (src == std::string_view::npos) {
            continue;
        }
        const std::size_t begin = src + 6;
        const std::size_t close = tag.find('"', begin);
        if (close != std::string_view::npos) {
            // As the page script reads it: without the blanks around it.
            sources.push_back(Unescape(TrimSpace(tag.substr(begin, close - begin))));
        }
    }
    return sources;
}

bool IsWebAddress(std::string_view address)
{
    return StartsWithIgnoringCase(address, "http://")
        || StartsWithIgnoringCase(address, "https://");
}

std::optional<std::string> RewritePlaylist(std::string_view text,
    const std::function<std::optional<std::string>(std::string_view address)>& relay)
{
    std::string out;
    // A UTF-8 byte order mark is kept in the output but taken off before the header test, which
    // would fail on it.
    if (text.starts_with("\xEF\xBB\xBF")) {
        out += text.substr(0, 3);
        text.remove_prefix(3);
    }
    if (!text.starts_with("#EXTM3U")) {
        return std::nullopt;
    }
    out.reserve(text.size() * 2);
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        std::string_view end = newline == std::string_view::npos ? "" : "\n";
        // The carriage return moves from the line to its ending, so it is neither part of an
        // address nor lost when the address is replaced.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
            end = newline == std::string_view::npos ? "\r" : "\r\n";
        }
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        const std::string_view address = TrimSpace(line);
        if (address.empty()) {
            out += line;
        } else if (address.starts_with('#')) {
            out += RewriteTag(line, relay);
        } else {
            const std::optional<std::string> relayed = relay(address);
            // A replacement also drops the blanks around the address; a refused address keeps its
            // line exactly.
            out += relayed ? std::string_view(*relayed) : line;
        }
        out += end;
    }
    return out;
}

ResolverAnswer ReadResolverAnswer(std::string_view body)
{
    const std::vector<std::string_view> lines = AnswerLines(body);
    if (lines.empty() || lines[0].empty()) {
        return { ResolverAnswer::Kind::Refusal, "empty answer from the resolver" };
    }
    if (lines[0] != "200") {
        // Anything but exactly "200" is itself the text to show.
        return { ResolverAnswer::Kind::Refusal, std::string(lines[0]) };
    }
    // The answer comes from the network: it may name a stream, never a local file.
    if (lines.size() < 2 || !IsWebAddress(lines[1])) {
        return { ResolverAnswer::Kind::Refusal, "the resolver named no file" };
    }
    return { ResolverAnswer::Kind::File, std::string(lines[1]) };
}

void Sessions::Open(const std::string& token, std::vector<std::string> sources)
{
    // Opening a token again replaces its whole session, so the admitted addresses go and numbering
    // restarts at 0.
    sessions_[token] = Session { std::move(sources), {}, {} };
}

void Sessions::Close(const std::string& token)
{
    const auto found = sessions_.find(token);
    if (found != sessions_.end()) {
        sessions_.erase(found);
    }
}

std::optional<Request> Sessions::Find(
    std::string_view token, std::string_view path, std::string_view query) const
{
    const auto found = sessions_.find(token);
    if (found == sessions_.end()) {
        return std::nullopt;
    }
    const Session& session = found->second;
    // The whole query must equal a source exactly, including letter case; a longer address that
    // begins with a source does not match.
    const bool isSource
        = std::find(session.sources.begin(), session.sources.end(), query) != session.sources.end();
    if (path == "/") {
        if (isSource && IsWebAddress(query)) {
            return Request { Request::Kind::Fetch, std::string(query) };
        }
        return std::nullopt;
    }
    if (path == "/resolve") {
        // An empty base must be ruled out first, because every text starts with the empty string.
        if (isSource && !videoSiteBase_.empty() && query.starts_with(videoSiteBase_)) {
            return Request { Request::Kind::Resolve, std::string(query) };
        }
        return std::nullopt;
    }
    // The min keeps substr from throwing on an empty path, which then fails the tests below.
    const std::string_view digits = path.substr(std::min<std::size_t>(1, path.size()));
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number must fill the rest of the path: "/12x" stops early, "/-1" does not parse and an
    // overflowing number sets error. The bound comes last and protects the indexing; with two
    // addresses admitted, "/1" is found and "/2" is not.
    if (!path.starts_with('/') || digits.empty() || error != std::errc {}
        || end != digits.data() + digits.size() || !query.empty()
        || number >= session.admitted.size()) {
        return std::nullopt;
    }
    return Request { Request::Kind::Fetch, session.admitted[number] };
}

std::string Sessions::Admit(std::string_view token, const std::string& address)
{
    const auto found = sessions_.find(token);
    if (found == sessions_.end() || !IsWebAddress(address)) {
        return {};
    }
    Session& session = found->second;
    // The size before the push is the index the address will get, so numbers and admitted stay in
    // step. A repeated address keeps its number: A gives "/0", B "/1" and A again "/0". Entries
    // are not removed while the session lasts, so paths already handed out stay valid.
    auto [number, added] = session.numbers.try_emplace(address, session.admitted.size());
    if (added) {
        session.admitted.push_back(address);
    }
    return "/" + std::to_string(number->second);
}

} // namespace catalogue::relay

/*
 * Turns the radio directory's JSON answers into mirrors, stations and countries, builds the
 * request addresses, and reads and writes the kept stations as playlist text. An answer goes
 * through Parse, then entry by entry through the field readers, which replace missing or wrongly
 * typed values with defaults, and the checks, which drop unusable entries without failing the
 * rest. Names pass through OneLine and typed text through QueryValue, so neither can break the
 * line or address it ends up in. The functions share no state and can be called in any order.
 */
#include "directory/StationDirectory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace directory {
namespace {

using nlohmann::json;

// nullopt for text that is no JSON at all; nlohmann's parser keeps its own stack, so deep
// nesting costs memory, not the thread's stack.
std::optional<json> Parse(std::string_view answer)
{
    // The last argument turns exceptions off: malformed text then yields a discarded value, tested
    // below, instead of a throw.
    json parsed = json::parse(answer.begin(), answer.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

// A missing, null or wrongly typed field reads as "", so the callers' checks for empty or
// malformed text cover those cases too.
std::string StringField(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A number, or a string of digits as some mirrors send; fallback for anything else.
long long NumberField(const json& object, const char* key, long long fallback)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    if (it->is_number_integer()) {
        return it->get<long long>();
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // The range is checked before the cast, because converting a double that does not fit is
        // undefined. NaN fails both comparisons and gives the fallback; 127.9 becomes 127.
        return value > -1e15 && value < 1e15 ? static_cast<long long>(value) : fallback;
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? 1 : 0;
    }
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        // At most 15 digits, which a long long holds, so stoll cannot throw. A sign is no digit:
        // "-5" gives the fallback.
        if (!text.empty() && text.size() < 16
            && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::stoll(text);
        }
    }
    return fallback;
}

// One line of text: control characters become blanks, runs of blanks one, none at the ends. A
// name with a line break would otherwise break the playlist it is kept in.
std::string OneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ' ') {
            // A blank is only noted here and written before the next visible byte. Leading ones
            // are not noted, as line is still empty, and trailing ones are never written: " A\r\n
            // B " becomes "A B".
            blank = !line.empty();
            continue;
        }
        if (blank) {
            line += ' ';
            blank = false;
        }
        line += c;
    }
    return line;
}

bool IsWebAddress(std::string_view text)
{
    std::string head(text.substr(0, 8));
    std::transform(head.begin(), head.end(), head.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (!head.starts_with("http://") && !head.starts_with("https://")) {
        return false;
    }
    // An address holds no blanks or control characters.
    return std::none_of(text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

// The name is put straight behind "://", so characters such as "/", "?" and "@", which would start
// another part of the address, are refused. A colon is let through, as in "host:8080".
bool IsHostName(std::string_view name)
{
    return !name.empty() && name.size() <= 253 && name.front() != '.' && name.front() != '-'
        && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '.' || c == '-' || c == ':';
           });
}

// Checks the characters and the length, not the grouping of the digits. That is enough for
// ClickAddress to put the id into a path without encoding it.
bool IsUuid(std::string_view id)
{
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
            || c == '-';
    });
}

// Changes ASCII letters only and does not depend on the locale; the bytes of UTF-8 characters stay
// as they are.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// Accepts upper case only, so callers pass the code through Upper first.
bool IsCountryCode(std::string_view code)
{
    return code.size() == 2
        && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Name and address are required; without either the entry is dropped. The other fields fall back
// to "" or 0, so one bad value does not cost the station.
std::optional<Station> StationOf(const json& entry)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    // A station the health check found broken is left out, even from a mirror that ignored
    // hidebroken; one never checked is kept.
    if (NumberField(entry, "lastcheckok", 1) == 0) {
        return std::nullopt;
    }
    Station station;
    station.name = OneLine(StringField(entry, "name"));
    // The resolved address is preferred; "url" is used when the first is missing or no web
    // address.
    for (const char* key : { "url_resolved", "url" }) {
        if (std::string address = StringField(entry, key); IsWebAddress(address)) {
            station.address = std::move(address);
            break;
        }
    }
    if (station.name.empty() || station.address.empty()) {
        return std::nullopt;
    }
    if (std::string uuid = StringField(entry, "stationuuid"); IsUuid(uuid)) {
        station.uuid = std::move(uuid);
    }
    if (std::string code = Upper(StringField(entry, "countrycode")); IsCountryCode(code)) {
        station.countryCode = std::move(code);
    }
    station.codec = OneLine(StringField(entry, "codec")).substr(0, 16);
    const long long bitrate = NumberField(entry, "bitrate", 0);
    // Zero, negative and implausibly large rates all become 0, the value for not known; the bound
    // also keeps the cast to int from overflowing.
    station.bitrate = bitrate > 0 && bitrate < 100000 ? static_cast<int>(bitrate) : 0;
    station.votes = std::max(0LL, NumberField(entry, "votes", 0));
    return station;
}

} // namespace

// An unreadable answer and a list without usable names both give an empty result, unlike the two
// parsers below, which tell these cases apart.
std::vector<std::string> ParseMirrors(std::string_view answer, std::string_view scheme)
{
    std::vector<std::string> mirrors;
    const std::optional<json> parsed = Parse(answer);
    if (!parsed || !parsed->is_array()) {
        return mirrors;
    }
    for (const json& entry : *parsed) {
        if (!entry.is_object()) {
            continue;
        }
        const std::string name = StringField(entry, "name");
        if (!IsHostName(name)) {
            continue;
        }
        std::string mirror = std::string(scheme) + "://" + name;
        // A host listed more than once is kept at its first place.
        if (std::find(mirrors.begin(), mirrors.end(), mirror) == mirrors.end()) {
            mirrors.push_back(std::move(mirror));
        }
    }
    return mirrors;
}

std::optional<std::vector<Station>> ParseStations(std::string_view answer)
{
    const std::optional<json> parsed = Parse(answer);
    if (!parsed || !parsed->is_array()) {
        return std::nullopt;
    }
    std::vector<Station> stations;
    for (const json& entry : *parsed) {
        if (std::optional<Station> station = StationOf(entry)) {
            stations.push_back(std::move(*station));
        }
    }
    // Sorted before the cut, so that the stations dropped are the ones with the fewest votes.
    // Being stable, the sort leaves equal votes in the answer's order.
    std::stable_sort(stations.begin(), stations.end(),
        [](const Station& a, const Station& b) { return a.votes > b.votes; });
    if (stations.size() > kMostResults) {
        stations.resize(kMostResults);
    }
    return stations;
}

std::optional<std::vector<Country>> ParseCountries(std::string_view answer)
{
    const std::optional<json> parsed = Parse(answer);
    if (!parsed || !parsed->is_array()) {
        return std::nullopt;
    }
    std::vector<Country> countries;
    std::set<std::string> codes;
    for (const json& entry : *parsed) {
        if (!entry.is_object()) {
            continue;
        }
        std::string code = Upper(StringField(entry, "iso_3166_1"));
        std::string name = OneLine(StringField(entry, "name"));
        // The insert comes last on purpose: an entry without a name must not claim its code, or a
        // later complete entry for the same country would be lost. Of several complete ones the
        // first wins.
        if (IsCountryCode(code) && !name.empty() && codes.insert(code).second) {
            countries.push_back({ std::move(code), std::move(name) });
        }
    }
    // Names compare byte by byte, so one starting with a non-ASCII letter comes after "Z".
    std::stable_sort(countries.begin(), countries.end(),
        [](const Country& a, const Country& b) { return a.name < b.name; });
    return countries;
}

// Gives the bare word, as ParseMirrors adds the "://" itself. The comparison is case-sensitive.
std::string SchemeOf(std::string_view base)
{
    return base.starts_with("https://") ? "https" : "http";
}

// Works on bytes, so a UTF-8 character becomes several escapes. "a b&c" gives "a%20b%26c": the
// blank is not written as "+", and the "&" cannot start another parameter.
std::string QueryValue(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string value;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~') {
            value += c;
        } else {
            value += '%';
            value += kHex[byte >> 4];
            value += kHex[byte & 0x0F];
        }
    }
    return value;
}

// The mirror must come without a slash at its end, the form ParseMirrors returns, since the path
// brings its own.
std::string SearchAddress(
    std::string_view mirror, SearchBy by, std::string_view text, std::string_view countryCode)
{
    std::string address = std::string(mirror) + "/json/stations/search?";
    address += by == SearchBy::Tag ? "tag=" : "name=";
    address += QueryValue(text);
    if (!countryCode.empty()) {
        address += "&countrycode=" + QueryValue(countryCode);
    }
    // The limit is the same constant at which ParseStations cuts, so changing it moves both.
    address += "&hidebroken=true&order=votes&reverse=true&limit=" + std::to_string(kMostResults);
    return address;
}

std::string CountriesAddress(std::string_view mirror)
{
    return std::string(mirror) + "/json/countries";
}

// The id is checked again because a Station can be filled by other code than StationOf; an empty
// one fails the check too.
std::string ClickAddress(std::string_view mirror, const Station& station)
{
    return IsUuid(station.uuid) ? std::string(mirror) + "/json/url/" + station.uuid : std::string();
}

std::string CountryOfLocale(std::string_view locale)
{
    const auto underscore = locale.find('_');
    // Two characters must follow the underscore: in "de_AT" it is at 2 and the size of 5 is just
    // enough, while "de_A" gives "".
    if (underscore == std::string_view::npos || locale.size() < underscore + 3) {
        return {};
    }
    std::string code = Upper(std::string(locale.substr(underscore + 1, 2)));
    return IsCountryCode(code) ? code : std::string();
}

// Unknown parts are left out together with their separator, but the votes are always shown. "mp3"
// at 128 reads "MP3 128 kbps"; without a codec it is "128 kbps".
std::string RowText(const Station& station, std::string_view votesWord)
{
    std::string row = station.name;
    if (!station.countryCode.empty()) {
        row += "  \xC2\xB7  " + station.countryCode;
    }
    std::string format = Upper(station.codec);
    if (station.bitrate > 0) {
        format += (format.empty() ? "" : " ") + std::to_string(station.bitrate) + " kbps";
    }
    if (!format.empty()) {
        row += "  \xC2\xB7  " + format;
    }
    // votesWord follows the number directly, so it must bring its own leading blank.
    row += "  \xC2\xB7  " + std::to_string(station.votes) + std::string(votesWord);
    return row;
}

// The views in lines point into the caller's text; only matching pairs are copied into strings.
// Lines may end in "\n" or "\r\n", and the last one needs no ending.
std::vector<KeptStation> ReadKept(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    std::vector<KeptStation> kept;
    // Written as i + 1 < size because size - 1 would wrap around for an empty list. A name line
    // without an address line right after it is skipped, as are type lines and anything else.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].starts_with('0') && lines[i + 1].starts_with("#U")) {
            kept.push_back(
                { std::string(lines[i].substr(1)), std::string(lines[i + 1].substr(2)) });
            // Steps over the address line just used.
            ++i;
        }
    }
    return kept;
}

// ReadKept reads this text back to the same stations, except that names come back as OneLine
// leaves them. The address is written unchanged, so it must hold no line break.
std::string KeptText(const std::vector<KeptStation>& stations)
{
    std::string text;
    for (const KeptStation& station : stations) {
        text += "0" + OneLine(station.name) + "\r\n#U" + station.address + "\r\n#T1\r\n";
    }
    return text;
}

// Only the address decides, compared exactly: the same address under a new name is refused and the
// old name stays.
bool Keep(std::vector<KeptStation>& kept, const KeptStation& station)
{
    if (std::any_of(kept.begin(), kept.end(),
            [&](const KeptStation& k) { return k.address == station.address; })) {
        return false;
    }
    kept.push_back(station);
    return true;
}

} // namespace directory

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The public radio directory's JSON answers and requests, and My Stations, the user's own
// playlist of stations kept from it. No I/O here.
namespace directory {

// Most results a search shows: the directory's own limit of a page.
inline constexpr std::size_t kMostResults = 100;

struct Station {
    std::string uuid; // the directory's id; "" when the answer had none usable
    std::string name;
    std::string address; // http(s) only
    std::string countryCode;
    std::string codec;
    int bitrate = 0; // kbit/s; 0 when not known
    long long votes = 0;
};

struct Country {
    std::string code; // ISO 3166-1 alpha-2, upper case
    std::string name;
};

// The directory's mirrors from its server list (/json/servers), as addresses with the base's
// scheme, in the list's order; names that are no plain host name are left out.
std::vector<std::string> ParseMirrors(std::string_view answer, std::string_view scheme);

// A search's stations: best voted first, at most kMostResults, those failing the directory's
// health check or without a name or an http(s) address left out. Any field may be missing,
// null or of another type. nullopt when the answer is no JSON array.
std::optional<std::vector<Station>> ParseStations(std::string_view answer);

// The directory's countries (/json/countries) with a code and a name, by name, each code once.
// nullopt when the answer is no JSON array.
std::optional<std::vector<Country>> ParseCountries(std::string_view answer);

// "https" of "https://all.api.radio-browser.info"; "http" for anything else.
std::string SchemeOf(std::string_view base);

// Bytes other than letters, digits and "-._~" as %XX, for a query value.
std::string QueryValue(std::string_view text);

enum class SearchBy { Name, Tag };
// A search of the mirror by name or tag, narrowed to a country unless countryCode is "".
std::string SearchAddress(
    std::string_view mirror, SearchBy by, std::string_view text, std::string_view countryCode);
std::string CountriesAddress(std::string_view mirror);
// The click counter the directory asks clients to call when a station is played; "" for a
// station without a usable id.
std::string ClickAddress(std::string_view mirror, const Station& station);

// The country a locale name gives ("de_AT.UTF-8" gives "AT"); "" for "C", "POSIX" or none.
std::string CountryOfLocale(std::string_view locale);

// A result row as the list shows it: name, country, codec and bitrate, votes.
std::string RowText(const Station& station, std::string_view votesWord);

// My Stations, in the playlist layout the program reads: a "0" name line, a "#U" address
// line, a "#T1" type line per station.
struct KeptStation {
    std::string name;
    std::string address;
    bool operator==(const KeptStation&) const = default;
};
std::vector<KeptStation> ReadKept(std::string_view text);
std::string KeptText(const std::vector<KeptStation>& stations);
// Adds the station at the end unless its address is kept already; true when it was added.
bool Keep(std::vector<KeptStation>& kept, const KeptStation& station);

} // namespace directory

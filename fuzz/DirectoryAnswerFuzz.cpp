// The radio directory's answers: whatever a mirror sends, the stations read from it are at most
// a page, best voted first, each with a name on one line and an http(s) address without blanks,
// and keeping them in My Stations reads back the same stations.
#include "directory/StationDirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

bool OneLine(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return !text.empty() && text.front() != ' ' && text.back() != ' ';
}

bool IsWebAddress(std::string_view address)
{
    std::string head(address.substr(0, 8));
    for (char& c : head) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return head.starts_with("http://") || head.starts_with("https://");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20) {
        return 0;
    }
    const std::string_view answer(reinterpret_cast<const char*>(data), size);

    if (const auto stations = directory::ParseStations(answer)) {
        Check(stations->size() <= directory::kMostResults);
        std::vector<directory::KeptStation> kept;
        for (std::size_t i = 0; i < stations->size(); ++i) {
            const directory::Station& s = (*stations)[i];
            Check(OneLine(s.name));
            Check(IsWebAddress(s.address));
            Check(s.address.find_first_of(" \r\n\t") == std::string::npos);
            Check(i == 0 || (*stations)[i - 1].votes >= s.votes);
            Check(s.votes >= 0 && s.bitrate >= 0);
            const std::string click = directory::ClickAddress("https://m", s);
            const std::string_view clickBase = "https://m/json/url/";
            Check(click.empty()
                || (click.starts_with(clickBase)
                    && click.find_first_of("/?#%", clickBase.size()) == std::string::npos));
            (void)directory::RowText(s, " votes");
            directory::Keep(kept, { s.name, s.address });
        }
        Check(directory::ReadKept(directory::KeptText(kept)) == kept);
    }
    for (const std::string& mirror : directory::ParseMirrors(answer, "https")) {
        Check(mirror.starts_with("https://")
            && mirror.find_first_of("/?#@ ", 8) == std::string::npos);
    }
    if (const auto countries = directory::ParseCountries(answer)) {
        for (const directory::Country& c : *countries) {
            Check(c.code.size() == 2 && OneLine(c.name));
        }
    }
    // My Stations as a user may have edited it: reading never fails, and what it reads is kept
    // as it was read.
    const std::vector<directory::KeptStation> read = directory::ReadKept(answer);
    for (const directory::KeptStation& k : read) {
        Check(k.name.find('\n') == std::string::npos && k.address.find('\n') == std::string::npos);
    }
    return 0;
}

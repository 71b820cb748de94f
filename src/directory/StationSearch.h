#pragma once

#include "directory/StationDirectory.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/ListBox.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace app {
class LanguageLines;
}

namespace platform {
class Files;
class UiThread;
class WebQuery;
} // namespace platform

namespace directory {

// The directory's mirrors for this run: asked for once, one picked at random, the next one
// taken when it fails; the base itself when no list can be had. Any thread.
class Mirrors;

// What the station window uses besides its controls.
struct StationSearchServices {
    ui::TextMetrics& metrics;
    platform::WebQuery& web;
    platform::UiThread& uiThread;
    platform::Files& files;
    const app::LanguageLines& language;
};

// The station search: the public radio directory searched by name or tag, narrowed to a
// country, and My Stations, the stations the user kept, in a playlist of their own. Requests
// run on workers; their answers come back through the hand-over, and only the newest search's
// answer is shown. Made hidden at program start. UI thread.
class StationSearch : public ui::Form {
public:
    // directoryBase: the directory's address without a trailing "/"; keptPath: My Stations.
    StationSearch(StationSearchServices services, std::string directoryBase, std::string userAgent,
        std::string keptPath, std::string localeCountry);
    ~StationSearch() override;

    ui::Edit SearchEdit { this, "SearchEdit", 8, 8, 230, 22, "" };
    ui::ComboBox SearchKind { this, "SearchKind", 246, 8, 120, 22 };
    ui::ComboBox CountryBox { this, "CountryBox", 374, 8, 158, 22 };
    ui::ListBox Results { this, "Results", 8, 38, 524, 262, 16 };
    ui::Label Searchbutton { this, "Searchbutton", 8, 308, "Search" };
    ui::Label Keepbutton { this, "Keepbutton", 90, 308, "Keep" };
    ui::Label Keptbutton { this, "Keptbutton", 170, 308, "My Stations" };
    ui::Label Treebutton { this, "Treebutton", 270, 308, "Show in the stream list" };
    ui::Label Removebutton { this, "Removebutton", 440, 308, "Remove" };
    ui::Label Statuslabel { this, "Statuslabel", 8, 330, "" };

    // Set by the program object: starts a worker (false once the program is closing); plays a
    // station in the player in use; shows a playlist in the stream list.
    std::function<bool(std::function<void(std::stop_token)>)> StartWorker;
    std::function<void(const std::string& name, const std::string& address)> Play;
    std::function<void(const std::string& path)> ShowPlaylist;

    void FormCreate();
    void FormShow() override;
    void FormResize() override;

    void Search();
    void PlaySelected();
    void KeepSelected();
    void RemoveSelected();
    void ShowKept();
    void ShowKeptInTree();

    enum class Showing { Results, Kept };
    Showing Shows() const { return showing_; }
    // The rows shown, as name and address, in the list's order.
    std::vector<KeptStation> ShownStations() const;
    const std::string& KeptPath() const { return keptPath_; }

private:
    struct SearchAnswer;
    bool SearchKey(const ui::KeyPress& key);
    bool ResultsKey(const ui::KeyPress& key);
    void ShowAnswer(int search, const SearchAnswer& answer);
    void ShowCountries(const std::vector<Country>& countries);
    void ShowRows();
    void LoadCountries();
    void CountClick(const Station& station);
    bool SaveKept(const std::vector<KeptStation>& kept);
    void Status(std::string text);
    std::string FailureText(const SearchAnswer& answer) const;

    StationSearchServices services_;
    const std::string userAgent_;
    const std::string keptPath_;
    const std::string localeCountry_;
    std::shared_ptr<Mirrors> mirrors_;
    Showing showing_ = Showing::Results;
    std::vector<Station> results_;
    std::vector<KeptStation> kept_;
    std::vector<Country> countries_; // in the country box's order after its first entry
    bool countriesAsked_ = false;
    int searches_ = 0; // the number of the newest search
};

} // namespace directory

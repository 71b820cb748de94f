/*
 * Runs a window that searches a public radio directory over the web and keeps a list of chosen
 * stations in a file. A search, a country load and a click count each hand a lambda to
 * StartWorker; on the worker, Ask tries the mirrors, and the first two bring their parsed answer
 * back through ui.Invoke, so the window's members change on the UI thread. The workers share one
 * Mirrors object, guarded by its mutex. showing_ says whether results_ or kept_ fills the list
 * box, and ShowRows has to follow a change, because a row's number is used directly as an index
 * into that vector. FormCreate must run before the window is used.
 */
#include "directory/StationSearch.h"

#include "base/LanguageLines.h"
#include "platform/Files.h"
#include "platform/UiThread.h"
#include "platform/WebQuery.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

namespace directory {
namespace {

// The window's lines of the language file.
enum Text {
    kCaption = 229,
    kByName = 230,
    kByTag = 231,
    kAllCountries = 232,
    kSearchButton = 233,
    kKeepButton = 234,
    kKeptButton = 235,
    kTreeButton = 236,
    kRemoveButton = 237,
    kSearching = 238,
    kFound = 239,
    kNoneFound = 251,
    kUnreachable = 252,
    kTimedOut = 253,
    kBadAnswer = 254,
    kKept = 255,
    kAlreadyKept = 256,
    kNotSaved = 257,
    kRemoved = 258,
    kVotes = 259,
    kNoneKept = 260,
};

// A label that acts as a button: greyed while it has nothing to act on.
void SetButtonEnabled(ui::Label& button, bool enabled)
{
    button.SetEnabled(enabled);
    button.SetFontColor(enabled ? ui::kWhite : ui::Color { 0x808080 });
}

// A mirror is asked again only this many times for one request: the directory has a handful.
constexpr int kMostTries = 3;
// Less time than this left of a request's limit is not worth a connection to another mirror.
constexpr std::chrono::milliseconds kShortestTry { 500 };

} // namespace

// Once resolved_ is true, list_ holds at least one address and no longer changes; from then on
// only index_ moves. index_ just counts up and is reduced by the list's size wherever it is read,
// so with 3 mirrors an index_ of 3 means the first one again.
class Mirrors {
public:
    explicit Mirrors(std::string base)
        : base_(std::move(base))
    {
    }

    // The mirror to ask now; the first call of the run asks the base for the list.
    std::string Current(platform::WebQuery& web, const platform::WebQueryLimits& limits,
        const std::stop_token& stop)
    {
        {
            // This lock ends with its block, so a slow request for the list does not hold up other
            // workers in Failed or Count.
            const std::lock_guard lock(mutex_);
            if (resolved_) {
                return list_[index_ % list_.size()];
            }
        }
        // Asked outside the lock: two first searches may both ask, and the first answer wins.
        const platform::WebAnswer answer = web.Get(base_ + "/json/servers", limits, stop);
        std::vector<std::string> found;
        if (answer.way == platform::WebAnswer::Way::Ok) {
            found = ParseMirrors(answer.body, SchemeOf(base_));
        }
        // The state is looked at afresh, since another worker may have stored its list during the
        // request. A stopped request stores nothing, which leaves the question open for a later
        // call and returns the base for this one. A failed or empty answer does settle it: the
        // list is then the base alone, for the rest of the run.
        const std::lock_guard lock(mutex_);
        if (!resolved_ && answer.way != platform::WebAnswer::Way::Stopped) {
            resolved_ = true;
            list_ = found.empty() ? std::vector<std::string> { base_ } : std::move(found);
            std::shuffle(list_.begin(), list_.end(), std::mt19937(std::random_device {}()));
        }
        return list_.empty() ? base_ : list_[index_ % list_.size()];
    }

    // The mirror failed: the next one is asked from now on.
    void Failed(const std::string& mirror)
    {
        const std::lock_guard lock(mutex_);
        // Moves on only if the failed mirror is still the current one. When two workers both fail
        // on mirror A, the first report moves to B and the second finds B there and changes
        // nothing; without the test B would be skipped untried.
        if (!list_.empty() && list_[index_ % list_.size()] == mirror) {
            ++index_;
        }
    }

    int Count()
    {
        const std::lock_guard lock(mutex_);
        // Before the list is resolved it is empty, yet the base can still be asked, so the count
        // is at least 1.
        return std::max<int>(1, static_cast<int>(list_.size()));
    }

private:
    std::mutex mutex_;
    const std::string base_;
    bool resolved_ = false;
    std::vector<std::string> list_;
    std::size_t index_ = 0;
};

namespace {

// Asks the current mirror, and the next ones while a mirror cannot be reached or fails on
// its side, all within the one time limit: a slow directory is said after it, not after each
// mirror's. The answer of the last one asked.
platform::WebAnswer Ask(Mirrors& mirrors, platform::WebQuery& web,
    const platform::WebQueryLimits& limits, const std::stop_token& stop,
    const std::function<std::string(const std::string& mirror)>& address)
{
    using Clock = std::chrono::steady_clock;
    // Taken before the mirror list is asked for, so that request uses up the same limit. If the
    // limit were 10 s and the list took 2 s, the first mirror would get 8 s.
    const Clock::time_point deadline = Clock::now() + limits.timeout;
    platform::WebQueryLimits left = limits;
    platform::WebAnswer answer;
    for (int attempt = 0; attempt < kMostTries; ++attempt) {
        const std::string mirror = mirrors.Current(web, left, stop);
        left.timeout
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The list request alone can use up the time. No mirror has given an answer then, so a
        // timeout is made up here for the caller to report.
        if (left.timeout < kShortestTry) {
            answer = { platform::WebAnswer::Way::TimedOut, 0, "", "" };
            break;
        }
        answer = web.Get(address(mirror), left, stop);
        using Way = platform::WebAnswer::Way;
        // A status of 503 counts against the mirror and leads to the next one, while 404 is
        // returned at once, as another mirror would be sent the same request. A stopped or
        // oversized answer is also returned without a further try.
        const bool mirrorsFault = answer.way == Way::NoConnection || answer.way == Way::TimedOut
            || (answer.way == Way::ServerAnswer && answer.status >= 500);
        if (!mirrorsFault) {
            return answer;
        }
        mirrors.Failed(mirror);
        left.timeout
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Ends the round before a mirror is asked twice: with 2 mirrors the second failure has
        // attempt 1, and 1 + 1 reaches the count. With the base alone the first failure is final.
        // The failed answer is kept and returned, so the caller can say what went wrong.
        if (attempt + 1 >= mirrors.Count() || stop.stop_requested()
            || left.timeout < kShortestTry) {
            break;
        }
    }
    return answer;
}

} // namespace

// Carries a search's outcome from the worker to the UI thread. The worker parses only when way is
// Ok, so Ok together with an empty stations means that the directory replied with something
// unreadable.
struct StationSearch::SearchAnswer {
    platform::WebAnswer::Way way = platform::WebAnswer::Way::Ok;
    std::string error;
    std::optional<std::vector<Station>> stations; // nullopt for an answer that is no list
};

// Only sets up the frame and connects the controls to their handlers. StartWorker, Play and
// ShowPlaylist are still empty at this point, which is why the methods test them before calling.
StationSearch::StationSearch(StationSearchServices services, std::string directoryBase,
    std::string userAgent, std::string keptPath, std::string localeCountry)
    : ui::Form("StationSearch", "Find stations", 540, 350, services.metrics)
    , services_(services)
    , userAgent_(std::move(userAgent))
    , keptPath_(std::move(keptPath))
    , localeCountry_(std::move(localeCountry))
    , mirrors_(std::make_shared<Mirrors>(std::move(directoryBase)))
{
    SetFrame(true, false);
    SetToolWindow(true);
    SetMinSize(420, 200);
    SetVisible(false);
    SetActiveControl(&SearchEdit);
    Results.SetSelectionLook(ui::ListBox::Selection::Highlighted);
    SearchEdit.SetAccessibleName("Search");
    Results.SetAccessibleName("Stations");
    SearchEdit.OnKeyPress = [this](const ui::KeyPress& key) { return SearchKey(key); };
    Results.OnKeyPress = [this](const ui::KeyPress& key) { return ResultsKey(key); };
    Results.OnDblClick = [this] { PlaySelected(); };
    Searchbutton.OnClick = [this] { Search(); };
    Keepbutton.OnClick = [this] { KeepSelected(); };
    Keptbutton.OnClick = [this] { ShowKept(); };
    Removebutton.OnClick = [this] { RemoveSelected(); };
    Treebutton.OnClick = [this] { ShowKeptInTree(); };
    // Keeping is for found stations, removing for kept ones.
    SetButtonEnabled(Removebutton, false);
}

StationSearch::~StationSearch() = default;

void StationSearch::FormCreate()
{
    const app::LanguageLines& t = services_.language;
    SetCaption(t.Text(kCaption, Caption()));
    // The order matters: Search takes index 1 as a tag search and any other index as a name
    // search.
    SearchKind.Add(t.Text(kByName, "Name"));
    SearchKind.Add(t.Text(kByTag, "Tag or genre"));
    SearchKind.SetItemIndex(0);
    SearchKind.SetAccessibleName(t.Text(kByName, "Name") + " / " + t.Text(kByTag, "Tag or genre"));
    CountryBox.Add(t.Text(kAllCountries, "All countries"));
    CountryBox.SetItemIndex(0);
    CountryBox.SetAccessibleName(t.Text(kAllCountries, "All countries"));
    Searchbutton.SetCaption(t.Text(kSearchButton, Searchbutton.Caption()));
    Keepbutton.SetCaption(t.Text(kKeepButton, Keepbutton.Caption()));
    Keptbutton.SetCaption(t.Text(kKeptButton, Keptbutton.Caption()));
    Removebutton.SetCaption(t.Text(kRemoveButton, Removebutton.Caption()));
    Treebutton.SetCaption(t.Text(kTreeButton, Treebutton.Caption()));
    // A file that cannot be read, as before the first station is kept, leaves kept_ empty and is
    // not reported.
    const platform::FileRead read = services_.files.ReadAll(keptPath_);
    if (read.ok) {
        kept_ = ReadKept(read.data);
    }
    // Comes after the captions, because the button row is laid out from the buttons' widths.
    FormResize();
}

void StationSearch::FormShow()
{
    LoadCountries();
    SearchEdit.SetFocus();
}

void StationSearch::FormResize()
{
    // Places the top row from right to left and gives the search field what remains. At a width of
    // 540, right is 532, the country box starts at 532 - 158 = 374, the kind box at 374 - 8 - 120
    // = 246, and the field is 246 - 8 - 8 = 230 wide. The lower bounds keep the sizes positive in
    // a very small window.
    const int right = std::max(Width() - 8, 300);
    CountryBox.SetLeft(right - CountryBox.Width());
    SearchKind.SetLeft(CountryBox.Left() - 8 - SearchKind.Width());
    SearchEdit.SetWidth(std::max(60, SearchKind.Left() - 8 - SearchEdit.Left()));
    const int buttonsTop = std::max(Height() - 42, 80);
    Results.SetBounds(
        Results.Left(), Results.Top(), right - Results.Left(), buttonsTop - 8 - Results.Top());
    // Each button starts 18 pixels after the end of the one before, so longer captions push the
    // later buttons to the right instead of overlapping them.
    int left = 8;
    for (ui::Label* button :
        { &Searchbutton, &Keepbutton, &Keptbutton, &Treebutton, &Removebutton }) {
        button->SetBounds(left, buttonsTop, button->Width(), button->Height());
        left += button->Width() + 18;
    }
    Statuslabel.SetTop(buttonsTop + 20);
}

bool StationSearch::SearchKey(const ui::KeyPress& key)
{
    if (key.Modified()) {
        return false;
    }
    if (key.key == ui::Key::Enter) {
        Search();
        return true;
    }
    // Down moves from the search field into the list, selecting the first row if none is selected.
    // With an empty list the key is left alone.
    if (key.key == ui::Key::Down && Results.Count() > 0) {
        if (Results.ItemIndex() < 0) {
            Results.SetItemIndex(0);
        }
        Results.SetFocus();
        return true;
    }
    return false;
}

bool StationSearch::ResultsKey(const ui::KeyPress& key)
{
    if (key.Modified()) {
        return false;
    }
    switch (key.key) {
    case ui::Key::Enter:
        PlaySelected();
        return true;
    case ui::Key::Insert:
        KeepSelected();
        return true;
    case ui::Key::Delete:
        // Delete acts only on kept stations; on search results it is reported as not handled.
        if (showing_ == Showing::Kept) {
            RemoveSelected();
            return true;
        }
        return false;
    case ui::Key::Up:
        // Up on the first row, or with no row selected, goes back to the search field, the
        // counterpart of Down in SearchKey.
        if (Results.ItemIndex() <= 0) {
            SearchEdit.SetFocus();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void StationSearch::Search()
{
    // Numbers this search so that ShowAnswer can recognise a late answer. The number goes up even
    // if no worker starts.
    const int search = ++searches_;
    const SearchBy by = SearchKind.ItemIndex() == 1 ? SearchBy::Tag : SearchBy::Name;
    const int country = CountryBox.ItemIndex();
    // Entry 0 of the box stands for all countries, so entry 3 is countries_[2]. Entry 0 or no
    // selection gives an empty code.
    const std::string countryCode = country >= 1 && country <= static_cast<int>(countries_.size())
        ? countries_[static_cast<std::size_t>(country - 1)].code
        : std::string();
    Status(services_.language.Text(kSearching, "Searching..."));
    // The controls are read here, on the UI thread, and the worker gets copies. It also holds its
    // own share of the mirrors, and refers to the web and UI thread services directly rather than
    // through the window.
    const bool started = StartWorker
        && StartWorker([this, search, by, text = SearchEdit.Text(), countryCode, mirrors = mirrors_,
                           &web = services_.web, &ui = services_.uiThread,
                           limits = platform::WebQueryLimits { .userAgent = userAgent_ }](
                           std::stop_token stop) {
               const platform::WebAnswer answer
                   = Ask(*mirrors, web, limits, stop, [&](const std::string& mirror) {
                         return SearchAddress(mirror, by, text, countryCode);
                     });
               // A stopped search ends silently and leaves the window as it is.
               if (answer.way == platform::WebAnswer::Way::Stopped) {
                   return;
               }
               SearchAnswer result { answer.way, answer.error, std::nullopt };
               if (answer.way == platform::WebAnswer::Way::Ok) {
                   result.stations = ParseStations(answer.body);
               }
               // Refused once the program closes: the window is going, nothing to show.
               (void)ui.Invoke([this, search, &result] { ShowAnswer(search, result); });
           });
    // No answer will come to replace the searching message, so it is cleared here.
    if (!started) {
        Status("");
    }
}

std::string StationSearch::FailureText(const SearchAnswer& answer) const
{
    const app::LanguageLines& t = services_.language;
    using Way = platform::WebAnswer::Way;
    switch (answer.way) {
    case Way::TimedOut:
        return t.Text(kTimedOut);
    // Ok gets here only when the body could not be parsed, since ShowAnswer handles a readable
    // list itself.
    case Way::Ok:
    case Way::TooLarge:
        return t.Text(kBadAnswer);
    case Way::ServerAnswer:
    case Way::NoConnection:
    case Way::Refused:
    case Way::Stopped:
        break;
    }
    return t.Text(kUnreachable) + answer.error;
}

void StationSearch::ShowAnswer(int search, const SearchAnswer& answer)
{
    // If search 2 starts while search 1 is still running, searches_ is 2 and the answer numbered 1
    // is dropped, whichever arrives first.
    if (search != searches_) {
        return; // a newer search is under way
    }
    // A failure changes only the status line; the rows shown before stay and can still be played.
    if (answer.way != platform::WebAnswer::Way::Ok || !answer.stations) {
        Status(FailureText(answer));
        return;
    }
    results_ = *answer.stations;
    showing_ = Showing::Results;
    ShowRows();
    Status(results_.empty()
            ? services_.language.Text(kNoneFound)
            : std::to_string(results_.size()) + services_.language.Text(kFound, " stations found"));
}

void StationSearch::LoadCountries()
{
    if (countriesAsked_ || !StartWorker) {
        return;
    }
    // The flag stays set while the request runs, so showing the window again does not start a
    // second one. The worker clears it through the UI thread, which cannot happen before this
    // assignment is done.
    countriesAsked_ = StartWorker(
        [this, mirrors = mirrors_, &web = services_.web, &ui = services_.uiThread,
            limits = platform::WebQueryLimits { .userAgent = userAgent_ }](std::stop_token stop) {
            const platform::WebAnswer answer = Ask(*mirrors, web, limits, stop,
                [](const std::string& mirror) { return CountriesAddress(mirror); });
            if (answer.way != platform::WebAnswer::Way::Ok) {
                (void)ui.Invoke(
                    [this] { countriesAsked_ = false; }); // asked again at the next show
                return;
            }
            if (std::optional<std::vector<Country>> countries = ParseCountries(answer.body)) {
                (void)ui.Invoke([this, &countries] { ShowCountries(*countries); });
            }
        });
}

void StationSearch::ShowCountries(const std::vector<Country>& countries)
{
    // The choice is remembered by its code, before countries_ is replaced, because its position
    // may differ in the new list.
    const std::string chosen = CountryBox.ItemIndex() >= 1
            && CountryBox.ItemIndex() <= static_cast<int>(countries_.size())
        ? countries_[static_cast<std::size_t>(CountryBox.ItemIndex() - 1)].code
        : std::string();
    countries_ = countries;
    // The user's own country first.
    const auto own = std::find_if(countries_.begin(), countries_.end(),
        [this](const Country& c) { return c.code == localeCountry_; });
    if (own != countries_.end()) {
        // Moves the own country to the front and shifts those before it back by one: A, B, own, D
        // becomes own, A, B, D.
        std::rotate(countries_.begin(), own, own + 1);
    }
    // The translated first entry is saved before Clear and put back, which keeps box entry i + 1
    // in step with countries_[i].
    const std::string all = CountryBox.Count() > 0 ? CountryBox.Items()[0] : std::string();
    CountryBox.Clear();
    CountryBox.Add(all);
    // Stays 0, all countries, if the earlier choice is not in the new list.
    int index = 0;
    for (std::size_t i = 0; i < countries_.size(); ++i) {
        CountryBox.Add(countries_[i].name);
        if (countries_[i].code == chosen) {
            index = static_cast<int>(i) + 1;
        }
    }
    CountryBox.SetItemIndex(index);
}

// Rebuilds the list box from the vector that showing_ names, one row per element in the same
// order. It selects the first row, so a caller that wants another one must select it afterwards.
void StationSearch::ShowRows()
{
    Results.Clear();
    std::vector<std::string> rows;
    if (showing_ == Showing::Results) {
        const std::string& votes = services_.language.Text(kVotes, " votes");
        for (const Station& station : results_) {
            rows.push_back(RowText(station, votes));
        }
    } else {
        for (const KeptStation& station : kept_) {
            rows.push_back(station.name);
        }
    }
    Results.AddItems(std::move(rows));
    if (Results.Count() > 0) {
        Results.SetItemIndex(0);
    }
    SetButtonEnabled(Keepbutton, showing_ == Showing::Results);
    SetButtonEnabled(Removebutton, showing_ == Showing::Kept);
}

std::vector<KeptStation> StationSearch::ShownStations() const
{
    if (showing_ == Showing::Kept) {
        return kept_;
    }
    std::vector<KeptStation> shown;
    for (const Station& station : results_) {
        shown.push_back({ station.name, station.address });
    }
    return shown;
}

void StationSearch::PlaySelected()
{
    const int row = Results.ItemIndex();
    const std::vector<KeptStation> shown = ShownStations();
    // The selection is -1 when the list is empty, so both ends are checked before the row is used
    // as an index.
    if (row < 0 || row >= static_cast<int>(shown.size())) {
        return;
    }
    const KeptStation station = shown[static_cast<std::size_t>(row)];
    if (Play) {
        Play(station.name, station.address);
    }
    // Only search results are counted: a kept station is built from name and address and has no
    // directory id to report.
    if (showing_ == Showing::Results) {
        CountClick(results_[static_cast<std::size_t>(row)]);
    }
}

void StationSearch::CountClick(const Station& station)
{
    // The click address is built for a station the directory knows by its uuid, so without one no
    // request is made.
    if (station.uuid.empty() || !StartWorker) {
        return;
    }
    (void)StartWorker(
        [station, mirrors = mirrors_, &web = services_.web,
            limits = platform::WebQueryLimits { .userAgent = userAgent_ }](std::stop_token stop) {
            // The directory counts the click; its answer (the station again) is not needed.
            (void)Ask(*mirrors, web, limits, stop,
                [&station](const std::string& mirror) { return ClickAddress(mirror, station); });
        });
}

void StationSearch::KeepSelected()
{
    const int row = Results.ItemIndex();
    // ResultsKey calls this for Insert whatever the list shows, so the greyed button alone would
    // not keep kept stations out.
    if (showing_ != Showing::Results || row < 0 || row >= static_cast<int>(results_.size())) {
        return;
    }
    const Station& station = results_[static_cast<std::size_t>(row)];
    // Works on a copy, and SaveKept takes it over once written. Keep returning false means the
    // station was there already, so nothing is written.
    std::vector<KeptStation> kept = kept_;
    if (!Keep(kept, { station.name, station.address })) {
        Status(services_.language.Text(kAlreadyKept) + station.name);
        return;
    }
    if (SaveKept(kept)) {
        Status(services_.language.Text(kKept) + station.name);
    }
}

void StationSearch::RemoveSelected()
{
    const int row = Results.ItemIndex();
    if (showing_ != Showing::Kept || row < 0 || row >= static_cast<int>(kept_.size())) {
        return;
    }
    std::vector<KeptStation> kept = kept_;
    // Copied before the erase, as the status line still needs the name.
    const std::string name = kept[static_cast<std::size_t>(row)].name;
    kept.erase(kept.begin() + row);
    if (SaveKept(kept)) {
        ShowRows();
        // ShowRows has selected the first row; this returns to the place of the removed one.
        // Removing row 2 of 3 leaves 2 rows and selects min(2, 1) = 1, and removing the only row
        // gives -1, no selection.
        Results.SetItemIndex(std::min(row, Results.Count() - 1));
        Status(services_.language.Text(kRemoved) + name);
    }
}

// Writes the given list and then makes it the current one. On failure it sets the status itself,
// so callers just leave their own message out. The argument may be kept_ itself, as in
// ShowKeptInTree.
bool StationSearch::SaveKept(const std::vector<KeptStation>& kept)
{
    // The list changes only once it is on disk: a failed save leaves both as they were.
    const platform::Result written = services_.files.WriteAtomically(keptPath_, KeptText(kept));
    if (!written) {
        Status(services_.language.Text(kNotSaved) + written.error());
        return false;
    }
    kept_ = kept;
    return true;
}

void StationSearch::ShowKept()
{
    showing_ = Showing::Kept;
    ShowRows();
    Status(kept_.empty() ? services_.language.Text(kNoneKept) : std::string());
    Results.SetFocus();
}

void StationSearch::ShowKeptInTree()
{
    if (kept_.empty()) {
        Status(services_.language.Text(kNoneKept));
        return;
    }
    // kept_ is filled only from this file or after a successful write to it, so a missing file has
    // gone since then. It is written again, as the stream list is given the path and not the
    // stations.
    if (!services_.files.FileExists(keptPath_) && !SaveKept(kept_)) {
        return;
    }
    if (ShowPlaylist) {
        ShowPlaylist(keptPath_);
    }
}

void StationSearch::Status(std::string text)
{
    Statuslabel.SetCaption(std::move(text));
}

} // namespace directory

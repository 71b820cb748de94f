#pragma once

#include "base/Converter.h"
#include "base/LineStore.h"
#include "base/Seams.h"
#include "base/TextLines.h"

#include <optional>

#include <memory>
#include <string>
#include <string_view>

namespace ui {
class Image;
class Label;
class Panel;
class Form;
class Timer;
class TreeNode;
class TreeView;
} // namespace ui

namespace app {
struct SharedState;
}

namespace platform {
class Browser;
class UiThread;
} // namespace platform

namespace catalogue {

// Tree icons of the catalogue (ImageList1).
enum TreeIcon {
    kIconWindowsMedia = 0,
    kIconRealAudio = 1,
    kIconFlash = 2,
    kIconVideoCategory = 3,
    kIconRadioCategory = 4,
};

inline constexpr std::string_view kDummy = "Dummy";

// What the catalogue operations work on: the shared state, the outside services, and the
// main window's tree and the controls around it. UI thread only.
struct StreamContext {
    app::SharedState& State;
    app::Seams Services;
    ui::TreeView& List;
    ui::Label& SLcaption;
    ui::Panel& Streamlist;
    ui::Panel& Loadpanel;
    ui::Image& Loadbar;
    ui::Label& Streamcaption;
    ui::Panel& Streampanel;
    ui::Timer& StreamTimer;
    // The external player window; none for a main window without one.
    ui::Form* External = nullptr;
};

// The catalogue operations of the main window.
class Stream {
public:
    enum class Report { Quiet, ToUser };

    explicit Stream(StreamContext context)
        : on_(context)
        , external_(context.External)
    {
    }

    // Reads the package at path into CatalogueLines, sets SLcaption, adds the categories to an
    // empty tree and fills the selected node if it still holds its placeholder. A package that
    // cannot be read leaves the tree as it was; with Report::ToUser a message says why.
    void LoadPackage(const std::string& path, Report report);

    // Reads a playlist into CatalogueLines and, if the tree is empty, one root node per entry,
    // with the progress strip shown meanwhile; selects the first entry. Plays nothing. Other
    // programs' playlists (.m3u, .m3u8, .pls, .xspf) are read into the same layout.
    void LoadPlaylist(const std::string& path, Report report);

    enum class Player { Main, External };
    // Plays an address through the generated page of its type, in the main window's browser or
    // the external player's, then sets that one's caption from the tree's selection and, for a
    // playlist, starts the auto-advance.
    void PlayStream(const std::string& address, int type, Player player = Player::Main);
    // Plays an address from outside the tree the same way, under the caption given.
    void PlayNamed(const std::string& address, int type, const std::string& caption, Player player);

    // Hands the page text to the browser as its document.
    void LoadPage(platform::Browser& browser, const std::string& page);

    // Runs a converter (as app::RunConverter finds it by windowsName) with the parameter text,
    // without a window or a shell, and returns when it has ended. Meanwhile the windows keep
    // working: the UI's messages are processed at every look. When the program is asked to
    // close meanwhile, the converter is ended (Stopped). A converter that is missing or cannot
    // start is told to the user, with the system's text.
    app::ConverterEnd RunHidden(const app::ConverterServices& converters,
        const std::string& windowsName, const std::string& parameters, platform::UiThread& ui);

private:
    struct FillResult {
        int addressesWithoutType = 0;
        std::string firstBadTypeLine;
    };
    // Loads the page of the address into the player's browser; true for the external player.
    bool LoadPlayer(const std::string& address, int type, Player player);
    void ShowCaption(const std::string& caption, bool external);
    void ReportUnreadable(const std::string& path, const std::string& error, Report report);
    void SetCatalogueCaption(const std::string& prefix, const std::string& path);
    void AddCategories(const app::LineStore& lines);
    FillResult FillSelected(const app::LineStore& lines);
    void AddFilledChild(ui::TreeNode& parent, std::string_view text, int icon, bool withDummy);

    StreamContext on_;
    ui::Form* external_ = nullptr;
    // True while FillSelected adds children; the loads it sets off then only read the lines.
    bool filling_ = false;
};

} // namespace catalogue

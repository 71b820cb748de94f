#pragma once

#include "app/TextLines.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {
class TreeNode;
}

namespace app {
class TForm1;
}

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

// The catalogue operations of the main window.
class Stream {
public:
    enum class Report { Quiet, ToUser };

    explicit Stream(app::TForm1& form) : form_(form) {}

    // Reads the package at path into CatalogueLines, sets SLcaption, adds the categories to an
    // empty tree and fills the selected node if it still holds its placeholder. A package that
    // cannot be read leaves the tree as it was; with Report::ToUser a message says why.
    void LoadPackage(const std::string& path, Report report);

private:
    struct FillResult {
        int addressesWithoutType = 0;
        std::string firstBadTypeLine;
    };
    void SetCatalogueCaption(const std::string& prefix, const std::string& path);
    void AddCategories(const app::Lines& lines);
    FillResult FillSelected(const app::Lines& lines);
    void AddFilledChild(ui::TreeNode& parent, std::string text, int icon, bool withDummy);

    app::TForm1& form_;
};

} // namespace catalogue

/*
 * Builds the main window and brings it to its first usable state. The constructor only hides
 * panels and connects handlers; FormCreate does the file work, in an order where each step feeds
 * the next: settings name the language, and the language decides the captions and the catalogue
 * package. The tree's handlers then work on stream_ and CatalogueFile, which FormCreate sets.
 */
#include "app/Hauptform.h"

#include "app/ProgramFolder.h"
#include "catalogue/mStream.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace app {
namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

// Settings must be declared before programFolder_ in the class, since its path is built from the
// parameter that programFolder_ then moves out.
TForm1::TForm1(Seams seams, std::string programFolder, std::vector<std::string> args)
    : ui::Form("TForm1", "Zintaro", 640, 478, seams.metrics),
      Settings(seams.files, InProgramFolder(programFolder, "Options.ini")), seams_(seams),
      programFolder_(std::move(programFolder)), args_(std::move(args))
{
    SetMinSize(640, 480);
    Labelback.SetVisible(false);
    Loadpanel.SetVisible(false);
    Onlinepanel.SetVisible(false);
    Onlinepanelback.SetVisible(false);
    Mediapanel.SetVisible(false);
    Mediapanelback.SetVisible(false);
    Extrapanel.SetVisible(false);
    Extrapanelback.SetVisible(false);

    Streampanel.OnResize = [this] { StreampanelResize(); };
    Streamlist.OnResize = [this] { StreamlistResize(); };
    List.OnExpanding = [this](ui::TreeNode& node) { ListExpanding(node); };
    List.OnChange = [this] { ListChange(); };
    Bicoclose.OnClick = [this] { BicocloseClick(); };
}

// Defined here because deleting stream_ needs the complete Stream type from mStream.h.
TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    const std::string myFiles = InProgramFolder(programFolder_, "MyFiles");
    if (!seams_.files.DirectoryExists(myFiles)) {
        seams_.files.CreateDirectories(myFiles);
    }

    SetRoundRegion(5, 5);

    // An error is kept until the end, so its message comes after the catalogue has loaded.
    const std::string settingsError = Settings.LoadOrCreate(Statelabel.Caption(), seams_.clock.DateText());

    Language.Load(seams_.files, programFolder_, Settings.LanguageName());

    SetCaptionsFromLanguage();

    stream_ = std::make_unique<catalogue::Stream>(*this);

    // Opening a file named on the command line comes with the file associations; until then
    // the default package is shown.
    const bool deutsch = Lower(From(Settings.Line(SettingsLines::kLanguage), 5)) == "deutsch";
    const std::string german = InProgramFolder(programFolder_, "Holvendrix_de.tsl");
    // German needs both the setting and the file: with "Deutsch" set but no Holvendrix_de.tsl, the
    // English package is named, without a check that it exists.
    CatalogueFile = deutsch && seams_.files.FileExists(german)
                        ? german
                        : InProgramFolder(programFolder_, "Holvendrix_eng.tsl");
    stream_->LoadPackage(CatalogueFile, catalogue::Stream::Report::Quiet);
    if (!args_.empty() && !seams_.files.FileExists(args_.front())) {
        seams_.dialogs.ShowMessage(Language.Text(11));
    }

    if (!settingsError.empty()) {
        seams_.dialogs.ShowMessage("The settings file " + Settings.Path() +
                                   " could not be used: " + settingsError);
    }
}

void TForm1::FormShow()
{
    List.FullCollapse();
}

void TForm1::BicocloseClick()
{
    Close();
}

// Whichever node expands, the whole current package is loaded again, this time with problems
// reported to the user.
void TForm1::ListExpanding(ui::TreeNode& /*node*/)
{
    stream_->LoadPackage(CatalogueFile, catalogue::Stream::Report::ToUser);
}

void TForm1::ListChange()
{
    ui::TreeNode* selected = List.Selected();
    if (Loadpanel.Visible() || selected == nullptr) {
        return;
    }
    // Gives the selected node its own normal picture, so selecting it does not change the icon.
    List.SetSelectedIndex(*selected, selected->ImageIndex());
}

} // namespace app

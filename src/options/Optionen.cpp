/*
 * Runs the options window: a language list and pairs of on and off buttons for autostart, the
 * stream to start with and the DIDYOUKNOW setting. The constructor connects the controls,
 * FormCreate sets the captions and FormShow fills the list. Apart from autostart, which goes to
 * its own service, a choice is put into the shared settings as KEY=value lines and then saved.
 * Save reports a failure itself, and SaveAndConfirm adds the confirmation only after a success.
 */
#include "options/Optionen.h"

#include "base/SharedState.h"
#include "base/Text.h"
#include "platform/Autostart.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "ui/TextMetrics.h"

#include <algorithm>
#include <utility>

namespace options {
namespace {

// The executable the desktop starts, by its fixed name whatever this copy is called.
constexpr const char* kProgramFileName = "Zintaro";
// The language line shown in front of the error when saving fails.
constexpr int kNotSavedLine = 226;

} // namespace

// Turns file names into list entries: "german.tlf", "English.TLF" and "readme.txt" give "English"
// and "german". Names differing only in case stay separate entries.
std::vector<std::string> LanguageNames(const std::vector<std::string>& fileNames)
{
    std::vector<std::string> files;
    for (const std::string& name : fileNames) {
        // The length check comes first, because size() - 4 would wrap round for a shorter name.
        if (name.size() >= 4 && app::AsciiLower(name.substr(name.size() - 4)) == ".tlf") {
            files.push_back(name);
        }
    }
    // Sorts without regard to case and settles ties by the exact text. Identical names thus end up
    // side by side, which the removal of duplicates below depends on.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        const std::string la = app::AsciiLower(a);
        const std::string lb = app::AsciiLower(b);
        return la != lb ? la < lb : a < b;
    });
    // A language updated into the data folder is also shipped: one entry.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const std::string& file : files) {
        // Cuts at the first dot, so "a.b.tlf" is listed as "a".
        names.push_back(file.substr(0, file.find('.')));
    }
    return names;
}

TForm5::TForm5(OptionsServices services, std::string programFolder)
    : ui::Form("TForm5", "Optionen", 500, 260, services.metrics)
    , services_(services)
    , programFolder_(std::move(programFolder))
{
    SetFrame(true, false);
    SetToolWindow(true);
    SetSizing(Sizing::Fixed);
    Languagebox.SetTabStop(false);
    // The third pair and its heading start out disabled, although their handlers are connected
    // below like the others.
    for (ui::Control* control : std::initializer_list<ui::Control*> {
             &Optiolab4, &Actibut3, &Deactibut3, &Activate3, &Deactivate3 }) {
        control->SetEnabled(false);
    }
    Languagebox.OnChange = [this] { LanguageboxChange(); };
    // Button and caption label get the same handler, so a click on the text works like one on the
    // picture around it. The handlers keep a plain pointer to the form, so they must not be called
    // after it is gone.
    const auto clicks
        = [](ui::Image& button, ui::Label& label, void (TForm5::*handler)(), TForm5* form) {
              button.OnClick = [form, handler] { (form->*handler)(); };
              label.OnClick = [form, handler] { (form->*handler)(); };
              button.SetCaptionLabel(&label);
          };
    clicks(Actibut1, Activate1, &TForm5::Actibut1Click, this);
    clicks(Deactibut1, Deactivate1, &TForm5::Deactibut1Click, this);
    clicks(Actibut2, Activate2, &TForm5::Actibut2Click, this);
    clicks(Deactibut2, Deactivate2, &TForm5::Deactibut2Click, this);
    clicks(Actibut3, Activate3, &TForm5::Actibut3Click, this);
    clicks(Deactibut3, Deactivate3, &TForm5::Deactibut3Click, this);
    for (ui::Label* label :
        { &Activate1, &Deactivate1, &Activate2, &Deactivate2, &Activate3, &Deactivate3 }) {
        label->SetFontColor(ui::kWhite);
    }
}

// A button at 100 that is 80 wide puts a label 50 wide at 115. A label wider than its button
// sticks out on both sides. The label's present width is used, so its caption has to be set first.
void TForm5::CentreOn(ui::Label& label, const ui::Image& button)
{
    label.SetLeft(button.Left() + (button.Width() - label.Width()) / 2);
}

void TForm5::FormCreate()
{
    const app::LanguageLines& texts = services_.state.Language;
    SetCaption(texts.Text(171, "Optionen"));
    Optiolab1.SetCaption(texts.Text(172, Optiolab1.Caption()));
    Optiolab2.SetCaption(texts.Text(173, Optiolab2.Caption()));
    Optiolab3.SetCaption(texts.Text(174, Optiolab3.Caption()));
    Optiolab4.SetCaption(texts.Text(175, Optiolab4.Caption()));
    const std::pair<ui::Label*, const ui::Image*> activates[]
        = { { &Activate1, &Actibut1 }, { &Activate2, &Actibut2 }, { &Activate3, &Actibut3 } };
    for (auto [label, button] : activates) {
        label->SetCaption(texts.Text(176, label->Caption()));
        // Only after the caption is set, because a translated text can have another width.
        CentreOn(*label, *button);
    }
    const std::pair<ui::Label*, const ui::Image*> deactivates[] = { { &Deactivate1, &Deactibut1 },
        { &Deactivate2, &Deactibut2 }, { &Deactivate3, &Deactibut3 } };
    for (auto [label, button] : deactivates) {
        label->SetCaption(texts.Text(177, label->Caption()));
        CentreOn(*label, *button);
    }
}

void TForm5::FormShow()
{
    // Filled once: later shows keep the list, so a language file added meanwhile does not appear.
    // If nothing was found, the next show looks again.
    if (Languagebox.Count() != 0) {
        return;
    }
    // An updated language file lies in the data folder, the shipped ones beside the program.
    std::vector<std::string> files;
    for (const std::string& folder : services_.state.Folders.ReadFolders()) {
        for (std::string& name : services_.files.FileNames(folder)) {
            files.push_back(std::move(name));
        }
    }
    // The names of all folders are collected before this call, so that a file present in two of
    // them is recognised as one.
    for (std::string& name : LanguageNames(files)) {
        Languagebox.Add(std::move(name));
    }
}

void TForm5::LanguageboxChange()
{
    const std::string name = Languagebox.Text();
    // With no text there is no language to store, and the saved choice stays as it is.
    if (name.empty()) {
        return;
    }
    // Applies from the next start; the texts shown now stay.
    services_.state.Settings.PutLine(app::SettingsLines::kLanguage, "LAN=" + name);
    // The result can be dropped, because Save has already told the user about a failure and a
    // success needs no message here.
    static_cast<void>(Save());
}

// An empty error text from the settings means success. On false the message has been shown, so
// callers add none of their own.
bool TForm5::Save()
{
    // Every save the user asked for that did not happen is told, the refused ones of a run
    // whose settings file could not be read included.
    if (const std::string error = services_.state.Settings.Save(); !error.empty()) {
        services_.dialogs.ShowMessage(services_.state.Language.Text(kNotSavedLine) + error);
        return false;
    }
    return true;
}

// Takes the number of the language line that confirms the change.
void TForm5::SaveAndConfirm(int line)
{
    if (Save()) {
        services_.dialogs.ShowMessage(services_.state.Language.Text(line));
    }
}

// Autostart is registered with the launcher if there is one, or else with the program file. The
// folder in Folders.executable is put straight in front of the file name, so it must end with a
// path delimiter. No settings line is involved, hence no Save.
void TForm5::Actibut1Click()
{
    if (const platform::Result enabled
        = services_.autostart.Enable(services_.state.Folders.launcher.empty()
                ? services_.state.Folders.executable + kProgramFileName
                : services_.state.Folders.launcher);
        !enabled) {
        services_.dialogs.ShowMessage(enabled.error());
        return;
    }
    services_.dialogs.ShowMessage(services_.state.Language.Text(182));
}

void TForm5::Deactibut1Click()
{
    services_.autostart.Disable();
    services_.dialogs.ShowMessage(services_.state.Language.Text(183));
}

// Stores the stream played last as the one to start with. Its four values belong together, so they
// are all put before the single save.
void TForm5::Actibut2Click()
{
    app::SharedState& state = services_.state;
    // Five characters or fewer: nothing has been played.
    if (state.CurrentUrl.size() <= 5) {
        services_.dialogs.ShowMessage(state.Language.Text(181));
        return;
    }
    // The callback is optional, and calling an unset one would fail; without it the caption is
    // stored empty.
    const std::string caption = RunningStreamCaption ? RunningStreamCaption() : std::string();
    state.Settings.PutLine(app::SettingsLines::kStartStream, "STARTSTREAM=" + caption);
    state.Settings.PutLine(app::SettingsLines::kStartUrl, "URL=" + state.CurrentUrl);
    state.Settings.PutLine(
        app::SettingsLines::kStartType, "TYP=" + std::to_string(state.CurrentType));
    state.Settings.PutLine(app::SettingsLines::kStartPage, "PAGE=" + state.CurrentPage);
    SaveAndConfirm(180);
}

// Empties the four values that Actibut2Click writes but keeps their keys. A value added there has
// to be cleared here as well.
void TForm5::Deactibut2Click()
{
    app::SettingsLines& settings = services_.state.Settings;
    settings.PutLine(app::SettingsLines::kStartStream, "STARTSTREAM=");
    settings.PutLine(app::SettingsLines::kStartUrl, "URL=");
    settings.PutLine(app::SettingsLines::kStartType, "TYP=");
    settings.PutLine(app::SettingsLines::kStartPage, "PAGE=");
    SaveAndConfirm(179);
}

// Writes the same settings line as Deactibut3Click, with 1 for on and 0 for off, so the later
// click replaces the earlier one.
void TForm5::Actibut3Click()
{
    services_.state.Settings.PutLine(app::SettingsLines::kDidYouKnow, "DIDYOUKNOW=1");
    SaveAndConfirm(178);
}

void TForm5::Deactibut3Click()
{
    services_.state.Settings.PutLine(app::SettingsLines::kDidYouKnow, "DIDYOUKNOW=0");
    // The same confirmation line as for switching off the start stream.
    SaveAndConfirm(179);
}

} // namespace options

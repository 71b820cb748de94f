#pragma once

#include "ui/ComboBox.h"
#include "ui/Controls.h"

#include <functional>
#include <string>
#include <vector>

namespace app {
struct SharedState;
}

namespace platform {
class Autostart;
class Dialogs;
class Files;
} // namespace platform

namespace options {

// What the options window uses.
struct OptionsServices {
    ui::TextMetrics& metrics;
    platform::Files& files;
    platform::Dialogs& dialogs;
    platform::Autostart& autostart;
    // The settings and language lines and the stream playing now.
    app::SharedState& state;
};

// The language names offered for the language files among fileNames: every name ending in
// ".tlf" in any letter case, sorted ignoring case, each cut before its first ".".
std::vector<std::string> LanguageNames(const std::vector<std::string>& fileNames);

// The options window: language, starting with the desktop session, the start-up stream. Its
// buttons are actions confirmed by a message; it shows no current value. Made hidden at
// program start; closing only hides it.
class TForm5 : public ui::Form {
public:
    TForm5(OptionsServices services, std::string programFolder);

    ui::Image Image7 { this, "Image7", 0, 0, 75, 260 };
    ui::Image Image8 { this, "Image8", 425, 0, 75, 260 };
    ui::Label Optiolab1 { this, "Optiolab1", 15, 70, "Language/Sprache:" };
    ui::Label Optiolab2 { this, "Optiolab2", 15, 105, "Zintaro mit Windows starten:" };
    ui::Label Optiolab3 { this, "Optiolab3", 15, 140, "Stream mit Zintaro starten:" };
    ui::Label Optiolab4 { this, "Optiolab4", 15, 175, "\"Did You Know\" - Funktion:" };
    ui::ComboBox Languagebox { this, "Languagebox", 270, 68, 210, 22 };
    ui::Image Actibut1 { this, "Actibut1", 270, 105, 100, 20 };
    ui::Image Deactibut1 { this, "Deactibut1", 380, 105, 100, 20 };
    ui::Image Actibut2 { this, "Actibut2", 270, 140, 99, 20 };
    ui::Image Deactibut2 { this, "Deactibut2", 380, 140, 100, 20 };
    ui::Image Actibut3 { this, "Actibut3", 270, 175, 100, 20 };
    ui::Image Deactibut3 { this, "Deactibut3", 380, 175, 100, 20 };
    ui::Label Activate1 { this, "Activate1", 0, 108, "Aktivieren" };
    ui::Label Deactivate1 { this, "Deactivate1", 0, 108, "Deaktivieren" };
    ui::Label Activate2 { this, "Activate2", 0, 143, "Laufenden Stream" };
    ui::Label Deactivate2 { this, "Deactivate2", 0, 143, "Deaktivieren" };
    ui::Label Activate3 { this, "Activate3", 0, 178, "Aktivieren" };
    ui::Label Deactivate3 { this, "Deactivate3", 0, 178, "Deaktivieren" };

    // The caption of the stream playing now: the external player's while it is shown, else
    // the main window's. Set by the program object.
    std::function<std::string()> RunningStreamCaption;

    // At program start: the texts from the language lines.
    void FormCreate();
    // Fills the language box on the first showing.
    void FormShow() override;

    void LanguageboxChange();
    void Actibut1Click();
    void Deactibut1Click();
    void Actibut2Click();
    void Deactibut2Click();
    void Actibut3Click();
    void Deactibut3Click();

private:
    void CentreOn(ui::Label& label, const ui::Image& button);
    // Shows the failed save's text, else the confirmation line.
    // Saves the settings file; false, and the user told why, when it was not saved.
    bool Save();
    void SaveAndConfirm(int line);

    OptionsServices services_;
    std::string programFolder_;
};

} // namespace options

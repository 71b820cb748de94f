#pragma once

#include "base/Converter.h"
#include "ui/Controls.h"
#include "ui/Timer.h"

#include <functional>
#include <optional>
#include <string>

namespace app {
class LanguageLines;
}

namespace platform {
class Clock;
class Dialogs;
class Files;
class Mci;
class Shell;
} // namespace platform

namespace recording {

// The time piece of a clock text: characters 1-2, ".", characters 4-5, "h" (14:05:09 gives
// 14.05h); whatever stands there for a text of another form.
std::string TimePiece(const std::string& clockText);

// A typed hour or minute as two digits ("8" gives "08"), or nothing when it is no number up to
// most.
std::optional<std::string> TimeField(const std::string& typed, int most);

// What the recording window uses besides its controls.
struct RecordingServices {
    ui::TextMetrics& metrics;
    platform::Mci& mci;
    platform::Clock& clock;
    platform::Shell& shell;
    platform::Dialogs& dialogs;
    platform::Files& files;
    const app::LanguageLines& language;
};

// The recording window: direct recording started and stopped by hand, and timed recording
// between two clock times, of what the computer plays, converted to an MP3 named after the
// stream. Made hidden at program start; hiding it stops nothing. UI thread.
class TForm4 : public ui::Form {
public:
    TForm4(RecordingServices services, std::string programFolder);

    ui::Panel Record1 { this, "Record1", 0, 0, 200, 70 };
    ui::Image Image9 { &Record1, "Image9", 0, 0, 200, 10, ui::Image::Fit::Stretch };
    ui::Image Image10 { &Record1, "Image10", 0, 60, 200, 10, ui::Image::Fit::Stretch };
    ui::Label Reclabel1 { &Record1, "Reclabel1", 56, 10, "Direkte Aufnahme" };
    ui::Image Startbut1 { &Record1, "Startbut1", 70, 30, 25, 25 };
    ui::Image Stopbut1 { &Record1, "Stopbut1", 105, 30, 25, 25 };
    ui::Panel Record2 { this, "Record2", 208, 0, 200, 150 };
    ui::Image Image11 { &Record2, "Image11", 0, 0, 200, 10, ui::Image::Fit::Stretch };
    ui::Image Image12 { &Record2, "Image12", 0, 140, 200, 10, ui::Image::Fit::Stretch };
    ui::Label Reclabel2 { &Record2, "Reclabel2", 40, 10, "Zeitabhängige Aufnahme" };
    ui::Label Start { &Record2, "Start", 40, 40, "Start:" };
    ui::Label Stop { &Record2, "Stop", 40, 80, "Stop: " };
    ui::Edit Start1 { &Record2, "Start1", 95, 35, 20, 24, "00", 2 };
    ui::Edit Start2 { &Record2, "Start2", 120, 35, 20, 24, "00", 2 };
    ui::Edit Stop1 { &Record2, "Stop1", 95, 75, 20, 24, "00", 2 };
    ui::Edit Stop2 { &Record2, "Stop2", 120, 75, 20, 24, "00", 2 };
    ui::Image Startbut2 { &Record2, "Startbut2", 10, 110, 25, 25 };
    ui::Image Stopbut2 { &Record2, "Stopbut2", 45, 110, 25, 25 };
    ui::CheckBox Shutdown1 { &Record2, "Shutdown1", 80, 114, 97, 17, "Herunterfahren" };
    ui::Label Label1 { this, "Label1", 3, 75, "Brasquell Zintaro uses:" };
    ui::Label FFMPEG { this, "FFMPEG", 3, 100, "FFMPEG" };
    ui::Label LAME { this, "LAME", 3, 120, "LAME MP3 Converter " };
    ui::Timer Rectimer { *this, 1000 };

    // Set by the program object: runs the converter hidden and returns how it ended, keeping
    // the windows alive meanwhile (Stopped: the program is closing; a converter that did not
    // start was told to the user); and the main window's stream caption now.
    std::function<app::ConverterEnd(
        const std::string& windowsProgram, const std::string& parameters)>
        RunHidden;
    std::function<std::string()> StreamCaption;

    void FormCreate();
    void Startbut1Click();
    void Stopbut1Click();
    void Startbut2Click();
    void Stopbut2Click();
    void RectimerTimer();
    void FFMPEGClick();
    void LAMEClick();

    // Kept between recordings, as the last start and stop left them.
    std::string RecordStartTime;
    std::string RecordDate;
    std::string RecordStopTime;

    // The converter's parameter text for a recording stem.
    std::string ConverterParameters(const std::string& stem) const;
    const std::string& IntermediatePath() const { return intermediate_; }

private:
    void Status(int line);
    void SendOpenAndRecord();
    void SendStopAndSave();
    // Hands the address to the desktop's opener; a failure to start it is told.
    void OpenLink(const char* address);
    // Converts and names the saved recording; the pieces name its times. The name of the wave
    // file the sound was kept in when the converter made no MP3 of it (with the system's text
    // when it could not be renamed and stays where the next recording goes), else nothing.
    std::optional<std::string> Convert(const std::string& startPiece, const std::string& stopPiece);
    // After the stop and save: converts unless the device captured nothing, and says how it
    // ended. failedBefore: the sound server's failure was already said at the start.
    void Finish(const std::string& startPiece, const std::string& stopPiece, bool failedBefore);
    void ResetEdits();

    platform::Mci& mci_;
    platform::Clock& clock_;
    platform::Shell& shell_;
    platform::Dialogs& dialogs_;
    platform::Files& files_;
    const app::LanguageLines& language_;
    const std::string programFolder_;
    const std::string myFiles_;
    const std::string intermediate_;
    // The sound server failed during this recording: said once, in the caption.
    bool failed_ = false;
    // The timed start has fired since the timer was armed: it fires once per arming.
    bool timedStarted_ = false;
    // The timed stop is converting; the timer keeps ticking meanwhile.
    bool finishing_ = false;
};

} // namespace recording

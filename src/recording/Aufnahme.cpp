#include "recording/Aufnahme.h"

#include "app/LanguageLines.h"
#include "downloads/FileStem.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Mci.h"
#include "platform/Shell.h"
#include "ui/TextMetrics.h"

#include <utility>

namespace recording {

namespace {

constexpr const char* kOpen = "OPEN NEW TYPE WAVEAUDIO ALIAS mysound";
constexpr const char* kSetFormat
    = "set mysound time format ms bitspersample 16 Channels 2 samplespersec 44100";
constexpr const char* kRecord = "RECORD mysound";
constexpr const char* kStop = "STOP mysound";
constexpr const char* kClose = "CLOSE mysound";
constexpr const char* kFfmpegHome = "https://ffmpeg.org/";
constexpr const char* kLameHome = "https://lame.sourceforge.io/";
// "Recording failed: no sound server": after the lines the program has always read.
constexpr int kFailedLine = 211;

} // namespace

std::string TimePiece(const std::string& clockText)
{
    const auto at = [&](std::size_t i) { return i < clockText.size() ? clockText[i] : ' '; };
    return std::string { at(0), at(1), '.', at(3), at(4), 'h' };
}

TForm4::TForm4(RecordingServices services, std::string programFolder)
    : ui::Form("TForm4", "Aufnahme", 408, 150, services.metrics)
    , mci_(services.mci)
    , clock_(services.clock)
    , shell_(services.shell)
    , dialogs_(services.dialogs)
    , files_(services.files)
    , language_(services.language)
    , programFolder_(std::move(programFolder))
    , myFiles_(programFolder_ + "MyFiles/")
    , intermediate_(myFiles_ + "Stream")
{
    SetFrame(true, false);
    SetToolWindow(true);
    SetSizing(Sizing::Fixed);
    SetVisible(false);
    Shutdown1.SetEnabled(false);
    Rectimer.SetPrecise(true);
    Startbut1.OnClick = [this] { Startbut1Click(); };
    Stopbut1.OnClick = [this] { Stopbut1Click(); };
    Startbut2.OnClick = [this] { Startbut2Click(); };
    Stopbut2.OnClick = [this] { Stopbut2Click(); };
    Startbut1.SetAccessibleName("Start recording");
    Stopbut1.SetAccessibleName("Stop recording");
    Startbut2.SetAccessibleName("Start timed recording");
    Stopbut2.SetAccessibleName("Stop timed recording");
    Rectimer.OnTimer = [this] { RectimerTimer(); };
    FFMPEG.OnClick = [this] { FFMPEGClick(); };
    LAME.OnClick = [this] { LAMEClick(); };
}

void TForm4::FormCreate()
{
    Status(147);
    Reclabel1.SetCaption(language_.Text(142, Reclabel1.Caption()));
    Reclabel1.SetLeft((Record1.Width() - Reclabel1.Width()) / 2);
    Reclabel2.SetCaption(language_.Text(143, Reclabel2.Caption()));
    Reclabel2.SetLeft((Record2.Width() - Reclabel2.Width()) / 2);
    Shutdown1.SetCaption(language_.Text(144, Shutdown1.Caption()));
    Start.SetCaption(language_.Text(145, Start.Caption()));
    Stop.SetCaption(language_.Text(146, Stop.Caption()));
}

void TForm4::Status(int line)
{
    SetCaption(language_.Text(141, "Aufnahme") + " - " + language_.Text(line));
}

void TForm4::SendOpenAndRecord()
{
    failed_ = false;
    (void)mci_.SendString(kOpen);
    (void)mci_.SendString(kSetFormat);
    if (mci_.SendString(kRecord) == platform::kMciNoSoundServer) {
        failed_ = true;
        Status(kFailedLine);
    }
}

void TForm4::Startbut1Click()
{
    Status(148);
    Startbut1.SetEnabled(false);
    RecordStartTime = TimePiece(clock_.TimeText());
    RecordDate = clock_.DateText();
    SendOpenAndRecord();
}

void TForm4::SendStopAndSave()
{
    const int stopped = mci_.SendString(kStop);
    const int saved = mci_.SendString("SAVE mysound \"" + intermediate_ + "\"");
    (void)mci_.SendString(kClose);
    // A recording that lost its sound server on the way is not passed off as done.
    if (!failed_
        && (stopped == platform::kMciNoSoundServer || saved == platform::kMciNoSoundServer)) {
        failed_ = true;
        Status(kFailedLine);
    }
}

void TForm4::Stopbut1Click()
{
    // While the converter runs only these two wait; the timed recording goes on.
    Startbut1.SetEnabled(false);
    Stopbut1.SetEnabled(false);
    Status(149);
    RecordStopTime = TimePiece(clock_.TimeText());
    const bool failedBefore = failed_;
    SendStopAndSave();
    Convert(RecordStartTime, RecordStopTime);
    Status(failed_ && !failedBefore ? kFailedLine : 150);
    Stopbut1.SetEnabled(true);
    Startbut1.SetEnabled(true);
}

std::string TForm4::ConverterParameters(const std::string& stem) const
{
    return "-i \"" + intermediate_ + "\" -ar 44100 -ab 192k -ac 2 \"" + myFiles_ + stem + ".mp3\"";
}

void TForm4::Convert(const std::string& startPiece, const std::string& stopPiece)
{
    const std::string caption = StreamCaption ? StreamCaption() : std::string();
    const std::string stem
        = downloads::FileStem(caption + " " + RecordDate + " " + startPiece + "-" + stopPiece);
    const std::string output = myFiles_ + stem + ".mp3";
    const bool existed = files_.FileExists(output);
    const RunEnd end
        = RunHidden ? RunHidden("FFMPEG.exe", ConverterParameters(stem)) : RunEnd::NotStarted;
    if (end == RunEnd::Ended && !existed && files_.FileExists(output)) {
        files_.RemoveFile(intermediate_);
        return;
    }
    // The converter wrote nothing of this recording (an older file of that name, no converter,
    // the program closing): the sound is kept under a free name rather than lost.
    if (!files_.FileExists(intermediate_)) {
        return;
    }
    std::string kept = myFiles_ + stem + ".wav";
    for (int n = 2; files_.FileExists(kept); ++n) {
        kept = myFiles_ + stem + " (" + std::to_string(n) + ").wav";
    }
    (void)files_.MoveFile(intermediate_, kept);
}

void TForm4::ResetEdits()
{
    for (ui::Edit* edit : { &Start1, &Start2, &Stop1, &Stop2 }) {
        edit->SetText("00");
        edit->SetEnabled(true);
    }
}

void TForm4::Startbut2Click()
{
    Status(152);
    Record1.SetEnabled(false);
    Rectimer.SetEnabled(true);
    for (ui::Edit* edit : { &Start1, &Start2, &Stop1, &Stop2 }) {
        edit->SetEnabled(false);
    }
}

void TForm4::Stopbut2Click()
{
    Status(153);
    (void)mci_.SendString(kStop);
    (void)mci_.SendString(kClose);
    Rectimer.SetEnabled(false);
    Record1.SetEnabled(true);
    ResetEdits();
}

void TForm4::RectimerTimer()
{
    const std::string now = clock_.TimeText();
    if (now == Start1.Text() + ":" + Start2.Text() + ":00") {
        RecordDate = clock_.DateText();
        Status(151);
        SendOpenAndRecord();
    }
    if (now != Stop1.Text() + ":" + Stop2.Text() + ":00") {
        return;
    }
    Status(149);
    const bool failedBefore = failed_;
    SendStopAndSave();
    Convert(Start1.Text() + "." + Start2.Text() + "h", Stop1.Text() + "." + Stop2.Text() + "h");
    Record1.SetEnabled(true);
    Record2.SetEnabled(true);
    Rectimer.SetEnabled(false);
    ResetEdits();
    Status(failed_ && !failedBefore ? kFailedLine : 150);
}

void TForm4::FFMPEGClick()
{
    (void)shell_.OpenDocument(kFfmpegHome);
}

void TForm4::LAMEClick()
{
    (void)shell_.OpenDocument(kLameHome);
}

} // namespace recording

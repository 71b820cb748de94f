#include "recording/Aufnahme.h"

#include "base/FileStem.h"
#include "base/LanguageLines.h"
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
// "Conversion failed: the recording is kept as " and the wave file's name.
constexpr int kKeptLine = 213;
// "That is not a time of day: ..."
constexpr int kNoTimeLine = 214;
// "The link could not be opened: ", the address and the system's text.
constexpr int kLinkLine = 219;

} // namespace

std::string TimePiece(const std::string& clockText)
{
    const auto at = [&](std::size_t i) { return i < clockText.size() ? clockText[i] : ' '; };
    return std::string { at(0), at(1), '.', at(3), at(4), 'h' };
}

std::optional<std::string> TimeField(const std::string& typed, int most)
{
    if (typed.empty() || typed.size() > 2
        || typed.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::string field = typed.size() == 1 ? "0" + typed : typed;
    if (std::stoi(field) > most) {
        return std::nullopt;
    }
    return field;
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
    Finish(RecordStartTime, RecordStopTime, failedBefore);
    Stopbut1.SetEnabled(true);
    Startbut1.SetEnabled(true);
}

std::string TForm4::ConverterParameters(const std::string& stem) const
{
    return "-i \"" + intermediate_ + "\" -ar 44100 -ab 192k -ac 2 \"" + myFiles_ + stem + ".mp3\"";
}

std::optional<std::string> TForm4::Convert(
    const std::string& startPiece, const std::string& stopPiece)
{
    const std::string caption = StreamCaption ? StreamCaption() : std::string();
    const std::string stem
        = downloads::FileStem(caption + " " + RecordDate + " " + startPiece + "-" + stopPiece);
    const std::string output = myFiles_ + stem + ".mp3";
    const bool existed = files_.FileExists(output);
    const app::ConverterEnd end = RunHidden
        ? RunHidden("FFMPEG.exe", ConverterParameters(stem))
        : app::ConverterEnd { app::ConverterEnd::Way::NotStarted, {}, {} };
    if (end.Succeeded() && !existed && files_.FileExists(output)) {
        files_.RemoveFile(intermediate_);
        return std::nullopt;
    }
    // A converter that failed (a full disk, a crash) may have left part of an MP3: that is no
    // recording, and an older file of that name was never touched.
    if (end.Failed() && !existed) {
        files_.RemoveFile(output);
    }
    // The converter made nothing of this recording (an older file of that name, no converter,
    // a failure, the program closing): the sound is kept under a free name rather than lost.
    if (!files_.FileExists(intermediate_)) {
        return std::nullopt;
    }
    std::string kept = stem + ".wav";
    for (int n = 2; files_.FileExists(myFiles_ + kept); ++n) {
        kept = stem + " (" + std::to_string(n) + ").wav";
    }
    if (const platform::Result moved = files_.MoveFile(intermediate_, myFiles_ + kept); !moved) {
        // Still there, until the next recording: the user reads where, and why it stayed.
        return intermediate_.substr(myFiles_.size()) + ": " + moved.error();
    }
    return kept;
}

void TForm4::Finish(const std::string& startPiece, const std::string& stopPiece, bool failedBefore)
{
    // The sound server gave nothing to save: there is nothing to convert, and the failure stays
    // the last word rather than a silent file and "Finished".
    if (failed_ && !files_.FileExists(intermediate_)) {
        Status(kFailedLine);
    } else if (const auto kept = Convert(startPiece, stopPiece)) {
        SetCaption(language_.Text(141, "Aufnahme") + " - "
            + language_.Text(kKeptLine, "Conversion failed: the recording is kept as ") + *kept);
    } else {
        Status(failed_ && !failedBefore ? kFailedLine : 150);
    }
    failed_ = false; // said; the next stop is about the next recording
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
    // Arming while armed changes nothing but the caption: the edits are locked and checked.
    if (!Rectimer.Enabled()) {
        const auto startHour = TimeField(Start1.Text(), 23);
        const auto startMinute = TimeField(Start2.Text(), 59);
        const auto stopHour = TimeField(Stop1.Text(), 23);
        const auto stopMinute = TimeField(Stop2.Text(), 59);
        if (!startHour || !startMinute || !stopHour || !stopMinute) {
            // Armed with a time the clock never shows, it would wait for ever without a word.
            dialogs_.ShowMessage(language_.Text(kNoTimeLine));
            return;
        }
        Start1.SetText(*startHour);
        Start2.SetText(*startMinute);
        Stop1.SetText(*stopHour);
        Stop2.SetText(*stopMinute);
        timedStarted_ = false;
    }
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
    // Whole minutes, not the second they begin: a tick that comes late or not at all (a
    // conversion, a busy moment) must not cost the start, or a day's recording past the stop.
    if (finishing_) {
        return; // a tick while the stop's conversion runs, still within the stop's minute
    }
    const std::string minute = clock_.TimeText().substr(0, 5);
    if (!timedStarted_ && minute == Start1.Text() + ":" + Start2.Text()) {
        timedStarted_ = true;
        RecordDate = clock_.DateText();
        Status(151);
        SendOpenAndRecord();
    }
    if (minute != Stop1.Text() + ":" + Stop2.Text()) {
        return;
    }
    Status(149);
    const bool failedBefore = failed_;
    SendStopAndSave();
    const std::string startPiece = Start1.Text() + "." + Start2.Text() + "h";
    const std::string stopPiece = Stop1.Text() + "." + Stop2.Text() + "h";
    finishing_ = true;
    Finish(startPiece, stopPiece, failedBefore);
    finishing_ = false;
    Record1.SetEnabled(true);
    Record2.SetEnabled(true);
    Rectimer.SetEnabled(false);
    ResetEdits();
}

void TForm4::OpenLink(const char* address)
{
    if (const platform::Result opened = shell_.OpenDocument(address); !opened) {
        dialogs_.ShowMessage(language_.Text(kLinkLine) + address + ": " + opened.error());
    }
}

void TForm4::FFMPEGClick()
{
    OpenLink(kFfmpegHome);
}

void TForm4::LAMEClick()
{
    OpenLink(kLameHome);
}

} // namespace recording

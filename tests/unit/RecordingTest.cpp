// The recording window over a fake device, clock and converter: the command sequences of a
// direct and a timed recording, the names of the files, what happens to the sound when the
// converter writes nothing, and the failure of the sound server; the device's command reader
// and wave header; the converter run that keeps the windows alive.
#include "base/LanguageLines.h"
#include "catalogue/mStream.h"
#include "fakes/FakeUiThread.h"
#include "fakes/FakeWorkerHost.h"
#include "fakes/MainWindowFixture.h"
#include "platform/Mci.h"
#include "platform/MciCommand.h"
#include "platform/linux/LinuxClock.h"
#include "recording/Aufnahme.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using platform::MciCommand;

TEST(MciCommandTest, ReadsTheWindowsCommandsInAnyLetterCase)
{
    // Keywords match in any letter case, here with the verb in small letters and the type in mixed
    // ones.
    const auto open = platform::ParseMciCommand("open new type WaveAudio alias mysound");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->verb, MciCommand::Verb::Open);
    EXPECT_TRUE(open->newWaveAudio);
    EXPECT_EQ(open->alias, "mysound");

    // The time format is accepted along the way, and the three numbers are picked out by the words
    // in front of them.
    const auto set = platform::ParseMciCommand(
        "set mysound time format ms bitspersample 16 Channels 2 samplespersec 44100");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->verb, MciCommand::Verb::Set);
    EXPECT_EQ(set->bitsPerSample, 16);
    EXPECT_EQ(set->channels, 2);
    EXPECT_EQ(set->samplesPerSecond, 44100);

    // The quotes keep a path with a space in one piece and are not part of the result.
    const auto save = platform::ParseMciCommand("SAVE mysound \"/p/My Files/Stream\"");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->verb, MciCommand::Verb::Save);
    EXPECT_EQ(save->path, "/p/My Files/Stream");

    struct Case {
        const char* text;
        std::optional<MciCommand::Verb> verb;
    };
    // The refused ones each lack something: PLAY is not a verb the reader takes, RECORD and OPEN
    // have no alias, "two" is not a number, and SAVE has no path. An empty text is refused as
    // well.
    const Case cases[] = { { "RECORD mysound", MciCommand::Verb::Record },
        { "Stop mysound", MciCommand::Verb::Stop }, { "CLOSE mysound", MciCommand::Verb::Close },
        { "PLAY mysound", std::nullopt }, { "RECORD", std::nullopt },
        { "OPEN NEW TYPE WAVEAUDIO", std::nullopt }, { "set mysound channels two", std::nullopt },
        { "SAVE mysound", std::nullopt }, { "", std::nullopt } };
    for (const Case& c : cases) {
        const auto command = platform::ParseMciCommand(c.text);
        // The command is reduced to an optional verb, so accepted and refused texts go through the
        // same comparison.
        EXPECT_EQ(command ? std::optional(command->verb) : std::nullopt, c.verb) << c.text;
    }
}

TEST(WaveHeaderTest, IsAPcmRiffHeaderWithTheSizes)
{
    const std::string header = platform::WaveHeader({ 16, 2, 44100 }, 1000);
    ASSERT_EQ(header.size(), 44U);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(header.substr(36, 4), "data");
    // Reads four bytes with the lowest first, as RIFF stores numbers. 1000 is stored as E8 03 00
    // 00, and 0xE8 + 0x03 * 256 gives 1000 again. The step through unsigned char matters, since E8
    // in a signed char would turn negative and fill the upper bits.
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(header[at]))
            | static_cast<unsigned>(static_cast<unsigned char>(header[at + 1])) << 8
            | static_cast<unsigned>(static_cast<unsigned char>(header[at + 2])) << 16
            | static_cast<unsigned>(static_cast<unsigned char>(header[at + 3])) << 24;
    };
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 bytes of header and 1000
    // of data.
    EXPECT_EQ(word(4), 1036U);
    EXPECT_EQ(word(24), 44100U);
    // 44100 frames a second of 2 channels with 2 bytes each: 44100 * 4 = 176400.
    EXPECT_EQ(word(28), 176400U); // bytes a second
    EXPECT_EQ(word(40), 1000U);
    // Sizes are 32-bit: about 6.7 hours of CD sound, whole 4-byte frames below 2^32 - 36.
    EXPECT_EQ(platform::MaxWaveDataBytes({ 16, 2, 44100 }), 4294967256U);
}

TEST(TimePieceTest, TakesHoursAndMinutesAtTheirPlaces)
{
    EXPECT_EQ(recording::TimePiece("14:05:09"), "14.05h");
    EXPECT_EQ(recording::TimePiece("09:59:58"), "09.59h");
    // The piece is cut by position, characters 0 to 1 and 3 to 4, without a look at what they are.
    // "8:05:00" is one character short, so "8:" and "5:" come out. This is why the clock's text
    // must have two digits in each place.
    EXPECT_EQ(recording::TimePiece("8:05:00"), "8:.5:h") << "whatever stands there";
}

// Locales whose own time format is no two-digit 24-hour HH:MM:SS, and some whose is.
constexpr const char* kLocales[] = { "C", "de_DE.UTF-8", "en_US.UTF-8", "fi_FI.UTF-8",
    "ja_JP.UTF-8", "nb_NO.UTF-8", "bg_BG.UTF-8", "fa_IR.UTF-8", "ar_EG.UTF-8", "ko_KR.UTF-8",
    "en_AU.UTF-8", "zh_CN.UTF-8" };

TEST(ClockTextTest, IsTheTwentyFourHourFormInEveryLocale)
{
    std::tm time {};
    // tm_year counts from 1900, so 126 is 2026. tm_mon stays 0, which is January.
    time.tm_year = 126;
    time.tm_mday = 15;
    struct Case {
        int hour;
        const char* text;
    };
    int tried = 0;
    for (const char* name : kLocales) {
        // A locale object of its own leaves the locale of the test process untouched.
        const locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
        if (locale == nullptr) {
            continue; // not installed here
        }
        ++tried;
        // 14 would show a 12-hour clock as 02, and 9 would show a missing leading zero.
        for (const Case& c : { Case { 14, "14:05:09" }, Case { 9, "09:05:09" } }) {
            time.tm_hour = c.hour;
            time.tm_min = 5;
            time.tm_sec = 9;
            EXPECT_EQ(platform::ClockTextIn(locale, time), c.text) << name;
        }
        ::freelocale(locale);
    }
    // Locales that are not installed are skipped, so without this check the test could pass having
    // compared nothing.
    EXPECT_GE(tried, 1);
}

// The clock itself, under the user's LC_TIME as the program entry sets it.
TEST(ClockTextTest, TheClockGivesThatFormUnderEveryLcTime)
{
    // The returned pointer may be overwritten by the next setlocale call, so the name is copied.
    // It is needed at the end to put the process-wide setting back.
    const std::string before = std::setlocale(LC_TIME, nullptr);
    platform::LinuxClock clock;
    for (const char* name : kLocales) {
        if (std::setlocale(LC_TIME, name) == nullptr) {
            continue;
        }
        const std::string text = clock.TimeText();
        // The time is the real one, so only its form can be checked. The length comes first
        // because the lines below index up to character 7.
        ASSERT_EQ(text.size(), 8U) << name << ": " << text;
        for (const std::size_t digit : { 0, 1, 3, 4, 6, 7 }) {
            EXPECT_TRUE(text[digit] >= '0' && text[digit] <= '9') << name << ": " << text;
        }
        EXPECT_EQ(text[2], ':') << name;
        EXPECT_EQ(text[5], ':') << name;
        EXPECT_LE(std::stoi(text.substr(0, 2)), 23) << name << ": " << text;
        // Ties the clock to TimePiece: if a locale moved the colons or dropped a zero, the minutes
        // in the file names would be cut from the wrong place.
        EXPECT_EQ(recording::TimePiece(text), text.substr(0, 2) + "." + text.substr(3, 2) + "h")
            << "names keep their minutes: " << name;
    }
    std::setlocale(LC_TIME, before.c_str());
}

TEST(TimeFieldTest, TakesOneOrTwoDigitsUpToTheMost)
{
    struct Case {
        const char* typed;
        int most;
        std::optional<std::string> field;
    };
    // "24" against 23 and "60" against 59 are one past the most. " 8", "-1" and "1a" are listed
    // because a plain number conversion such as std::stoi would take them.
    const Case cases[] = { { "8", 23, "08" }, { "08", 23, "08" }, { "0", 59, "00" },
        { "23", 23, "23" }, { "24", 23, std::nullopt }, { "59", 59, "59" },
        { "60", 59, std::nullopt }, { "", 23, std::nullopt }, { "ab", 59, std::nullopt },
        { "1a", 59, std::nullopt }, { " 8", 23, std::nullopt }, { "-1", 23, std::nullopt } };
    for (const Case& c : cases) {
        EXPECT_EQ(recording::TimeField(c.typed, c.most), c.field) << '"' << c.typed << '"';
    }
}

using Way = app::ConverterEnd::Way;
using platform::ChildEnd;

// How the converter run ends, as the recording window hears it.
const app::ConverterEnd kConverted { Way::Ended, { ChildEnd::Way::Exited, 0 }, {} };
// The way is still Ended, since the converter ran to its own end. The failure shows only in the
// exit code, so both have to be looked at.
const app::ConverterEnd kExitedWithError { Way::Ended, { ChildEnd::Way::Exited, 1 }, {} };
// Here the number is the signal, not an exit code.
const app::ConverterEnd kKilled { Way::Ended, { ChildEnd::Way::Signalled, 9 }, {} };
const app::ConverterEnd kNotFound { Way::NotFound, {}, {} };
// No child ever ran, so its end stays at the default and the reason comes as text.
const app::ConverterEnd kNotStarted { Way::NotStarted, {}, "Permission denied" };
// The child ends as in kKilled, but the way says that the program itself stopped it.
const app::ConverterEnd kClosing { Way::Stopped, { ChildEnd::Way::Signalled, 9 }, {} };

// The recording window of a main window whose stream caption names the recordings.
class RecordingWindowTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override
    {
        // Makes the main window and the state, which the recording window's services and caption
        // are taken from below.
        Create();
        form->Streamcaption.SetCaption("Radio One");
        window = std::make_unique<recording::TForm4>(
            recording::RecordingServices { seams.metrics, seams.mci, seams.clock, seams.shell,
                seams.dialogs, seams.files, state->Language },
            fakes::kFolder);
        // The caption is asked for through a function, so a test may change it after the window is
        // made and the next file name follows.
        window->StreamCaption = [this] { return form->Streamcaption.Caption(); };
        window->RunHidden = [this](const std::string& program, const std::string& parameters) {
            // Program and parameters are joined without a space, hence "FFMPEG.exe-i" in the
            // expected texts.
            runs.push_back(program + parameters);
            // The output is the last quoted text. Searching back from the end finds its closing
            // quote, and a second search from just before that finds the opening one, so the
            // quoted input path earlier in the line is passed over.
            const auto close = parameters.rfind('"');
            const auto open = parameters.rfind('"', close - 1);
            const std::string output = parameters.substr(open + 1, close - open - 1);
            // Like ffmpeg with nobody to answer its question: an existing file stays. One that
            // fails half-way (a full disk) leaves what it wrote.
            if (converterWrites && !seams.files.FileExists(output)) {
                // "mp3" marks a whole file and "mp" a cut one. kKilled lands in the second branch
                // as well, because its signal 9 is not 0. A converter that was not found, not
                // started or stopped by the program writes nothing.
                if (runEnd.way == Way::Ended && runEnd.child.code == 0) {
                    seams.files.files[output] = "mp3";
                } else if (runEnd.way == Way::Ended) {
                    seams.files.files[output] = "mp";
                }
            }
            return runEnd;
        };
        // Comes after both functions are set. What FormCreate sends and says is then cleared, so
        // each test counts only its own commands and messages.
        window->FormCreate();
        seams.mci.commands.clear();
        seams.dialogs.messages.clear(); // the start-up's words about an empty folder
    }
    // What the device writes at SAVE, as the real one would.
    void Recorded() { seams.files.files[kStream] = "RIFF"; }
    std::string StatusLine() const
    {
        // The caption is a title, " - " and the status. The text after the first separator is
        // returned: "de141 - de147" gives "de147".
        const std::string& caption = window->Caption();
        return caption.substr(caption.find(" - ") + 3);
    }
    std::string Line(int n) const { return state->Language.Text(n); }

    // Each recording is saved under this one name, so the file has to be gone or renamed before
    // the next recording needs it.
    static inline const std::string kStream = "/prog/MyFiles/Stream";
    std::unique_ptr<recording::TForm4> window;
    Strings runs;
    app::ConverterEnd runEnd = kConverted;
    bool converterWrites = true;
};

TEST_F(RecordingWindowTest, ADirectRecordingRecordsSavesConvertsAndDropsTheSound)
{
    EXPECT_EQ(StatusLine(), Line(147));
    // Start and stop lie in different minutes and hours, so the file name shows that each time is
    // read at its own moment: 09.59h at the start, 10.00h at the stop.
    seams.clock.time = "09:59:58";
    seams.clock.date = "14.12.2024";
    window->Startbut1.OnClick();
    EXPECT_EQ(seams.mci.commands,
        (Strings { "OPEN NEW TYPE WAVEAUDIO ALIAS mysound",
            "set mysound time format ms bitspersample 16 Channels 2 samplespersec 44100",
            "RECORD mysound" }));
    EXPECT_EQ(StatusLine(), Line(148));
    EXPECT_FALSE(window->Startbut1.Enabled());

    seams.mci.commands.clear();
    seams.clock.time = "10:00:03";
    // The fake device answers SAVE without writing, so the wave file is put there by hand before
    // the stop.
    Recorded();
    window->Stopbut1.OnClick();
    EXPECT_EQ(seams.mci.commands,
        (Strings { "STOP mysound", "SAVE mysound \"/prog/MyFiles/Stream\"", "CLOSE mysound" }));
    EXPECT_EQ(runs,
        Strings { "FFMPEG.exe-i \"/prog/MyFiles/Stream\" -ar 44100 -ab 192k -ac 2 "
                  "\"/prog/MyFiles/Radio One 14.12.2024 09.59h-10.00h.mp3\"" });
    EXPECT_TRUE(seams.files.FileExists("/prog/MyFiles/Radio One 14.12.2024 09.59h-10.00h.mp3"));
    // The sound may go only because the MP3 is there. The later tests cover the endings where it
    // must stay.
    EXPECT_FALSE(seams.files.FileExists(kStream));
    EXPECT_EQ(StatusLine(), Line(150));
    EXPECT_TRUE(window->Startbut1.Enabled());
    EXPECT_TRUE(window->Stopbut1.Enabled());
}

TEST_F(RecordingWindowTest, TheNameIsMadeSafeAndAStopWithoutARecordingStillFinishes)
{
    // The slash would point into another folder and the quotes would end the quoted parameter
    // early, so each becomes "_".
    form->Streamcaption.SetCaption("AC/DC \"Live\"");
    // No start since the program started: no date, no start time.
    window->Stopbut1.OnClick();
    ASSERT_EQ(runs.size(), 1U);
    // Date and start time are empty, but the separators around them stay. That gives the two
    // spaces and the "-" right before the stop time.
    EXPECT_NE(runs[0].find("\"/prog/MyFiles/AC_DC _Live_  -14.05h.mp3\""), std::string::npos)
        << runs[0];
    EXPECT_EQ(StatusLine(), Line(150));

    // The slashes of a date are replaced too, so a locale's date form cannot break the path.
    seams.clock.date = "14/12/2024";
    window->Startbut1.OnClick();
    window->Stopbut1.OnClick();
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_NE(runs[1].find("\"/prog/MyFiles/AC_DC _Live_ 14_12_2024 14.05h-14.05h.mp3\""),
        std::string::npos)
        << runs[1];
}

// When the converter makes no MP3 of this recording, the sound stays under a free name and the
// window says so.
TEST_F(RecordingWindowTest, TheSoundIsKeptWhenTheConversionWroteNothing)
{
    struct Case {
        const char* what;
        app::ConverterEnd end;
        bool outputExisted;
    };
    // The first case ends with exit code 0 and still counts as failed: the converter left the
    // older file alone, so the MP3 of that name is not this recording.
    const Case cases[] = { { "an older file of that name", kConverted, true },
        { "no converter", kNotFound, false },
        { "a converter that cannot start", kNotStarted, false },
        { "a converter that failed half-way", kExitedWithError, false },
        { "a converter killed half-way", kKilled, false },
        { "a converter that failed over an older file", kExitedWithError, true },
        { "the program closing", kClosing, false } };
    const std::string stem = "/prog/MyFiles/Radio One 15.12.2026 14.05h-14.05h";
    for (const Case& c : cases) {
        // The cases share one clock time and so one name. Files from the round before would move
        // the numbering on from ".wav" and " (2).wav".
        seams.files.files.erase(stem + ".mp3");
        seams.files.files.erase(stem + ".wav");
        seams.files.files.erase(stem + " (2).wav");
        if (c.outputExisted) {
            seams.files.files[stem + ".mp3"] = "older";
        }
        runEnd = c.end;
        // Two recordings within the same minute get the same name. The first sound takes ".wav",
        // and the second must go to " (2).wav" instead of replacing it.
        for (const char* kept : { ".wav", " (2).wav" }) {
            window->Startbut1.OnClick();
            Recorded();
            window->Stopbut1.OnClick();
            EXPECT_FALSE(seams.files.FileExists(kStream)) << c.what;
            EXPECT_TRUE(seams.files.FileExists(stem + kept)) << c.what << kept;
            EXPECT_EQ(StatusLine(),
                "Conversion failed: the recording is kept as Radio One 15.12.2026 14.05h-14.05h"
                    + std::string(kept))
                << c.what;
            EXPECT_TRUE(window->Startbut1.Enabled());
        }
        if (c.outputExisted) {
            // A failed run may delete only an MP3 it made itself. The older file keeps its text,
            // while the cut "mp" from the other cases has to disappear.
            EXPECT_EQ(seams.files.files.at(stem + ".mp3"), "older") << "never overwritten";
        } else {
            EXPECT_FALSE(seams.files.FileExists(stem + ".mp3")) << "no cut MP3: " << c.what;
        }
    }
}

// A wave file that cannot get a name of its own stays where the next recording goes: the window
// names it and says why, so the user can take it away first.
TEST_F(RecordingWindowTest, ASoundThatCannotBeRenamedIsNamedWithTheReason)
{
    runEnd = kNotStarted;
    // The error is tied to the source path, so moving the wave file away fails, whatever name is
    // tried.
    seams.files.moveErrors[kStream] = "Permission denied";
    window->Startbut1.OnClick();
    Recorded();
    window->Stopbut1.OnClick();
    EXPECT_EQ(seams.files.files.at(kStream), "RIFF");
    EXPECT_EQ(
        StatusLine(), "Conversion failed: the recording is kept as Stream: Permission denied");
    EXPECT_TRUE(seams.dialogs.messages.empty()) << "said in the caption, as every ending is";
}

TEST_F(RecordingWindowTest, ARecordingWithoutSoundServerIsNotPassedOffAsDone)
{
    // Nothing captured: no wave file from the device, nothing to convert, and the failure is
    // the last word.
    seams.mci.answers["RECORD"] = platform::kMciNoSoundServer;
    // With SAVE failing as well there is no wave file, so the converter must not be started.
    seams.mci.answers["SAVE"] = platform::kMciNoSoundServer;
    window->Startbut1.OnClick();
    EXPECT_EQ(StatusLine(), "Recording failed: no sound server");
    window->Stopbut1.OnClick();
    EXPECT_EQ(StatusLine(), "Recording failed: no sound server");
    // The stop neither runs the converter nor replaces the failure with the text for a finished
    // recording.
    EXPECT_EQ(runs, Strings {});
    EXPECT_EQ(seams.files.FileNames("/prog/MyFiles/"), Strings {});
    EXPECT_TRUE(window->Startbut1.Enabled());

    // A timed recording likewise.
    window->Start1.SetText("10");
    window->Stop1.SetText("11");
    window->Startbut2.OnClick();
    // The first tick reaches the start time and the second the stop time. The failure from the
    // start must survive until after the stop.
    seams.clock.time = "10:00:00";
    window->Rectimer.Tick();
    seams.clock.time = "11:00:00";
    window->Rectimer.Tick();
    EXPECT_EQ(StatusLine(), "Recording failed: no sound server");
    EXPECT_EQ(runs, Strings {});
    EXPECT_FALSE(window->Rectimer.Enabled());

    // Lost at once, before any sound: found at the stop, and nothing is made either.
    seams.mci.answers.clear();
    // RECORD works this time, so the window shows a running recording until the stop brings the
    // failure out.
    window->Startbut1.OnClick();
    EXPECT_EQ(StatusLine(), Line(148));
    seams.mci.answers["STOP"] = platform::kMciNoSoundServer;
    seams.mci.answers["SAVE"] = platform::kMciNoSoundServer;
    window->Stopbut1.OnClick();
    EXPECT_EQ(StatusLine(), "Recording failed: no sound server");
    EXPECT_EQ(runs, Strings {});
    EXPECT_EQ(seams.files.FileNames("/prog/MyFiles/"), Strings {});

    // Lost on the way, after some sound: converted, and the failure found at the stop is the
    // last word.
    seams.mci.answers.clear();
    window->Startbut1.OnClick();
    EXPECT_EQ(StatusLine(), Line(148));
    // Only STOP fails. SAVE succeeds and the sound is there, so it is converted, yet the caption
    // ends on the failure and not on success.
    seams.mci.answers["STOP"] = platform::kMciNoSoundServer;
    Recorded();
    window->Stopbut1.OnClick();
    EXPECT_EQ(StatusLine(), "Recording failed: no sound server");
    EXPECT_EQ(runs.size(), 1U);
    EXPECT_TRUE(window->Startbut1.Enabled());

    // The next stop is about the next recording.
    seams.mci.answers.clear();
    // The clock is moved on to get a new name. At 11:00 the MP3 of the recording before is still
    // there, so the converter would write nothing and the status would be a failed conversion.
    seams.clock.time = "15:00:00";
    window->Startbut1.OnClick();
    Recorded();
    window->Stopbut1.OnClick();
    EXPECT_EQ(StatusLine(), Line(150));
}

TEST_F(RecordingWindowTest, ATimedRecordingStartsAndEndsByTheClock)
{
    window->Start1.SetText("23");
    window->Start2.SetText("30");
    window->Stop1.SetText("00");
    window->Stop2.SetText("30");
    // Arms the timer. From here on the recording is driven by Rectimer's ticks alone.
    window->Startbut2.OnClick();
    EXPECT_EQ(StatusLine(), Line(152));
    EXPECT_FALSE(window->Record1.Enabled());
    EXPECT_FALSE(window->Start1.Enabled());
    EXPECT_TRUE(window->Rectimer.Enabled());

    // Sets the clock and then fires the timer by hand, so no real time passes.
    const auto tickAt = [&](const char* time, const char* date = "15.12.2026") {
        seams.clock.time = time;
        seams.clock.date = date;
        window->Rectimer.Tick();
    };
    tickAt("23:29:59");
    EXPECT_TRUE(seams.mci.commands.empty());
    // The ticks of the first seconds were lost (a busy moment): the first one of the minute
    // starts, once.
    tickAt("23:30:07");
    // OPEN, set and RECORD: three commands for a start.
    EXPECT_EQ(seams.mci.commands.size(), 3U);
    EXPECT_EQ(StatusLine(), Line(151));
    // These ticks still lie in the start minute. Comparing the time alone would start again on
    // each of them, so the window has to remember that it has started.
    tickAt("23:30:08");
    tickAt("23:30:59");
    EXPECT_EQ(seams.mci.commands.size(), 3U) << "once per arming";
    tickAt("00:29:59", "16.12.2026");
    EXPECT_EQ(seams.mci.commands.size(), 3U);
    // The stop's first second missed too: it still stops this day, not the next.
    tickAt("00:30:41", "16.12.2026");
    // STOP, SAVE and CLOSE bring the count from 3 to 6.
    EXPECT_EQ(seams.mci.commands.size(), 6U);
    ASSERT_EQ(runs.size(), 1U);
    // The recording ends on the 16th, but the name keeps the 15th, so the date has to be noted at
    // the start. The times are the typed ones, not 23:30:07 and 00:30:41.
    EXPECT_NE(runs[0].find("Radio One 15.12.2026 23.30h-00.30h.mp3"), std::string::npos)
        << "the date of the start, the typed times: " << runs[0];
    // The end undoes the arming: the timer is off, the fields read "00" and can be edited again.
    EXPECT_FALSE(window->Rectimer.Enabled());
    EXPECT_TRUE(window->Record1.Enabled());
    EXPECT_EQ(window->Start1.Text(), "00");
    EXPECT_TRUE(window->Start1.Enabled());
    EXPECT_EQ(StatusLine(), Line(150));
}

TEST_F(RecordingWindowTest, TypedTimesAreCheckedWhenArming)
{
    // One digit is that digit with a leading zero, in the comparison and in the name.
    window->Start1.SetText("8");
    window->Start2.SetText("5");
    window->Stop1.SetText("9");
    window->Stop2.SetText("0");
    window->Startbut2.OnClick();
    // The fields show the padded form. Left as "8", the hour would not match the "08" in the
    // clock's text and the recording would not begin.
    EXPECT_EQ((Strings { window->Start1.Text(), window->Start2.Text(), window->Stop1.Text(),
                  window->Stop2.Text() }),
        (Strings { "08", "05", "09", "00" }));
    seams.clock.time = "08:05:00";
    window->Rectimer.Tick();
    EXPECT_EQ(seams.mci.commands.size(), 3U);
    seams.clock.time = "09:00:00";
    window->Rectimer.Tick();
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_NE(runs[0].find("Radio One 15.12.2026 08.05h-09.00h.mp3"), std::string::npos) << runs[0];
    EXPECT_EQ(seams.dialogs.messages, Strings {});

    // A time the clock never shows refuses to arm, and says why.
    struct Case {
        const char* startHour;
        const char* startMinute;
        const char* stopHour;
        const char* stopMinute;
    };
    // Each row has a single bad field: an hour of 24, a minute of 60, letters, an empty field, and
    // a digit with a letter after it.
    const Case cases[] = { { "24", "00", "10", "00" }, { "10", "60", "11", "00" },
        { "10", "00", "ab", "00" }, { "10", "00", "11", "" }, { "10", "0x", "11", "00" } };
    for (const Case& c : cases) {
        // Cleared in each round, so exactly one message per refused attempt is proved.
        seams.dialogs.messages.clear();
        window->Start1.SetText(c.startHour);
        window->Start2.SetText(c.startMinute);
        window->Stop1.SetText(c.stopHour);
        window->Stop2.SetText(c.stopMinute);
        window->Startbut2.OnClick();
        const std::string what = std::string(c.startHour) + ":" + c.startMinute + "-" + c.stopHour
            + ":" + c.stopMinute;
        EXPECT_EQ(seams.dialogs.messages, Strings { Line(214) }) << what;
        EXPECT_FALSE(window->Rectimer.Enabled()) << what;
        EXPECT_TRUE(window->Record1.Enabled()) << what;
        EXPECT_TRUE(window->Start1.Enabled()) << what;
        // The field stays as typed, without padding or a reset to "00".
        EXPECT_EQ(window->Stop1.Text(), c.stopHour) << "left for the user to mend";
    }
}

TEST_F(RecordingWindowTest, TimedRecordingEdgeCases)
{
    window->Start1.SetText("08");
    window->Start2.SetText("05");
    window->Stop1.SetText("23");
    window->Stop2.SetText("59");
    window->Startbut2.OnClick();
    seams.clock.time = "08:04:59";
    window->Rectimer.Tick();
    EXPECT_TRUE(seams.mci.commands.empty());

    // Cancel: the device stops and closes, nothing is converted, the edits read "00".
    window->Stopbut2.OnClick();
    // The device is told to stop and close although no recording had begun. SAVE is left out, so a
    // cancelled recording leaves no file.
    EXPECT_EQ(seams.mci.commands, (Strings { "STOP mysound", "CLOSE mysound" }));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(StatusLine(), Line(153));
    EXPECT_EQ(window->Start1.Text(), "00");
    EXPECT_FALSE(window->Rectimer.Enabled());

    // Start and stop in the same minute: started and stopped in one tick, and the ticks that
    // come while it converts, in that same minute, finish nothing again.
    seams.mci.commands.clear();
    // Only the hours are typed, because the cancel set the minutes back to "00". Start and stop
    // are both 10:00.
    window->Start1.SetText("10");
    window->Stop1.SetText("10");
    window->Startbut2.OnClick();
    int ticksDuring = 0;
    // Runs in the middle of the tick that ended the recording. The real run processes messages
    // while it waits, so the timer can fire again inside it, and here two such ticks are sent from
    // within.
    window->RunHidden = [&](const std::string& program, const std::string& parameters) {
        runs.push_back(program + parameters);
        for (const char* time : { "10:00:02", "10:00:30" }) {
            seams.clock.time = time;
            window->Rectimer.Tick();
            ++ticksDuring;
        }
        window->Startbut2.OnClick(); // armed still: changes nothing
        return kConverted;
    };
    seams.clock.time = "10:00:01";
    window->Rectimer.Tick();
    EXPECT_EQ(ticksDuring, 2);
    // Three commands for the start and three for the stop, all from the tick at 10:00:01. Had a
    // nested tick finished the recording again, there would be more commands and a second run.
    EXPECT_EQ(seams.mci.commands.size(), 6U);
    EXPECT_EQ(runs.size(), 1U);
    EXPECT_FALSE(window->Rectimer.Enabled());
    EXPECT_EQ(window->Start1.Text(), "00");
    EXPECT_FALSE(window->Shutdown1.Enabled()) << "shown, never used";

    // Armed afresh: its start fires again.
    seams.mci.commands.clear();
    // The start is 10:00 as before. Arming has to forget that this minute was already used, or the
    // tick at 10:00:40 would do nothing.
    window->Start1.SetText("10");
    window->Stop1.SetText("11");
    window->Startbut2.OnClick();
    seams.clock.time = "10:00:40";
    window->Rectimer.Tick();
    EXPECT_EQ(seams.mci.commands.size(), 3U);
}

TEST_F(RecordingWindowTest, AStopTimeBeforeTheStartFinishesWithoutARecording)
{
    window->Start1.SetText("10");
    window->Stop1.SetText("09");
    window->Startbut2.OnClick();
    // Noted from inside the conversion, because the button is enabled again once the recording is
    // finished.
    bool startDisabledMeanwhile = false;
    window->RunHidden = [&](const std::string&, const std::string&) {
        startDisabledMeanwhile = !window->Record1.Enabled();
        return kConverted;
    };
    // 09:00 matches the stop time while the start at 10:00 is still to come, so the stop's steps
    // run with nothing recorded.
    seams.clock.time = "09:00:00";
    window->Rectimer.Tick();
    EXPECT_EQ(seams.mci.commands,
        (Strings { "STOP mysound", "SAVE mysound \"/prog/MyFiles/Stream\"", "CLOSE mysound" }));
    EXPECT_TRUE(startDisabledMeanwhile);
    EXPECT_FALSE(window->Rectimer.Enabled()) << "the start never comes";
    seams.clock.time = "10:00:00";
    window->Rectimer.Tick();
    // The timer was disarmed at 09:00, so a tick at the start time adds nothing to the three
    // commands of the stop.
    EXPECT_EQ(seams.mci.commands.size(), 3U);
}

TEST_F(RecordingWindowTest, DuringTheConversionOnlyTheDirectButtonsWait)
{
    // The checks sit in the converter run itself, the only moment at which the buttons are in this
    // state.
    window->RunHidden = [&](const std::string&, const std::string&) {
        EXPECT_FALSE(window->Startbut1.Enabled());
        EXPECT_FALSE(window->Stopbut1.Enabled());
        EXPECT_TRUE(window->Record2.Enabled());
        EXPECT_EQ(StatusLine(), Line(149));
        return kConverted;
    };
    // A stop without a start is enough to reach the converter.
    window->Stopbut1.OnClick();
    EXPECT_TRUE(window->Startbut1.Enabled());
}

TEST_F(RecordingWindowTest, TheTextsComeFromTheLanguageFile)
{
    // A text's number is its index here, so 212 lines reach up to 211, the text for a failed
    // recording.
    Strings lines(212, "");
    for (int n = 141; n <= 153; ++n) {
        lines[static_cast<std::size_t>(n)] = "de" + std::to_string(n);
    }
    lines[211] = "Aufnahme fehlgeschlagen";
    seams.files.files["/prog/Deutsch.tlf"] = fakes::FileText(lines);
    state->Language.Load(seams.files, "/prog/", "Deutsch");
    // The captions are set when the form is created, so it is created again after the language is
    // loaded.
    window->FormCreate();
    EXPECT_EQ(window->Caption(), "de141 - de147");
    EXPECT_EQ((Strings { window->Reclabel1.Caption(), window->Reclabel2.Caption(),
                  window->Shutdown1.Caption(), window->Start.Caption(), window->Stop.Caption() }),
        (Strings { "de142", "de143", "de144", "de145", "de146" }));
    // The label is centred in a width of 200 from its own width, so a longer translation moves its
    // left edge.
    EXPECT_EQ(window->Reclabel1.Left(), (200 - window->Reclabel1.Width()) / 2);
    seams.mci.answers["RECORD"] = platform::kMciNoSoundServer;
    window->Startbut1.OnClick();
    EXPECT_EQ(window->Caption(), "de141 - Aufnahme fehlgeschlagen");
}

TEST_F(RecordingWindowTest, TheCreditsOpenTheProjectsPages)
{
    window->FFMPEG.OnClick();
    window->LAME.OnClick();
    // Both links went to the shell, and an empty list of messages below means that nothing was
    // reported as failed.
    EXPECT_EQ(seams.shell.opened.size(), 2U);
    for (const std::string& address : seams.shell.opened) {
        EXPECT_TRUE(address.starts_with("https://")) << address;
    }
    EXPECT_TRUE(seams.dialogs.messages.empty());
}

TEST_F(RecordingWindowTest, ACreditLinkThatCannotOpenIsTold)
{
    const std::pair<ui::Label*, const char*> links[] = { { &window->FFMPEG, "https://ffmpeg.org/" },
        { &window->LAME, "https://lame.sourceforge.io/" } };
    // Makes each attempt to open an address fail with this text, which must then stand at the end
    // of the message.
    seams.shell.error = "xdg-open: No such file or directory";
    for (const auto& [label, address] : links) {
        // Cleared for each link, so the message is known to come from the label just clicked.
        seams.dialogs.messages.clear();
        label->OnClick();
        EXPECT_EQ(seams.dialogs.messages,
            Strings { std::string("The link could not be opened: ") + address
                + ": xdg-open: No such file or directory" })
            << label->Name();
    }
}

// The converter run that keeps the windows alive.
class RunHiddenTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override
    {
        Create();
        // Creating the main window may leave messages. The last test compares the whole list, so
        // it has to begin empty.
        seams.dialogs.messages.clear();
    }
    app::ConverterEnd Run()
    {
        // The parameters go in as one string, with a quoted path that contains a space, so that
        // the splitting is tested along with the run.
        return form->StreamObject().RunHidden(app::ConverterServices { seams.children,
                                                  seams.programFiles, fakes::kFolder, host, pause },
            "FFMPEG.exe", "-i \"/a b\" out.mp3", ui);
    }
    fakes::FakeUiThread ui;
    fakes::FakePause pause;
    fakes::FakeWorkerHost host;
};

TEST_F(RunHiddenTest, WaitsInFiftyMillisecondStepsProcessingMessages)
{
    seams.children.endAtOnce = false;
    seams.children.onStart
        = [](const std::string&, const std::vector<std::string>&, fakes::FakeChildProcess& child) {
              child.onPoll = [&child](int poll) {
                  // Polls 1 to 3 find the child running and the fourth finds it ended. Between
                  // them lie three rounds of processing messages and waiting 50 ms.
                  if (poll == 4) {
                      child.ended = true;
                  }
              };
          };
    EXPECT_EQ(Run(), kConverted);
    ASSERT_EQ(seams.children.started.size(), 1U);
    // The name asked for is "FFMPEG.exe", but what is started is the system's own ffmpeg.
    EXPECT_EQ(seams.children.started[0].program, "/usr/bin/ffmpeg");
    // Spaces divide the arguments, except within quotes, and the quotes themselves are dropped.
    EXPECT_EQ(seams.children.started[0].arguments, (Strings { "-i", "/a b", "out.mp3" }));
    EXPECT_EQ(ui.processed, 3);
    EXPECT_EQ(
        pause.waits, (std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(50))));
    // An ended child has to be collected by its parent, or it stays in the process table.
    EXPECT_TRUE(seams.children.started[0].process->reaped);
    EXPECT_EQ(host.reaped.size(), 1U);
}

TEST_F(RunHiddenTest, AClosingProgramEndsTheConverter)
{
    seams.children.endAtOnce = false;
    // The child never ends by itself here. The quit arrives while messages are processed, so the
    // loop must look for it after each round or it would go on waiting.
    ui.onProcessMessages = [this] { ui.quitRequested = true; };
    EXPECT_EQ(Run(), kClosing);
    EXPECT_TRUE(seams.children.started[0].process->killed);
    // Killing is not enough: the child must be collected on this path as well.
    EXPECT_TRUE(seams.children.started[0].process->reaped);
}

TEST_F(RunHiddenTest, AConverterEndedByASignalHasFailed)
{
    seams.children.endAtOnce = false;
    seams.children.onStart
        = [](const std::string&, const std::vector<std::string>&, fakes::FakeChildProcess& child) {
              // Ended from outside (a crash, the system): no exit code.
              child.onPoll = [&child](int) { child.killed = true; };
          };
    // The program did not ask for this end, so the way is Ended and not Stopped. A missing exit
    // code must not be taken for a success.
    EXPECT_EQ(Run(), kKilled);
    EXPECT_TRUE(seams.children.started[0].process->reaped);
    EXPECT_EQ(host.reaped.size(), 1U);
}

TEST_F(RunHiddenTest, AStartThatFailsSaysWhyWithoutTheTrailingStop)
{
    // The text ends the way a system message may, with a full stop, a space and a line end.
    seams.children.startError = "Permission denied. \r\n";
    // The caller gets the error unchanged. Only the message shown to the user is trimmed, to
    // "Permission denied".
    EXPECT_EQ(Run(), (app::ConverterEnd { Way::NotStarted, {}, "Permission denied. \r\n" }));
    seams.children.startError.clear();
    // With no program to be found, the run ends before a start is tried, and the message names the
    // converter as it was asked for.
    seams.programFiles.executables.clear();
    EXPECT_EQ(Run(), kNotFound);
    EXPECT_EQ(seams.dialogs.messages,
        (Strings { "Permission denied", "The converter was not found: FFMPEG.exe" }));
}

} // namespace

/*
 * Drives the options window through fakes for files, dialogs, text metrics and autostart, and
 * checks what a click leaves in memory, in Options.ini and in the message list. The fixture keeps
 * one FakeSeams for the whole test, so a second call of Start() acts as a program restart over the
 * same files. Handlers change lines of state->Settings and save them; StartupLines() reads the
 * memory side and StoredLines() the saved side. The last test builds the main window as well and
 * reads the real language files from disk.
 */
#include "app/Program.h"
#include "app/mainwindow/Hauptform.h"
#include "base/SharedState.h"
#include "fakes/FakeSeams.h"
#include "options/Optionen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFolder = "/prog/";
const std::string kOptions = kFolder + "Options.ini";

class OptionsWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        Start();
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with
        // settings that could not be read or created.
        ASSERT_EQ(settingsError, "");
    }
    // A program start: the settings file read (or written), then the window made.
    void Start()
    {
        // The form holds a reference to *state through its services, so it must go before the next
        // line replaces the state. In the other order the old form would outlive what it refers
        // to.
        form.reset();
        state = std::make_unique<app::SharedState>(seams.files, kFolder);
        settingsError = state->Settings.LoadOrCreate("Version 0.9", "15.12.2026");
        state->Language.Load(seams.files, kFolder, "English");
        form = std::make_unique<options::TForm5>(
            options::OptionsServices {
                seams.metrics, seams.files, seams.dialogs, seams.autostart, *state },
            kFolder);
        form->RunningStreamCaption = [this] { return runningCaption; };
        form->FormCreate();
        // Creating a missing settings file counts as a write. Clearing the record here lets a test
        // take an empty writes list as proof that its own clicks saved nothing.
        seams.files.writes.clear();
    }
    std::vector<std::string> StartupLines() const
    {
        const auto& s = state->Settings;
        return { s.Line(5), s.Line(6), s.Line(7), s.Line(8) };
    }
    // Cuts the saved text at each CRLF and returns lines first to last, both included and counted
    // from 0. Text after the final CRLF is dropped, and last must be below the number of complete
    // lines, since the iterators are not checked.
    std::vector<std::string> StoredLines(int first, int last)
    {
        const std::string text = seams.files.files[kOptions];
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        return std::vector<std::string>(lines.begin() + first, lines.begin() + last + 1);
    }

    // Members are destroyed in reverse order: the form first, then the state it refers to, then
    // the seams both use. Keep this order of declaration.
    fakes::FakeSeams seams;
    std::unique_ptr<app::SharedState> state;
    std::unique_ptr<options::TForm5> form;
    std::string runningCaption = "Radio Eins";
    std::string settingsError;
};

TEST(LanguageNamesTest, TlfFilesInAnyCaseSortedIgnoringCaseAndCutAtTheFirstDot)
{
    // "Eng.lish.tlf" gives "Eng" and ".tlf" gives an empty name, which sorts first. "tlf" has no
    // dot and is left out. A sort that heeded case would put "Eng" before "deutsch".
    EXPECT_EQ(options::LanguageNames({ "English.tlf", "readme.txt", "deutsch.TLF", "Eng.lish.tlf",
                  ".tlf", "Holvendrix_de.tsl", "tlf", "Options.ini", "Zulu.Tlf" }),
        (std::vector<std::string> { "", "deutsch", "Eng", "English", "Zulu" }));
    EXPECT_TRUE(options::LanguageNames({}).empty());
}

TEST_F(OptionsWindowTest, TextsComeFromTheLanguageLinesAndButtonLabelsAreCentred)
{
    EXPECT_EQ(form->Caption(), "Options");
    EXPECT_EQ(form->Optiolab2.Caption(), "Start Zintaro with the desktop:");
    EXPECT_EQ(form->Optiolab4.Caption(), "\"Did You Know\" function:");
    // 6 pixels a character: "Activate" is 48 wide, "Deactivate" 60.
    ASSERT_EQ(form->Activate1.Caption(), "Activate");
    ASSERT_EQ(form->Deactivate2.Caption(), "Deactivate");
    // The label sits in the middle of its button: 270 + 26 = 296 here. The second button is 99
    // wide, so (99 - 48) / 2 is cut from 25.5 to 25 and its label starts at 295.
    EXPECT_EQ(form->Activate1.Left(), 270 + (100 - 48) / 2);
    EXPECT_EQ(form->Activate2.Left(), 270 + (99 - 48) / 2);
    EXPECT_EQ(form->Deactivate2.Left(), 380 + (100 - 60) / 2);
    EXPECT_EQ(form->Activate2.Top(), form->Actibut2.Top() + 3);
    for (const ui::Control* c : std::initializer_list<const ui::Control*> { &form->Optiolab4,
             &form->Actibut3, &form->Deactibut3, &form->Activate3, &form->Deactivate3 }) {
        EXPECT_FALSE(c->Enabled()) << c->Name();
    }
    EXPECT_TRUE(form->Actibut1.Enabled());
}

TEST_F(OptionsWindowTest, LanguageBoxIsFilledOnceAndAChoiceWritesLineOne)
{
    // These files appear after FormCreate() has run and still reach the box, so the list is filled
    // at the first Show(). Later.tlf comes after that and must stay out, even when the window is
    // shown again.
    seams.files.files[kFolder + "Deutsch.tlf"] = "x\r\n";
    seams.files.files[kFolder + ".tlf"] = "x\r\n";
    seams.files.files[kFolder + "English.tlf"] = "x\r\n";
    form->Show();
    seams.files.files[kFolder + "Later.tlf"] = "x\r\n";
    form->Hide();
    form->Show();
    ASSERT_EQ(form->Languagebox.Items(), (std::vector<std::string> { "", "Deutsch", "English" }));
    EXPECT_EQ(form->Languagebox.ItemIndex(), -1) << "the current language is not preselected";

    form->Languagebox.UserChoose(0); // the empty entry writes nothing
    EXPECT_TRUE(seams.files.writes.empty());

    // Entry 0 is the empty name from ".tlf", so Deutsch is entry 1. A successful choice is saved
    // without a message, unlike the button handlers.
    form->Languagebox.UserChoose(1);
    EXPECT_EQ(StoredLines(1, 1), std::vector<std::string> { "LAN=Deutsch" });
    EXPECT_TRUE(seams.dialogs.messages.empty());
    EXPECT_EQ(form->Caption(), "Options") << "the new language applies from the next start";
}

struct StoreCase {
    const char* name;
    std::string url;
    std::string page;
    std::vector<std::string> lines; // 5 to 8 afterwards; empty: unchanged
    const char* message;
};

class StoreStartupStreamTest : public OptionsWindowTest,
                               public testing::WithParamInterface<StoreCase> { };

TEST_P(StoreStartupStreamTest, StoresThePlayingStreamOrSaysNothingPlays)
{
    const StoreCase& c = GetParam();
    // Taken before the click, because a refused store must leave the four lines exactly as they
    // were, whatever the defaults are.
    const std::vector<std::string> before = StartupLines();
    state->CurrentUrl = c.url;
    state->CurrentType = 3;
    state->CurrentPage = c.page;
    form->Actibut2Click();
    EXPECT_EQ(StartupLines(), c.lines.empty() ? before : c.lines);
    if (!c.lines.empty()) {
        EXPECT_EQ(StoredLines(5, 8), c.lines);
    } else {
        EXPECT_TRUE(seams.files.writes.empty());
    }
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string> { c.message });
}

// The two addresses without a scheme mark the limit by length: "abcde" with 5 characters counts as
// nothing playing, "abcdef" with 6 is stored. The name stored comes from runningCaption, not from
// the address.
INSTANTIATE_TEST_SUITE_P(Cases, StoreStartupStreamTest,
    testing::Values(StoreCase { "NothingPlayedYet", "abcde", "", {},
                        "There is no stream playing that could be stored." },
        StoreCase { "WithPage", "http://r1/live", "http://r1/",
            { "STARTSTREAM=Radio Eins", "URL=http://r1/live", "TYP=3", "PAGE=http://r1/" },
            "The current stream will be played at start-up." },
        StoreCase { "WithoutPage", "abcdef", "",
            { "STARTSTREAM=Radio Eins", "URL=abcdef", "TYP=3", "PAGE=" },
            "The current stream will be played at start-up." }),
    [](const auto& param) { return param.param.name; });

TEST_F(OptionsWindowTest, ClearingWritesTheBareKeysEvenWhenNoneIsStored)
{
    state->Settings.PutLine(5, "STARTSTREAM=Radio Eins");
    state->Settings.PutLine(6, "URL=http://r1/live");
    form->Deactibut2Click();
    EXPECT_EQ(
        StoredLines(5, 8), (std::vector<std::string> { "STARTSTREAM=", "URL=", "TYP=", "PAGE=" }));
    // The lines are already bare, yet the second click is answered like the first, so the handler
    // does not look at what was stored before.
    form->Deactibut2Click();
    EXPECT_EQ(
        StoredLines(5, 8), (std::vector<std::string> { "STARTSTREAM=", "URL=", "TYP=", "PAGE=" }));
    EXPECT_EQ(seams.dialogs.messages,
        (std::vector<std::string> {
            "The setting has been switched off.", "The setting has been switched off." }));
}

TEST_F(OptionsWindowTest, AFailedSaveIsToldOnceAndTheLinesWaitForTheNextSave)
{
    // The failure message takes the place of the success message. The new lines stay in memory all
    // the same, which is what lets a later save deliver them.
    seams.files.writeErrors[kOptions] = "Read-only file system";
    state->CurrentUrl = "http://r1/live";
    form->Actibut2Click();
    EXPECT_EQ(seams.dialogs.messages,
        std::vector<std::string> { "The settings could not be saved: Read-only file system" });
    EXPECT_EQ(state->Settings.Line(6), "URL=http://r1/live");

    seams.files.writeErrors.clear();
    seams.dialogs.messages.clear();
    form->Actibut3Click();
    EXPECT_EQ(seams.dialogs.messages,
        std::vector<std::string> { "The \"Did You Know\" function has been switched on." });
    EXPECT_EQ(StoredLines(3, 6),
        (std::vector<std::string> {
            "DIDYOUKNOW=1", "", "STARTSTREAM=Radio Eins", "URL=http://r1/live" }));
}

TEST_F(OptionsWindowTest, AfterAnUnreadableSettingsFileEverySaveIsToldAsNotDone)
{
    // A file that exists but cannot be read differs from a missing one: it must not be replaced by
    // defaults. Start() therefore ends with an error, and saving stays refused afterwards.
    seams.files.files[kOptions] = "precious";
    seams.files.unreadable.insert(kOptions);
    seams.files.files[kFolder + "Deutsch.tlf"] = "x\r\n";
    Start();
    ASSERT_EQ(settingsError, "Permission denied");
    state->CurrentUrl = "http://r1/live";

    // Five actions that would save follow: two stores, one clearing, one switch and one language
    // choice. Each has to report the refusal, which gives the five equal messages below.
    form->Actibut2Click();
    form->Actibut2Click();
    form->Deactibut2Click();
    form->Actibut3Click();
    form->Show();
    form->Languagebox.UserChoose(0);
    const std::string refused
        = std::string("The settings could not be saved: ") + kOptions + ": Permission denied";
    EXPECT_EQ(seams.dialogs.messages, std::vector<std::string>(5, refused));
    EXPECT_EQ(state->Settings.LanguageName(), "Deutsch") << "the change holds for this run";
    EXPECT_TRUE(seams.files.writes.empty());
    EXPECT_EQ(seams.files.files[kOptions], "precious");
}

TEST_F(OptionsWindowTest, StartingWithTheDesktopGoesThroughTheAutostartSeam)
{
    form->Actibut1Click();
    // Set between two equal clicks, so the same call is recorded twice but answered first with the
    // confirmation and then with the bare error text.
    seams.autostart.error = "Permission denied";
    form->Actibut1Click();
    form->Deactibut1Click();
    EXPECT_EQ(seams.autostart.calls,
        (std::vector<std::string> { "enable /prog/Zintaro", "enable /prog/Zintaro", "disable" }));
    EXPECT_EQ(seams.dialogs.messages,
        (std::vector<std::string> { "Zintaro will start with the desktop.", "Permission denied",
            "Zintaro will no longer start with the desktop." }));
    EXPECT_TRUE(seams.files.writes.empty()) << "the settings file is not the autostart's";
}

TEST_F(OptionsWindowTest, AButtonLabelRunsItsButtonsHandler)
{
    // Each label shares its button's handler. Activate2 ends in the refusal because CurrentUrl was
    // not set after the start.
    form->Deactivate1.OnClick();
    form->Activate2.OnClick();
    EXPECT_EQ(seams.autostart.calls, std::vector<std::string> { "disable" });
    EXPECT_EQ(seams.dialogs.messages,
        (std::vector<std::string> { "Zintaro will no longer start with the desktop.",
            "There is no stream playing that could be stored." }));
}

TEST(OptionsLanguageTest, ChoosingDeutschGivesAGermanProgramAfterTheNextStart)
{
    fakes::FakeSeams seams;
    for (const char* name : { "English.tlf", "Deutsch.tlf" }) {
        // Binary mode keeps line ends and non-ASCII bytes as they are in the file, so the program
        // decodes the real data.
        std::ifstream in(std::filesystem::path(ZINTARO_SHIPPED_DATA_DIR) / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        seams.files.files[kFolder + name] = text.str();
    }
    std::unique_ptr<app::SharedState> state;
    std::unique_ptr<app::TForm1> main;
    std::unique_ptr<options::TForm5> form;
    // Both windows refer to *state, so they are released before it is replaced. The settings and
    // language lines are loaded before FormCreate(), which takes its captions from them.
    const auto start = [&] {
        form.reset();
        main.reset();
        state = std::make_unique<app::SharedState>(seams.files, kFolder);
        app::LoadStartupLines(*state, seams.Get());
        main = std::make_unique<app::TForm1>(
            seams.Get(), *state, kFolder, std::vector<std::string> {});
        main->FormCreate();
        form = std::make_unique<options::TForm5>(
            options::OptionsServices {
                seams.metrics, seams.files, seams.dialogs, seams.autostart, *state },
            kFolder);
        form->FormCreate();
    };
    start();
    const std::string englishMenu = main->Optionlabel.Caption();
    form->Show();
    ASSERT_EQ(form->Languagebox.Items(), (std::vector<std::string> { "Deutsch", "English" }));
    form->Languagebox.UserChoose(0);
    // The choice has only been saved so far. The texts change when the next start() reads the
    // language again.
    EXPECT_EQ(form->Caption(), "Options");

    start();
    EXPECT_EQ(form->Caption(), "Optionen");
    EXPECT_EQ(form->Optiolab2.Caption(), "Zintaro mit dem Desktop starten:");
    EXPECT_EQ(form->Deactivate1.Caption(), "Deaktivieren");
    EXPECT_NE(main->Optionlabel.Caption(), englishMenu);
    form->Actibut2Click();
    EXPECT_EQ(
        seams.dialogs.messages.back(), "Es l\xC3\xA4uft kein Stream, der gespeichert werden kann.");
}

} // namespace

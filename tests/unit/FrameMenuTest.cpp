/*
 * Drives the main window's frame through fakes: the top labels and their drop-down panels, the row
 * highlights, the entries that open other windows or links, and moving, resizing, minimising and
 * closing. The tests call the controls' handlers directly, as the window system would, and then
 * read the state of the controls and what the fakes recorded. Label placement is tested on a form
 * built by hand with chosen text widths; the other tests share a fixture that connects the main
 * window to its companion windows and collects its move and close requests.
 */
#include "base/WebServices.h"
#include "catalogue/PlaybackPage.h"
#include "catalogue/StationRelay.h"
#include "downloads/Process.h"
#include "fakes/FakeUiThread.h"
#include "fakes/MainWindowFixture.h"
#include "platform/FileWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using ui::MouseButton;
using ui::WindowState;

// Captions named in the table have the given width; any other text is 6 pixels a character.
class TableMetrics : public fakes::FixedTextMetrics {
public:
    // std::less<> lets find take a string_view directly, without building a string for each
    // lookup.
    std::map<std::string, int, std::less<>> widths;
    int TextWidth(std::string_view text) const override
    {
        const auto it = widths.find(text);
        return it != widths.end() ? it->second : FixedTextMetrics::TextWidth(text);
    }
};

// Given captions and widths, with the left edges expected for the second, third and fourth top
// label. The first stays at 170 in every case.
struct PlacementCase {
    const char* name;
    std::vector<std::string> captions; // lines 1 to 5 of the language file
    // Captions left out here fall back to the fixed width, so "Extras" measures 6 times 6, or 36
    // pixels.
    std::map<std::string, int, std::less<>> widths;
    int media, option, extra;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class MenuPlacementTest : public testing::TestWithParam<PlacementCase> { };

TEST_P(MenuPlacementTest, TopLabelsKeepTwentyFivePixelGaps)
{
    fakes::FakeSeams seams;
    TableMetrics metrics;
    // Set before the form is built, because its labels are placed by measuring their captions.
    metrics.widths = GetParam().widths;
    std::string language = "header\r\n";
    for (const std::string& caption : GetParam().captions) {
        language += caption + "\r\n";
    }
    seams.files.files[fakes::kFolder + "English.tlf"] = language;
    app::SharedState state(seams.files, fakes::kFolder);
    // The fixture's fakes with only the text metrics exchanged. The values are matched by
    // position, so their order has to follow the members of Seams.
    const app::Seams withMetrics { seams.files, seams.clock, seams.dialogs, metrics, seams.shell,
        seams.keys, seams.browser, seams.net, seams.children, seams.programFiles, seams.mci,
        seams.autostart, seams.associations, seams.volume, seams.externalBrowser };
    // The captions have to be loaded before the form is made, since it takes its labels' texts
    // from the shared state.
    app::LoadStartupLines(state, withMetrics);
    app::TForm1 form(withMetrics, state, fakes::kFolder, {});
    form.FormCreate();

    EXPECT_EQ(form.Onlinelabel.Left(), 170);
    EXPECT_EQ((std::vector<int> {
                  form.Medialabel.Left(), form.Optionlabel.Left(), form.Extralabel.Left() }),
        (std::vector<int> { GetParam().media, GetParam().option, GetParam().extra }));
    for (const ui::Label* entry : { &form.Zintaronetlabel, &form.Recordlabel }) {
        EXPECT_EQ(entry->Width(), 148) << entry->Name() << ": the whole row reacts";
    }
    // Unlike the two rows above, this label is only as wide as its text.
    EXPECT_EQ(form.HQLabel.Width(), metrics.TextWidth(form.HQLabel.Caption()));

    // However long the translation, every top label shows and none reaches the caption buttons.
    form.ApplySize(640, 480);
    // 640 is the narrowest width the window takes: the resize test below releases the grip at 100
    // and gets 640.
    for (const ui::Label* label :
        { &form.Onlinelabel, &form.Medialabel, &form.Optionlabel, &form.Extralabel }) {
        EXPECT_GT(label->Width(), 0) << label->Name();
        EXPECT_LT(label->Left() + label->Width(), form.Bicomin.Left()) << label->Name();
    }
}

// The first row fits: 170 + 68 + 25 is 263, then 263 + 50 + 25 is 338 and 338 + 40 + 25 is 403.
// The other two would run too far, so the widest labels are narrowed to a common width while the
// gaps stay. In the second, 90 and 110 both become 80 and the 77 is kept: 170 + 80 + 25 is 275,
// then 380, then 380 + 77 + 25 is 482. In the third, all three are cut to 79, giving 274, 378 and
// 482. Both rows end at 482 + 36, which is 518.
INSTANTIATE_TEST_SUITE_P(Captions, MenuPlacementTest,
    testing::Values(
        PlacementCase { "FirstCaption68Wide", { "Online68", "-", "Media", "Options", "Extra" },
            { { "Online68", 68 }, { "Media", 50 }, { "Options", 40 } }, 263, 338, 403 },
        PlacementCase { "LongerCaptions",
            { "Zintaro im Netz", "-", "Multimedia-Dateien", "Einstellungen", "Extras" },
            { { "Zintaro im Netz", 90 }, { "Multimedia-Dateien", 110 }, { "Einstellungen", 77 } },
            275, 380, 482 },
        PlacementCase { "CaptionPastTheButtons",
            { "Zintaro im Netz", "-", "Multimedia-Dateien", "Sehr lange Einstellungen", "Extras" },
            { { "Zintaro im Netz", 90 }, { "Multimedia-Dateien", 110 },
                { "Sehr lange Einstellungen", 200 } },
            274, 378, 482 }),
    [](const auto& p) { return std::string(p.param.name); });

// Shows the main window with its companion windows attached and records the requests it passes
// outward.
class FrameMenuTest : public fakes::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The companions are passed by position; the last value is the function the window calls
        // when it wants the program closed.
        Create({}, { &externalPlayer, &recording, &options, &downloads, [this](app::CloseBy by) {
                        closes.push_back(by);
                    } });
        form->Show();
        movesSeen = form->MoveRequested.Connect([this](MouseButton b) { moves.push_back(b); });
        seams.dialogs.messages.clear(); // the start-up's own, about the missing package
    }

    // The names come in the fixed order online, media, extra, whatever the order of the clicks, so
    // the result can be compared with a plain list.
    std::vector<std::string> OpenPanels() const
    {
        std::vector<std::string> open;
        for (const ui::Panel* p : { &form->Onlinepanel, &form->Mediapanel, &form->Extrapanel }) {
            if (p->Visible()) {
                open.push_back(p->Name());
            }
        }
        return open;
    }

    ui::Form externalPlayer { "TForm2", "Zintaro", 400, 330, seams.metrics };
    ui::Form recording { "TForm4", "Aufnahme", 330, 250, seams.metrics };
    ui::Form options { "TForm5", "Optionen", 360, 220, seams.metrics };
    // language, queue and downloads are initialised in this order because each later one is built
    // from those before it.
    app::LanguageLines language;
    downloads::Queue queue { { seams.files, seams.dialogs, language }, fakes::kFolder };
    downloads::TForm6 downloads {
        { seams.metrics, seams.dialogs, seams.shell, seams.keys, language }, queue
    };
    std::vector<MouseButton> moves;
    std::vector<app::CloseBy> closes; // handed to the program object
    // Declared after moves, so it is destroyed before the vector its handler writes to.
    ui::Connection movesSeen;
};

struct PanelCase {
    const char* name;
    std::vector<std::string> steps; // a control's name: a click on it; "~Name": a move over it
    std::vector<std::string> open;
};

void PrintTo(const PanelCase& c, std::ostream* os)
{
    *os << c.name;
}

// FrameMenuTest is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PanelRulesTest : public FrameMenuTest, public testing::WithParamInterface<PanelCase> { };

// Searches depth first, the root itself included, and returns the first control of that name or
// nullptr. Including the root is what lets a step name "TForm1".
ui::Control* Find(ui::Control& root, const std::string& name)
{
    if (root.Name() == name) {
        return &root;
    }
    for (ui::Control* child : root.Children()) {
        if (ui::Control* found = Find(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

TEST_P(PanelRulesTest, AtMostOnePanelIsOpen)
{
    for (const std::string& step : GetParam().steps) {
        const bool move = step.starts_with('~');
        ui::Control* c = Find(*form, move ? step.substr(1) : step);
        ASSERT_NE(c, nullptr) << step;
        // Both handlers have the same type, so the conditional yields a reference to the control's
        // own handler and not a copy.
        auto& handler = move ? c->OnMouseMove : c->OnClick;
        // A control that lacks the handler fails here under its step's name, before the empty
        // handler would be called.
        ASSERT_TRUE(handler) << step;
        handler();
    }
    EXPECT_EQ(OpenPanels(), GetParam().open);
}

// Moving over the station list closes the online panel but leaves the media panel open, hence the
// two rows for it. Optionlabel opens none of the three panels and only closes the one that is
// open. A click on an entry inside a panel closes that panel.
INSTANTIATE_TEST_SUITE_P(Sequences, PanelRulesTest,
    testing::Values(PanelCase { "MediaOpens", { "Medialabel" }, { "Mediapanel" } },
        PanelCase { "MediaTwiceCloses", { "Medialabel", "Medialabel" }, {} },
        PanelCase { "AnotherLabelTakesOver", { "Medialabel", "Extralabel" }, { "Extrapanel" } },
        PanelCase { "OnlineThenMedia", { "Onlinelabel", "Medialabel" }, { "Mediapanel" } },
        PanelCase { "OptionsClosesAll", { "Extralabel", "Optionlabel" }, {} },
        PanelCase { "ListClosesOnlineOnly", { "Onlinelabel", "~Streamlist" }, {} },
        PanelCase { "ListLeavesMediaOpen", { "Medialabel", "~Streamlist" }, { "Mediapanel" } },
        PanelCase { "MovingElsewhereKeepsItOpen", { "Onlinelabel", "~Header", "~TForm1", "~Title" },
            { "Onlinepanel" } },
        PanelCase { "EntryClickCloses", { "Medialabel", "Downloadlabel" }, {} },
        PanelCase { "LinkClickCloses", { "Onlinelabel", "Communitylabel" }, {} },
        PanelCase { "UpdateEntryCloses", { "Onlinelabel", "AutoUpdatelabel" }, {} },
        PanelCase { "HighQualityCloses", { "Extralabel", "HQLabel" }, {} }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FrameMenuTest, PanelOpensUnderItsLabelWithItsHighlightHidden)
{
    // Made visible beforehand, so that opening the panel has to hide it; a highlight that was
    // hidden anyway would prove nothing.
    form->Mediapanelback.SetVisible(true);
    form->Medialabel.OnClick();
    EXPECT_EQ(form->Mediapanel.Left(), form->Medialabel.Left() - 2);
    EXPECT_FALSE(form->Mediapanelback.Visible());
    form->Extralabel.OnClick();
    EXPECT_EQ(form->Extrapanel.Left(), form->Extralabel.Left() - 2);
}

TEST_F(FrameMenuTest, RowHighlightFollowsTheMouse)
{
    form->Medialabel.OnClick();
    // Rows lie 14 pixels apart: 1, 15, 29 and 43. They are visited out of order, so each move has
    // to place the highlight anew.
    const std::vector<std::pair<ui::Label*, int>> rows { { &form->Downloadlabel, 15 },
        { &form->Packagelabel, 1 }, { &form->Recordlabel, 29 }, { &form->Songslabel, 43 } };
    for (const auto& [entry, top] : rows) {
        entry->OnMouseMove();
        EXPECT_TRUE(form->Mediapanelback.Visible()) << entry->Name();
        EXPECT_EQ(form->Mediapanelback.Top(), top) << entry->Name();
    }
    // Each panel has a highlight of its own, so the other two panels are opened in turn and
    // checked on one row each.
    form->Onlinelabel.OnClick();
    form->AutoUpdatelabel.OnMouseMove();
    EXPECT_EQ(form->Onlinepanelback.Top(), 29);
    form->Extralabel.OnClick();
    form->HQLabel.OnMouseMove();
    EXPECT_EQ(form->Extrapanelback.Top(), 15);
}

TEST_F(FrameMenuTest, TopHighlightFollowsTheLabelsAndHidesOverTheHeader)
{
    form->Onlinelabel.OnMouseMove();
    EXPECT_TRUE(form->Labelback.Visible());
    form->Extralabel.OnMouseMove();
    EXPECT_EQ(form->Labelback.Left(), form->Extralabel.Left() - 2);
    // Starting 2 pixels left of the label and 3 wider, the highlight reaches 1 pixel past its
    // right edge.
    EXPECT_EQ(form->Labelback.Width(), form->Extralabel.Width() + 3);
    EXPECT_EQ(form->Labelback.Top(), 14);
    for (ui::Control* away :
        std::initializer_list<ui::Control*> { form.get(), &form->Header, &form->Title }) {
        // Lights the highlight again for every control; otherwise the second and third would find
        // it already hidden.
        form->Medialabel.OnMouseMove();
        away->OnMouseMove();
        EXPECT_FALSE(form->Labelback.Visible()) << away->Name();
    }
}

TEST_F(FrameMenuTest, HighQualityModeTogglesTheSuffixAndTheColour)
{
    form->HQLabel.OnClick();
    EXPECT_EQ(form->HQLabel.FontColor(), ui::kRed);
    EXPECT_EQ(form->QualitySuffix, catalogue::kHighQualitySuffix);
    // Spelled out besides the constant, so that a change of the constant itself shows up here.
    EXPECT_EQ(form->QualitySuffix, "&ap=%2526fmt%3D18");
    // Shown by hand so that the second click also has to hide the row highlight.
    form->Extrapanelback.SetVisible(true);
    form->HQLabel.OnClick();
    EXPECT_EQ(form->HQLabel.FontColor(), ui::kWhite);
    EXPECT_EQ(form->QualitySuffix, "");
    EXPECT_FALSE(form->Extrapanelback.Visible());
}

// The relay's side is not started here: only its switch and its report of a failed save.
class UnstartedRelay final : public platform::LoopbackRelay {
public:
    platform::Result Start(platform::RelayRoutes&) override
    {
        return platform::Result::Failure("not here");
    }
    std::string BaseAddress() const override { return {}; }
    void Stop() override { }
};
// Every attempt to create a file fails with a message and no writer, so the relay cannot save
// anything in this test.
class NoWriter final : public platform::FileWriter {
public:
    Created CreateNew(const std::string&) override { return { nullptr, "not here", false }; }
};

// Like the high-quality mode, its colour is the mode; the setting keeps it for the next start,
// and a full disk ends it with the system's text.
TEST_F(FrameMenuTest, SaveSongsTogglesByColourIsRememberedAndEndsOnAFailedSave)
{
    UnstartedRelay io;
    NoWriter writer;
    fakes::FakeUiThread uiThread;
    // Lives outside start, so both windows made below are attached to the same relay.
    catalogue::StationRelay relay(io, uiThread, seams.files, writer, fakes::kFolder + "MyFiles/");
    // Stands for a fresh start of the program: new shared state and a new window, over the same
    // fake files, which carry the setting across.
    const auto start = [&] {
        NewState();
        app::MainWindowPeers peers;
        peers.stations = &relay;
        MakeForm({}, std::move(peers));
    };
    start();
    EXPECT_EQ(form->Songslabel.Caption(), "Save songs");
    EXPECT_EQ(form->Songslabel.FontColor(), ui::kWhite);
    form->Medialabel.OnClick();
    form->Songslabel.OnClick();
    EXPECT_EQ(form->Songslabel.FontColor(), ui::kRed);
    EXPECT_TRUE(relay.Saving());
    EXPECT_FALSE(form->Mediapanel.Visible());
    EXPECT_EQ(form->Settings.Line(app::SettingsLines::kSaveSongs), "SAVESONGS=1");

    // Switched off by hand, so that Saving can only be true again if the second window reads the
    // setting and applies it.
    relay.SetSaving(false);
    start();
    EXPECT_EQ(form->Songslabel.FontColor(), ui::kRed) << "not remembered";
    EXPECT_TRUE(relay.Saving());

    seams.dialogs.messages.clear();
    // The window has to have installed its handler, as the test calls it directly below.
    ASSERT_TRUE(relay.OnSavingFailed);
    relay.SetSaving(false); // the relay switches itself off before it tells
    relay.OnSavingFailed("No space left on device");
    EXPECT_EQ(form->Songslabel.FontColor(), ui::kWhite);
    ASSERT_EQ(seams.dialogs.messages.size(), 1u);
    EXPECT_EQ(seams.dialogs.messages[0], "The songs could not be saved: No space left on device");
    EXPECT_EQ(form->Settings.Line(app::SettingsLines::kSaveSongs), "SAVESONGS=0");
    // The relay outlives the window, so the window has to take its handler back; a later failure
    // would otherwise call into a destroyed form.
    form.reset();
    EXPECT_FALSE(relay.OnSavingFailed) << "the window's handler outlived it";
}

TEST_F(FrameMenuTest, EntriesReachTheirWindowsAndLinks)
{
    form->Zintaronetlabel.OnClick();
    form->Communitylabel.OnClick();
    EXPECT_EQ(seams.shell.opened,
        (std::vector<std::string> { app::web::kSiteLink, app::web::kCommunityLink }));
    EXPECT_TRUE(seams.dialogs.messages.empty());

    int activations = 0;
    // The connection is kept in a variable so that it lasts through the click being counted.
    const ui::Connection activated = downloads.ActivateRequested.Connect([&] { ++activations; });
    downloads.Show();
    // Already open but minimised: the menu entry has to restore the window and ask for activation,
    // not merely show it.
    downloads.SetWindowState(WindowState::Minimized);
    form->Downloadlabel.OnClick();
    EXPECT_TRUE(downloads.Visible());
    EXPECT_EQ(downloads.State(), WindowState::Normal) << "shown normal, not left minimised";
    EXPECT_EQ(activations, 1);

    form->Recordlabel.OnClick();
    EXPECT_TRUE(recording.Visible());
    form->Optionlabel.OnClick();
    EXPECT_TRUE(options.Visible());
    EXPECT_FALSE(externalPlayer.Visible());
}

TEST_F(FrameMenuTest, ALinkThatCannotOpenIsTold)
{
    // Makes the fake shell report a failure; it still records the link it was asked to open, which
    // the expected message repeats.
    seams.shell.error = "xdg-open: No such file or directory";
    form->Zintaronetlabel.OnClick();
    ASSERT_EQ(seams.dialogs.messages.size(), 1u);
    ASSERT_EQ(seams.shell.opened.size(), 1u);
    EXPECT_EQ(seams.dialogs.messages[0],
        "The link could not be opened: " + seams.shell.opened[0]
            + ": xdg-open: No such file or directory");
}

TEST_F(FrameMenuTest, AnyButtonOnTheFourDragAreasMovesTheWindow)
{
    for (ui::Image* area : { &form->Header, &form->Title, &form->Topleft, &form->Topright }) {
        ASSERT_TRUE(area->OnMouseDown) << area->Name();
        area->OnMouseDown({ MouseButton::Right, 5, 5 });
        area->OnMouseDown({ MouseButton::Left, 5, 5 });
    }
    // Four areas with two presses each give eight requests, the right button's first and the left
    // button's last.
    EXPECT_EQ(moves.size(), 8u);
    EXPECT_EQ(moves.front(), MouseButton::Right);
    EXPECT_EQ(moves.back(), MouseButton::Left);
}

TEST_F(FrameMenuTest, DoubleClickAndTheMaximiseButtonToggle)
{
    for (ui::Image* area :
        { &form->Header, &form->Title, &form->Topleft, &form->Topright, &form->Bicomax }) {
        // The maximise button toggles on a single click, the four frame areas on a double click.
        auto& toggle = area == &form->Bicomax ? area->OnClick : area->OnDblClick;
        ASSERT_TRUE(toggle) << area->Name();
        toggle();
        EXPECT_EQ(form->State(), WindowState::Maximized) << area->Name();
        toggle();
        EXPECT_EQ(form->State(), WindowState::Normal) << area->Name();
    }
    // From the minimised state the toggle leads to normal, not to maximised.
    form->ApplyWindowState(WindowState::Minimized);
    form->Header.OnDblClick();
    EXPECT_EQ(form->State(), WindowState::Normal);
}

TEST_F(FrameMenuTest, MinimiseTakesTheOpenWindowsAndRestoringBringsThemBack)
{
    downloads.Show();
    options.Show();
    // Maximised before the main window is minimised, yet expected back as normal: the earlier
    // state is not restored.
    options.SetWindowState(WindowState::Maximized);
    form->Bicomin.OnClick();
    EXPECT_EQ(form->State(), WindowState::Minimized);
    EXPECT_EQ(downloads.State(), WindowState::Minimized);
    EXPECT_EQ(options.State(), WindowState::Minimized);
    EXPECT_EQ(recording.State(), WindowState::Normal) << "a hidden window stays as it is";

    form->ApplyWindowState(WindowState::Normal); // the user restores it from the task bar
    EXPECT_EQ(downloads.State(), WindowState::Normal);
    EXPECT_EQ(options.State(), WindowState::Normal);
}

TEST_F(FrameMenuTest, GripResizesToTheReleasePointAndStopsAutoAdvance)
{
    form->ApplySize(800, 600);
    form->StreamTimer.SetEnabled(true);
    ASSERT_TRUE(form->Resize.OnMouseUp);
    // Pressed at the grip's middle and released where pressed: the window shrinks by the rest.
    form->Resize.OnMouseUp({ MouseButton::Left, 789, 589 });
    EXPECT_FALSE(form->StreamTimer.Enabled());
    // At width 800 the grip starts at 800 - 21, which is 779, so a pointer at 789 is 10 pixels
    // into it. The pointer's position becomes the new size as it is, without adding the part of
    // the grip beyond it.
    EXPECT_EQ(form->Width(), 789);
    EXPECT_EQ(form->Height(), 589);
    EXPECT_EQ(form->Resize.Left(), 789 - 21) << "laid out again";
    // The list takes a third of the width, here 263.
    EXPECT_EQ(form->Streamlist.Width(), 789 / 3);

    // The width is held at its minimum of 640 while the height follows the pointer, so each side
    // is limited by itself.
    form->Resize.OnMouseUp({ MouseButton::Left, 100, 1000 });
    EXPECT_EQ(form->Width(), 640);
    EXPECT_EQ(form->Height(), 1000);
}

// The close itself is the program object's (ProgramCloseTest); the window system's close goes
// there too.
TEST_F(FrameMenuTest, CloseButtonAsksTheProgramToClose)
{
    form->Bicoclose.OnClick();
    EXPECT_EQ(closes, std::vector<app::CloseBy> { app::CloseBy::FrameButton });
    form->UserClose();
    // The reason travels with the request, so the program object can tell the frame's button from
    // the window system.
    EXPECT_EQ(closes,
        (std::vector<app::CloseBy> { app::CloseBy::FrameButton, app::CloseBy::WindowManager }));
    EXPECT_TRUE(form->Visible()) << "nothing closes without the program object";
}

} // namespace

// The downloads window's own rules: the scheduling pass, starting, stopping and removing by
// hand, the marks, the column arithmetic, its texts; and the player's download buttons and the
// frame's close button, which reach the queue from the main window.
#include "base/LanguageLines.h"
#include "downloads/Process.h"
#include "fakes/FakeUiThread.h"
#include "fakes/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using downloads::TForm6;

// A status text is also the entry's state: the cases below give rows nothing but these texts, and
// the scheduling pass decides from them which rows wait, which are at work and which have been
// given up. The leading space belongs to the text.
const std::string kQ = " In Queue...";
const std::string kC = " Connecting...";
const std::string kP = " Download: 40%";
const std::string kV = " Converting...";
const std::string kU = " Unreachable";
const std::string kF = " Failed: timed out";

// Members are built in the order written: the queue needs the seams and the language, and the form
// needs the queue it shows. Reordering them would hand out references to objects that don't exist
// yet. The form refers to the same queue object, so a test can act on either one and read the
// result from the other.
struct WindowFixture : testing::Test {
    fakes::FakeSeams seams;
    app::LanguageLines language;
    downloads::Queue queue { { seams.files, seams.dialogs, language }, fakes::kFolder };
    TForm6 form { { seams.metrics, seams.dialogs, seams.shell, seams.keys, language }, queue };
    Strings started;

    WindowFixture()
    {
        // Only the name is recorded and the run is dropped, so no process starts and nothing
        // reports back. A started entry therefore stays at " Connecting..." until the test changes
        // it.
        queue.StartResolver = [this](const std::string& name, const std::string&,
                                  downloads::Queue::Run) { started.push_back(name); };
    }
    // Rows named r0, r1, ... in the given states, with the limit chosen.
    void Rows(const Strings& statuses, int limit)
    {
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            queue.AddEntry("r" + std::to_string(i), "#Uhttp://v.example/" + std::to_string(i));
            queue.SetStatus(static_cast<int>(i), statuses[i]);
        }
        queue.ParallelLimit = limit;
    }
    // Reads the column in the window, not the queue, so the comparisons also cover the way from
    // queue to view.
    Strings Statuses() const { return form.Statuslist.Items(); }
};

// One pass over the queue: the statuses before it, the limit, the rows it should hand to the
// resolver in that order, and the statuses after it.
struct PassCase {
    const char* what;
    Strings before;
    int limit;
    Strings startedRows;
    Strings after;
};

// GoogleTest finds this by argument-dependent lookup and prints the short label instead of the raw
// bytes of the struct when a case fails.
void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << c.what;
}

class SchedulingTest : public WindowFixture, public testing::WithParamInterface<PassCase> { };

// The number of new starts is the limit minus the rows already at work. With a limit of 3 and one
// row downloading and one converting, a single place is free: r2 moves to " Connecting..." and r3
// stays queued.
TEST_P(SchedulingTest, StartsQueuedEntriesFromTheTopUpToTheLimit)
{
    const PassCase& c = GetParam();
    Rows(c.before, c.limit);
    queue.StartParallelDownloads();
    EXPECT_EQ(started, c.startedRows);
    EXPECT_EQ(Statuses(), c.after);
}

// The limit only holds back new starts. With three rows at work and a limit of 1 nothing is
// stopped, and the queued row simply waits. Unreachable and failed rows are passed over, so at
// limit 1 the first queued row below them, r2, still starts.
INSTANTIATE_TEST_SUITE_P(Passes, SchedulingTest,
    testing::Values(
        PassCase { "limit2_running_queued_queued", { kC, kQ, kQ }, 2, { "r1" }, { kC, kC, kQ } },
        PassCase { "limit1_two_queued", { kQ, kQ }, 1, { "r0" }, { kC, kQ } },
        PassCase { "limit0_starts_nothing", { kQ, kQ }, 0, {}, { kQ, kQ } },
        PassCase { "lower_limit_stops_nothing", { kP, kV, kC, kQ }, 1, {}, { kP, kV, kC, kQ } },
        PassCase {
            "every_working_state_counts", { kP, kV, kQ, kQ }, 3, { "r2" }, { kP, kV, kC, kQ } },
        PassCase { "given_up_entries_neither_count_nor_start", { kU, kF, kQ, kQ }, 1, { "r2" },
            { kU, kF, kC, kQ } },
        PassCase { "limit5_takes_all", { kQ, kQ, kQ }, 5, { "r0", "r1", "r2" }, { kC, kC, kC } }));

// Choosing a limit takes effect at once: N0 starts nothing, then N2 raises the limit to 2 and the
// same click starts r0 and r1 and leaves r2 waiting.
TEST_F(WindowFixture, TheLimitMenuChecksOneItemAndRunsThePass)
{
    const std::vector<ui::MenuItem*> items { &form.N0, &form.N1, &form.N2, &form.N3, &form.N4,
        &form.N5 };
    // Collects every checked item instead of looking for one, so a mark left behind on the
    // previous choice shows up as a second name.
    auto checked = [&] {
        Strings names;
        for (ui::MenuItem* item : items) {
            if (item->Checked()) {
                names.push_back(item->Name());
            }
        }
        return names;
    };
    EXPECT_EQ(checked(), Strings { "N1" }) << "1 at every start";
    EXPECT_EQ(queue.ParallelLimit, 1);
    Rows({ kQ, kQ, kQ }, 1);
    form.N0.Click();
    EXPECT_EQ(checked(), Strings { "N0" });
    EXPECT_TRUE(started.empty());
    form.N2.Click();
    EXPECT_EQ(checked(), Strings { "N2" });
    EXPECT_EQ(started, (Strings { "r0", "r1" }));
    EXPECT_EQ(form.ParallelDownloads.Items().size(), 6U);
}

// The limit governs the automatic pass only. A start by hand ignores it, and the same command on a
// row that is at work puts it back to queued, where limit 0 keeps the pass from picking it up
// again.
TEST_F(WindowFixture, WithLimitZeroADoubleClickStillStartsAndStopsByHand)
{
    Rows({ kQ, kQ }, 0);
    form.Namelist.SetItemIndex(1);
    form.NamelistDblClick();
    EXPECT_EQ(Statuses(), (Strings { kQ, kC }));
    EXPECT_EQ(started, Strings { "r1" });
    form.StartStopClick(); // the menu entry does the same
    EXPECT_EQ(Statuses(), (Strings { kQ, kQ }));
    form.NamelistDblClick();
    EXPECT_EQ(Statuses(), (Strings { kQ, kC })) << "started afresh";
    // The resolver is asked a second time for the same row, so a stopped entry begins again from
    // its address and doesn't resume the earlier run.
    EXPECT_EQ(started, (Strings { "r1", "r1" }));
}

// An entry whose conversion failed says so in the user's language, holds no place and starts
// again only by hand.
TEST_F(WindowFixture, AFailedConversionInTheUsersLanguageIsIdle)
{
    // The vector needs 228 elements for index 224, the line that holds the failure prefix, to
    // exist. FailedStatus joins that prefix and the reason without adding a space, so the line
    // must end in one.
    Strings lines(228, "");
    lines[224] = " Fehlgeschlagen: ";
    seams.files.files["/prog/Deutsch.tlf"] = fakes::FileText(lines);
    language.Load(seams.files, "/prog/", "Deutsch");
    const std::string failed = queue.FailedStatus("conversion ended with code 1");
    EXPECT_EQ(failed, " Fehlgeschlagen: conversion ended with code 1");
    // The failed row is recognised by its translated text, not by the English word. If it were
    // taken for a working row, it would use up the single place and r1 could not start.
    Rows({ failed, kQ }, 1);
    queue.StartParallelDownloads();
    EXPECT_EQ(started, Strings { "r1" });
    EXPECT_EQ(Statuses(), (Strings { failed, kC }));
    // By this time r1 fills the limit of 1, yet the failed row starts all the same, because
    // starting by hand doesn't look for a free place.
    queue.StartOrStop(0);
    EXPECT_EQ(started, (Strings { "r1", "r0" }));
}

TEST_F(WindowFixture, WithoutASelectedRowTheHandCommandsDoNothing)
{
    Rows({ kQ, kP }, 0);
    // Delete is reported as held so that the key handler gets past its key check and has to stop
    // at the missing selection instead.
    seams.keys.deleteDown = true;
    form.NamelistDblClick();
    form.StartStopClick();
    form.RemoveClick();
    form.NamelistKeyDown();
    form.CheckMP3Click();
    form.CheckAVIClick();
    form.CheckMP4Click();
    EXPECT_EQ(Statuses(), (Strings { kQ, kP }));
    // These are also the marks a new entry begins with: MP3 on, AVI off.
    EXPECT_EQ(form.CheckMP3.Items(), (Strings { "MP3", "MP3" }));
    EXPECT_EQ(form.CheckAVI.Items(), (Strings { " - ", " - " }));
    EXPECT_TRUE(started.empty());
}

// The key handler takes no key as argument; it asks the keys seam whether Delete is down. The
// first call therefore changes nothing, although a row is selected.
TEST_F(WindowFixture, DeleteHeldRemovesTheSelectedEntryOnceAndRunsNoPass)
{
    Rows({ kP, kQ, kQ }, 1);
    form.Namelist.SetItemIndex(0);
    form.NamelistKeyDown();
    EXPECT_EQ(form.Namelist.Count(), 3) << "another key, Delete not held";
    seams.keys.deleteDown = true;
    form.NamelistKeyDown();
    // Removing a row clears the selection, which is what protects the neighbour: the repeated call
    // finds index -1 and leaves r1 alone.
    form.NamelistKeyDown(); // the key's auto-repeat
    EXPECT_EQ(form.Namelist.Items(), (Strings { "r1", "r2" }));
    EXPECT_EQ(form.Namelist.ItemIndex(), -1);
    EXPECT_TRUE(started.empty()) << "the freed place waits for the next pass";
    // The removal is saved straight away. Each entry takes two lines, its name with a "0" in front
    // and then its address line, and both lines of r0 are gone.
    EXPECT_EQ(seams.files.files.at("/prog/GetFileList.tdl"),
        fakes::FileText({ "0r1", "#Uhttp://v.example/1", "0r2", "#Uhttp://v.example/2" }));

    // The menu command follows the same rule as the key: with nothing at work and a limit of 1, r1
    // still isn't started by the removal.
    form.Namelist.SetItemIndex(1);
    form.RemoveClick();
    EXPECT_EQ(form.Namelist.Items(), Strings { "r1" });
    EXPECT_TRUE(started.empty());
}

// Each mark column has its own selection, and a click acts on the row selected in that column. A
// mark is stored as the row's text, either the format's name or " - ", so toggling means swapping
// the two.
TEST_F(WindowFixture, MarksToggleOnTheirOwnRowAndTheMenusSetAllRows)
{
    Rows({ kQ, kQ }, 0);
    form.CheckMP3.SetItemIndex(1);
    form.CheckMP3Click();
    EXPECT_EQ(form.CheckMP3.Items(), (Strings { "MP3", " - " }));
    form.CheckMP3Click();
    EXPECT_EQ(form.CheckMP3.Items(), (Strings { "MP3", "MP3" }));
    form.CheckAVI.SetItemIndex(0);
    form.CheckAVIClick();
    EXPECT_EQ(form.CheckAVI.Items(), (Strings { "AVI", " - " }));
    form.SAMP4.Click();
    EXPECT_EQ(form.CheckMP4.Items(), (Strings { "MP4", "MP4" }));
    form.UAMP3.Click();
    EXPECT_EQ(form.CheckMP3.Items(), (Strings { " - ", " - " }));
    // Clearing the whole column first makes sure that the following command sets both rows,
    // including the one that was already marked.
    form.UAAVI.Click();
    form.SAAVI.Click();
    EXPECT_EQ(form.CheckAVI.Items(), (Strings { "AVI", "AVI" }));
    EXPECT_EQ(form.CheckMP3.Popup(), &form.MP3Menu);
    EXPECT_EQ(form.Statuslist.Popup(), &form.Namemenu) << "Start / Stop also over the status";
}

// Worked through for a client width of 640: W is 624 and u is 89 in whole numbers. The name column
// takes 4u = 356 and the status column u = 89, so the marks begin at 5u = 445. The remaining 2u =
// 178 is split in three, 59 each, giving 445, 504 and 563. The remainders of the divisions stay
// unused at the right.
TEST_F(WindowFixture, TheColumnsShareTheWidthInSevenths)
{
    struct Case {
        int clientWidth;
        int boxWidth; // never below the minimum
        int name, status;
        std::vector<int> markLefts;
        int markWidth;
        // Headings centred over their columns; captions are 6 pixels a character here.
        int nameLabel, statusLabel, convertLabel;
    };
    // W = client width - 16 (the scroll bar), u = W / 7; the minimum is 640 x 480.
    const Case cases[] = { { 640, 640, 356, 89, { 445, 504, 563 }, 59, 166, 382, 497 },
        { 816, 816, 456, 114, { 570, 646, 722 }, 76, 216, 495, 648 },
        { 500, 640, 356, 89, { 445, 504, 563 }, 59, 166, 382, 497 } };
    for (const Case& c : cases) {
        form.ApplySize(c.clientWidth, 600);
        EXPECT_EQ(form.Scrollbox.Width(), c.boxWidth);
        EXPECT_EQ(form.Scrollbox.Height(), 600 - 16);
        EXPECT_EQ(form.Namelist.Width(), c.name);
        EXPECT_EQ(form.Statuslist.Left(), c.name);
        EXPECT_EQ(form.Statuslist.Width(), c.status);
        EXPECT_EQ(
            (std::vector<int> { form.CheckMP3.Left(), form.CheckAVI.Left(), form.CheckMP4.Left() }),
            c.markLefts);
        for (const ui::ListBox* mark : { &form.CheckMP3, &form.CheckAVI, &form.CheckMP4 }) {
            EXPECT_EQ(mark->Width(), c.markWidth);
        }
        EXPECT_EQ(form.Namelabel.Left(), c.nameLabel);
        EXPECT_EQ(form.Statuslabel.Left(), c.statusLabel);
        EXPECT_EQ(form.Convertlabel.Left(), c.convertLabel);
    }
}

// A failure to open the folder is reported as one message made of the text, the path and the
// shell's reason. The check for exactly one message also proves that the first, successful opening
// said nothing.
TEST_F(WindowFixture, ClosingOnlyHidesAndMyFilesOpensTheFolder)
{
    form.Show();
    form.UserClose();
    EXPECT_FALSE(form.Visible());
    form.MyFiles.Click();
    EXPECT_EQ(seams.shell.opened, Strings { "/prog/MyFiles/" });
    seams.shell.error = "No application";
    form.MyFilesClick();
    ASSERT_EQ(seams.dialogs.messages.size(), 1U);
    EXPECT_EQ(seams.dialogs.messages[0],
        "The folder \"My Files\" could not be opened: /prog/MyFiles/: No application");
}

TEST_F(WindowFixture, ItsMessagesComeFromTheLanguageFileAndAnOlderFileGivesTheEnglishOnes)
{
    // The filler "-" differs from both the German and the English texts, so reading a wrong line
    // shows up in the message.
    Strings lines(228, "-");
    lines[215] = "Liste nicht lesbar: ";
    lines[216] = "Liste nicht gespeichert: ";
    lines[217] = "Ordner nicht offen: ";
    struct Case {
        const char* what;
        std::size_t fileLines;
        Strings messages;
    };
    // Lines are counted from 0, so a file of 213 lines ends at index 212 and has none of 215 to
    // 217. The built-in English texts must then step in, one for each message.
    const Case cases[] = {
        { "a file with the lines", 228,
            { "Liste nicht lesbar: /prog/GetFileList.tdl: Permission denied",
                "Liste nicht gespeichert: /prog/GetFileList.tdl: Read-only file system",
                "Ordner nicht offen: /prog/MyFiles/: No application" } },
        { "a file from before them", 213,
            { "The download list could not be read: /prog/GetFileList.tdl: Permission denied",
                "The download list could not be saved: /prog/GetFileList.tdl: Read-only file "
                "system",
                "The folder \"My Files\" could not be opened: /prog/MyFiles/: No application" } },
    };
    const std::string list = "/prog/GetFileList.tdl";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases cut their file from the same lines, so the length is the only difference
        // between them.
        seams.files.files["/prog/Deutsch.tlf"]
            = fakes::FileText(Strings(lines.begin(), lines.begin() + c.fileLines));
        app::LanguageLines texts;
        texts.Load(seams.files, "/prog/", "Deutsch");
        seams.dialogs.messages.clear();
        // The list has to exist and be unreadable at the same time: the expected message reports a
        // refused read of a file that is there.
        seams.files.files[list] = "0A\r\n#Ua\r\n";
        seams.files.unreadable = { list };
        // A temporary queue is enough for the failed load, since the message comes from the queue
        // itself and needs no window.
        downloads::Queue { { seams.files, seams.dialogs, texts }, fakes::kFolder }
            .LoadDownloadlist();
        seams.files.unreadable.clear();
        seams.files.writeErrors[list] = "Read-only file system";
        seams.shell.error = "No application";
        // The save is tried on a new queue that has read its list. Only writing fails from here
        // on, so its load adds no message and the three arrive in the order load, save, folder.
        downloads::Queue readableQueue { { seams.files, seams.dialogs, texts }, fakes::kFolder };
        TForm6 readable { { seams.metrics, seams.dialogs, seams.shell, seams.keys, texts },
            readableQueue };
        readableQueue.LoadDownloadlist();
        readableQueue.SaveDownloadList();
        readable.MyFilesClick();
        EXPECT_EQ(seams.dialogs.messages, c.messages);
    }
}

// The form was built before the language was loaded, so the texts can only arrive through
// FormCreate. One line serves several items: 207 labels the three commands that mark all rows, and
// 208 the three that clear them.
TEST_F(WindowFixture, TheTextsComeFromTheLanguageFile)
{
    Strings lines(212, "");
    lines[201] = "Herunterladen";
    lines[202] = "Parallele Downloads";
    lines[203] = "Meine Dateien";
    lines[204] = "Titel";
    lines[205] = "Zustand";
    lines[206] = "Konvertieren in...";
    lines[207] = "Alle";
    lines[208] = "Keine";
    lines[209] = "Starten / Stoppen";
    lines[210] = "Entfernen";
    seams.files.files["/prog/Deutsch.tlf"] = fakes::FileText(lines);
    language.Load(seams.files, "/prog/", "Deutsch");
    form.FormCreate();
    EXPECT_EQ(form.Caption(), "Herunterladen");
    EXPECT_EQ(form.ParallelDownloads.Caption(), "Parallele Downloads");
    EXPECT_EQ(form.MyFiles.Caption(), "Meine Dateien");
    EXPECT_EQ((Strings { form.Namelabel.Caption(), form.Statuslabel.Caption(),
                  form.Convertlabel.Caption() }),
        (Strings { "Titel", "Zustand", "Konvertieren in..." }));
    for (const ui::MenuItem* all : { &form.SAMP3, &form.SAAVI, &form.SAMP4 }) {
        EXPECT_EQ(all->Caption(), "Alle");
    }
    for (const ui::MenuItem* none : { &form.UAMP3, &form.UAAVI, &form.UAMP4 }) {
        EXPECT_EQ(none->Caption(), "Keine");
    }
    EXPECT_EQ(form.StartStop.Caption(), "Starten / Stoppen");
    EXPECT_EQ(form.Remove.Caption(), "Entfernen");
    EXPECT_FALSE(form.Visible()) << "made hidden";
}

// The player's buttons and the frame's close button, on a main window with its downloads
// window.
class RequestTest : public fakes::MainWindowFixture {
protected:
    void Start(const Strings& playlist) { StartWith(kList, fakes::FileText(playlist, "\n")); }
    // The order matters: NewState makes the state whose language the queue and the window refer
    // to, the window needs the queue, and MakeForm takes a pointer to the window. The resolver is
    // replaced before a test presses a button, so no process is started.
    void StartWith(const std::string& list, const std::string& text)
    {
        seams.files.files[list] = text;
        NewState();
        queue = std::make_unique<downloads::Queue>(
            downloads::QueueServices { seams.files, seams.dialogs, state->Language },
            fakes::kFolder);
        downloads = std::make_unique<TForm6>(
            downloads::DownloadsWindowServices {
                seams.metrics, seams.dialogs, seams.shell, seams.keys, state->Language },
            *queue);
        MakeForm({ list }, { nullptr, &recording, &options, downloads.get(), {} });
        queue->StartResolver = [this](const std::string& name, const std::string&,
                                   downloads::Queue::Run) { started.push_back(name); };
        downloads->FormCreate();
        // Drops whatever was said while starting up, so a test sees only the messages of the
        // buttons it presses.
        seams.dialogs.messages.clear();
    }
    // A missing file gives "(none)", which keeps it apart from an empty one and lets a
    // before-and-after comparison work when nothing was ever saved.
    std::string ListFile() const
    {
        return seams.files.files.count(kListFile) ? seams.files.files.at(kListFile) : "(none)";
    }

    static inline const std::string kList = "/lists/three.tpl";
    static inline const std::string kListFile = "/prog/GetFileList.tdl";
    ui::Form recording { "TForm4", "Aufnahme", 100, 100, seams.metrics };
    ui::Form options { "TForm5", "Optionen", 100, 100, seams.metrics };
    // Members are destroyed in reverse order, so the window goes before the queue it refers to.
    std::unique_ptr<downloads::Queue> queue;
    std::unique_ptr<TForm6> downloads;
    Strings started;
};

// Three lines make an entry: the name after "0", the address after "#U" and the kind of stream
// after "#T". Kind 3 is the one the video button accepts.
const Strings kVideoFirst = { "0Video", "#Uhttp://v/1", "#T3", "0Song", "#Uhttp://s/1", "#T1",
    "0Real", "#Uhttp://r/1", "#T2" };

// The window's limit is 1 at the start and nothing else is at work, so the new entry starts with
// the same click. The second click finds the name already queued: it adds no row and starts
// nothing, but still shows the window and writes the list.
TEST_F(RequestTest, DownloadVideoQueuesThePlayingVideoOnceAndSavesEachTime)
{
    Start(kVideoFirst); // plays its first entry, a video
    form->RipSong.OnClick();
    EXPECT_EQ(downloads->Namelist.Items(), Strings { "Video" });
    EXPECT_EQ(queue->DownloadLines, (Strings { "0Video", "#Uhttp://v/1" }));
    EXPECT_EQ(started, Strings { "Video" });
    EXPECT_TRUE(downloads->Visible());
    const std::size_t writes = seams.files.writes.size();
    downloads->Hide();
    form->RipSong.OnClick();
    EXPECT_EQ(downloads->Namelist.Items(), Strings { "Video" }) << "queued once";
    EXPECT_TRUE(downloads->Visible()) << "shown again";
    EXPECT_EQ(seams.files.writes.size(), writes + 1) << "and saved again";
    EXPECT_TRUE(seams.dialogs.messages.empty());
}

// The button looks at the entry that is playing, here the song with kind 1. The video further down
// the playlist isn't searched for.
TEST_F(RequestTest, DownloadVideoOfAnotherKindOfStreamSaysSoAndLeavesTheQueue)
{
    Start({ "0Song", "#Uhttp://s/1", "#T1", "0Video", "#Uhttp://v/1", "#T3" });
    const std::string before = ListFile();
    form->RipSong.OnClick();
    EXPECT_EQ(seams.dialogs.messages, Strings { "There is no video stream to download." });
    EXPECT_EQ(downloads->Namelist.Count(), 0);
    EXPECT_EQ(ListFile(), before);
}

TEST_F(RequestTest, DownloadPlaylistQueuesEveryNewNameOnceAndStartsUpToTheLimit)
{
    // The second "Video" is dropped although its address differs, and "Queued" keeps its old
    // address, because only names are compared. "Last" has no address line after it. The kind
    // doesn't matter here: the song is queued as well.
    Start({ "0Video", "#Uhttp://v/1", "#T3", "0Song", "#Uhttp://s/1", "#T1", "0Video",
        "#Uhttp://v/other", "#T3", "0Queued", "#Uhttp://q/new", "#T3", "0Last" });
    queue->AddEntry("Queued", "#Uhttp://q/old");
    form->RipList.OnClick();
    EXPECT_EQ(downloads->Namelist.Items(), (Strings { "Queued", "Video", "Song" }))
        << "a repeated name, a queued name and a name on the last line are skipped";
    EXPECT_EQ(queue->DownloadLines,
        (Strings {
            "0Queued", "#Uhttp://q/old", "0Video", "#Uhttp://v/1", "0Song", "#Uhttp://s/1" }))
        << "address lines as the playlist holds them";
    // The pass runs from the top of the queue, so the single place goes to the entry that was
    // waiting there before the click, not to one of the new ones.
    EXPECT_EQ(downloads->Statuslist.Items(), (Strings { kC, kQ, kQ }));
    EXPECT_EQ(started, Strings { "Queued" });
    EXPECT_TRUE(downloads->Visible());
    EXPECT_EQ(ListFile(), fakes::FileText(queue->DownloadLines));
}

// A long playlist is queued in one go: each column tells the view once that rows came, not
// once per entry (which made the window rebuild its lists thousands of times).
TEST_F(RequestTest, DownloadPlaylistOfThousandsNotifiesEachColumnOnce)
{
    constexpr int kEntries = 3000;
    Strings playlist;
    for (int i = 0; i < kEntries; ++i) {
        playlist.push_back("0Video " + std::to_string(i));
        playlist.push_back("#Uhttp://v/" + std::to_string(i));
        playlist.push_back("#T3");
    }
    Start(playlist);
    ui::ListBox* const columns[] = { &downloads->Namelist, &downloads->Statuslist,
        &downloads->CheckMP3, &downloads->CheckAVI, &downloads->CheckMP4 };
    std::vector<int> notes(std::size(columns));
    std::vector<int> rowsCome(std::size(columns));
    std::vector<ui::Connection> connections;
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        connections.push_back(columns[i]->Changed.Connect([&notes, i] { ++notes[i]; }));
        connections.push_back(
            columns[i]->RowsRemoved.Connect([&notes, i](int, int) { ++notes[i]; }));
        connections.push_back(
            columns[i]->RowsInserted.Connect([&notes, &rowsCome, i](int first, int count) {
                ++notes[i];
                // A block of rows must begin where the previous one ended. For one notification
                // that means first = 0 and count = 3000.
                EXPECT_EQ(first, rowsCome[i]);
                rowsCome[i] += count;
            }));
    }
    form->RipList.OnClick();
    ASSERT_EQ(downloads->Namelist.Count(), kEntries);
    EXPECT_EQ(downloads->Namelist.Item(kEntries - 1), "Video 2999");
    EXPECT_EQ(downloads->Statuslist.Item(0), kC);
    // Only row 0 fits within the limit of 1, so the last row shows that the pass left the rest
    // queued.
    EXPECT_EQ(downloads->Statuslist.Item(kEntries - 1), kQ);
    EXPECT_EQ(downloads->CheckMP3.Item(kEntries - 1), "MP3");
    EXPECT_EQ(downloads->CheckMP4.Item(kEntries - 1), " - ");
    EXPECT_EQ(downloads->Namelist.Height(), 42000); // 3000 rows of 14 pixels
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        EXPECT_LE(notes[i], 2) << columns[i]->Name() << ": the rows, then the height";
        EXPECT_EQ(rowsCome[i], kEntries) << columns[i]->Name();
    }
}

TEST_F(RequestTest, DownloadPlaylistQueuesTheEntriesOfAnotherProgramsPlaylist)
{
    // The second entry has no title line and is listed as "2", which the queue stores as "02". Its
    // key "file2" in lower case is read like "File1".
    StartWith("/lists/videos.pls",
        "[playlist]\nFile1=http://v.example/1\nTitle1=First\nfile2=http://v.example/2\n");
    form->RipList.OnClick();
    EXPECT_EQ(downloads->Namelist.Items(), (Strings { "First", "2" }));
    EXPECT_EQ(queue->DownloadLines,
        (Strings { "0First", "#Uhttp://v.example/1", "02", "#Uhttp://v.example/2" }));
}

TEST_F(RequestTest, WithLimitZeroRequestsQueueButStartNothing)
{
    Start(kVideoFirst);
    downloads->N0.Click();
    form->RipList.OnClick();
    form->RipSong.OnClick();
    // The playlist brings three entries. The video button then adds no fourth, since the playing
    // video is already among them.
    EXPECT_EQ(downloads->Namelist.Count(), 3);
    EXPECT_TRUE(started.empty());
}

TEST_F(RequestTest, DownloadPlaylistNeedsAPlaylist)
{
    Start(kVideoFirst);
    // The caption alone is changed while the entries stay loaded, so it is the caption that tells
    // the button whether a playlist is open.
    form->SLcaption.SetCaption("Streamlist: x.tsl");
    form->RipList.OnClick();
    EXPECT_EQ(seams.dialogs.messages, Strings { "There is no playlist to download." });
    EXPECT_EQ(downloads->Namelist.Count(), 0);
}

// The close itself is the program object's: the whole program here.
TEST_F(RequestTest, TheCloseButtonSavesTheQueueThenEmptiesItsRowsOnly)
{
    seams.files.files[kList] = fakes::FileText(kVideoFirst, "\n");
    fakes::FakeUiThread uiThread;
    // The program object builds its own queue and windows, so the resolver has to be replaced on
    // that queue and not on the fixture's.
    app::Windows program(seams.Get(), uiThread, fakes::kFolder, { kList });
    downloads::Queue& programQueue = *program.Queue;
    programQueue.StartResolver = [this](const std::string& name, const std::string&,
                                     downloads::Queue::Run) { started.push_back(name); };
    program.Form1->Show();
    program.Form1->RipList.OnClick();
    // Queuing the playlist has already saved the list. With that file erased, the one found after
    // the click can only have been written by closing.
    seams.files.files.erase(kListFile);
    program.Form1->Bicoclose.OnClick();
    EXPECT_EQ(ListFile(), fakes::FileText(programQueue.DownloadLines));
    EXPECT_EQ(programQueue.Count(), 0) << "a worker still running finds its row gone";
    EXPECT_EQ(program.Form6->Namelist.Count(), 0);
    // The three entries keep their two lines each. Only the visible rows are emptied, so the lines
    // still match what was saved.
    EXPECT_EQ(programQueue.DownloadLines.size(), 6U);
    EXPECT_FALSE(program.Form1->Visible());
}

} // namespace

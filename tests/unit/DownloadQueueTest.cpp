/*
 * Checks the download queue: how its list file is read, repaired and saved, how rows change with
 * events, and how the form's five columns follow. Text goes from the list file into Queue, which
 * keeps pairs of lines and a row for each pair, and the form built on that queue shows the rows.
 * Most tests use in-memory files and change the queue through its own methods, then compare lines,
 * columns and file. The state table applies one event to one row per case, and the on-disk tests
 * repeat loading and saving with real files.
 */
#include "base/LanguageLines.h"
#include "downloads/Process.h"
#include "fakes/FakeSeams.h"
#include "fakes/FileBytes.h"
#include "platform/linux/LinuxFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using downloads::QueueAction;
using downloads::QueueEvent;
using Lines = std::vector<std::string>;

// The slash at the end matters, as the paths are made by appending to this text.
constexpr const char* kFolder = "/prog/";
constexpr const char* kListPath = "/prog/GetFileList.tdl";

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The queue takes the fakes and the language above it, and the form takes the queue, so the form
// is gone before the queue it shows.
struct QueueFixture : testing::Test {
    fakes::FakeFiles files;
    fakes::FakeDialogs dialogs;
    fakes::FixedTextMetrics metrics;
    fakes::FakeShell shell;
    fakes::FakeKeyState keys;
    app::LanguageLines language;
    downloads::Queue queue { { files, dialogs, language }, kFolder };
    downloads::TForm6 form { { metrics, dialogs, shell, keys, language }, queue };

    // Puts the text into the fake file system first and then loads it. A path already listed in
    // files.unreadable stays unreadable, which a test below relies on.
    void Load(const std::string& fileText)
    {
        files.files[kListPath] = fileText;
        queue.LoadDownloadlist();
    }
    std::vector<const ui::ListBox*> Columns() const
    {
        return { &form.Namelist, &form.Statuslist, &form.CheckMP3, &form.CheckAVI, &form.CheckMP4 };
    }
    // The model's invariants: two lines per row; and the view's: five columns showing the rows,
    // each column as tall as its rows.
    void ExpectConsistent() const
    {
        // Holds after a load, AddEntry or RemoveEntry. It does not hold after a bare AddRow, which
        // adds a row without its two lines.
        const int rows = queue.Count();
        EXPECT_EQ(queue.DownloadLines.size(), static_cast<std::size_t>(rows) * 2);
        // The smaller count is the limit, so a column list of the wrong length is reported by the
        // count check below instead of being read past its end.
        for (int row = 0; row < std::min(rows, form.Namelist.Count()); ++row) {
            const downloads::QueueRow& entry = queue.Rows()[static_cast<std::size_t>(row)];
            EXPECT_EQ(form.Namelist.Item(row), entry.name);
            EXPECT_EQ(form.Statuslist.Item(row), entry.status);
            EXPECT_EQ(form.CheckMP3.Item(row), entry.Marked(downloads::Mark::MP3) ? "MP3" : " - ");
            EXPECT_EQ(form.CheckAVI.Item(row), entry.Marked(downloads::Mark::AVI) ? "AVI" : " - ");
            EXPECT_EQ(form.CheckMP4.Item(row), entry.Marked(downloads::Mark::MP4) ? "MP4" : " - ");
        }
        for (const ui::ListBox* column : Columns()) {
            EXPECT_EQ(column->Count(), rows) << column->Name();
            // Each row adds 14, so three rows give 42 and an empty queue gives 0.
            EXPECT_EQ(column->Height(), rows * 14) << column->Name();
        }
        for (int row = 0; row < rows; ++row) {
            // A row's name line stands at twice its number, with a 0 before the name: row 2 has
            // its name at index 4 and its address at index 5.
            EXPECT_EQ(queue.DownloadLines[static_cast<std::size_t>(row) * 2],
                "0" + form.Namelist.Item(row));
        }
    }
};

TEST_F(QueueFixture, PathsAreInTheProgramFolder)
{
    EXPECT_EQ(queue.MyFilesPath, "/prog/MyFiles/");
    EXPECT_EQ(queue.DownloadListPath(), kListPath);
}

TEST_F(QueueFixture, NoFileIsAnEmptyQueueAndTheFirstSaveCreatesTheFile)
{
    // Calls the queue directly, since the Load helper would create the file whose absence is
    // tested.
    queue.LoadDownloadlist();
    EXPECT_TRUE(queue.DownloadLines.empty());
    ExpectConsistent();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(files.calls.front(), std::string("clean ") + kListPath)
        << "a save killed mid-way leaves its temporary file; loading clears it first";

    queue.SaveDownloadList();
    EXPECT_EQ(files.files.at(kListPath), "");
}

struct LoadCase {
    const char* what;
    std::string file;
    Lines lines; // DownloadLines after loading
};

// googletest finds this function by the argument's type and prints the case's label instead of its
// raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.what;
}

class LoadTest : public QueueFixture, public testing::WithParamInterface<LoadCase> { };

TEST_P(LoadTest, ReadsWholePairsAndSavesThemBackWithCrLf)
{
    const LoadCase& c = GetParam();
    Load(c.file);
    EXPECT_EQ(queue.DownloadLines, c.lines);
    ExpectConsistent();
    for (int row = 0; row < form.Namelist.Count(); ++row) {
        // The file stores neither status nor marks, so every loaded row starts as queued with MP3
        // alone marked.
        EXPECT_EQ(form.Statuslist.Item(row), " In Queue...");
        EXPECT_EQ(form.CheckMP3.Item(row), "MP3");
        EXPECT_EQ(form.CheckAVI.Item(row), " - ");
        EXPECT_EQ(form.CheckMP4.Item(row), " - ");
    }
    // Saving writes the repaired pairs, whatever line ends or broken lines the input had; a second
    // load would find nothing left to repair.
    queue.SaveDownloadList();
    EXPECT_EQ(files.files.at(kListPath), fakes::FileText(c.lines));
}

// An entry is a name line, 0 and the name, followed by an address line whose first two characters
// are a marker.
const Lines kTwo { "0First song", "#Uhttp://v.example/watch?v=1", "0Zweites Lied",
    "#Uhttp://v.example/watch?v=2" };

// A line that starts with 0 is a name line, and it forms a pair with the next line unless that is
// a name line too. From 0A, 0B, #Ub the first line is dropped and B is kept. In the last case the
// first 0A is dropped, the second takes #Ua, and the third is a duplicate, so #Uagain is lost with
// it. An empty address line still completes a pair.
INSTANTIATE_TEST_SUITE_P(Files, LoadTest,
    testing::Values(LoadCase { "crlf", fakes::FileText(kTwo), kTwo },
        LoadCase { "no_end_after_last_line",
            "0First song\r\n#Uhttp://v.example/watch?v=1\r\n0Zweites Lied\r\n"
            "#Uhttp://v.example/watch?v=2",
            kTwo },
        LoadCase { "lf_and_cr",
            "0First song\n#Uhttp://v.example/watch?v=1\r0Zweites Lied\n"
            "#Uhttp://v.example/watch?v=2\n",
            kTwo },
        LoadCase { "empty_file", "", {} },
        LoadCase { "empty_name", "0\r\n#Uhttp://v.example/watch?v=3\r\n",
            { "0", "#Uhttp://v.example/watch?v=3" } },
        LoadCase { "playlist_marker_kept", "0Live\r\n1Ahttp://v.example/watch?v=4\r\n",
            { "0Live", "1Ahttp://v.example/watch?v=4" } },
        LoadCase { "windows_1252_name",
            "0Gr\xFC\xDF"
            "e\r\n#Uhttp://v.example/watch?v=5\r\n",
            { "0Grüße", "#Uhttp://v.example/watch?v=5" } },
        // Broken pairing: only whole pairs are kept.
        LoadCase { "stray_line_first", fakes::FileText({ "#Uhttp://lost", "0A", "#Ua" }),
            { "0A", "#Ua" } },
        LoadCase { "name_line_without_address_at_end", fakes::FileText({ "0A", "#Ua", "0B" }),
            { "0A", "#Ua" } },
        LoadCase {
            "two_name_lines_in_a_row", fakes::FileText({ "0A", "0B", "#Ub" }), { "0B", "#Ub" } },
        LoadCase { "extra_line_inside", fakes::FileText({ "0A", "#Ua", "junk", "0B", "#Ub" }),
            { "0A", "#Ua", "0B", "#Ub" } },
        LoadCase { "empty_line_as_address", fakes::FileText({ "0A", "", "0B", "#Ub" }),
            { "0A", "", "0B", "#Ub" } },
        // A hand-edited file: a name is the key of one entry, the first pair of it counts.
        LoadCase { "same_name_twice",
            fakes::FileText({ "0A", "#Ufirst", "0B", "#Ub", "0A", "#Usecond", "0C", "#Uc" }),
            { "0A", "#Ufirst", "0B", "#Ub", "0C", "#Uc" } },
        LoadCase { "empty_name_twice", fakes::FileText({ "0", "#Ufirst", "0", "#Usecond" }),
            { "0", "#Ufirst" } },
        LoadCase { "same_name_after_a_broken_pair",
            fakes::FileText({ "0A", "0A", "#Ua", "0A", "#Uagain" }), { "0A", "#Ua" } }));

TEST_F(QueueFixture, AnUnreadableFileGivesAnEmptyQueueSaysSoAndIsNeverOverwritten)
{
    files.files[kListPath] = fakes::FileText(kTwo);
    // Unreadable differs from missing: a missing file may be created by the next save, while this
    // one holds entries the queue could not see.
    files.unreadable.insert(kListPath);
    queue.LoadDownloadlist();
    EXPECT_TRUE(queue.DownloadLines.empty());
    ExpectConsistent();
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_NE(dialogs.messages[0].find("Permission denied"), std::string::npos);

    queue.AddEntry("new", "#Uhttp://v.example/new");
    queue.SaveDownloadList();
    // RemoveEntry saves by itself, so both ways to a write are tried here, the explicit save and
    // the implied one.
    queue.RemoveEntry(0);
    EXPECT_EQ(files.files.at(kListPath), fakes::FileText(kTwo)) << "the entries in it stay";
    EXPECT_TRUE(files.writes.empty());
}

TEST_F(QueueFixture, AnEntrySavedWhileWorkingReadsBackQueuedWithTheDefaultMarks)
{
    Load(fakes::FileText(kTwo));
    queue.SetStatus(0, " Converting...");
    queue.SetStatus(1, downloads::ProgressText(40));
    queue.SetMark(0, downloads::Mark::MP3, false);
    queue.SetMark(1, downloads::Mark::MP4, true);
    queue.SaveDownloadList();

    // A second queue and form on the same fake files play the next start of the program.
    downloads::Queue reread { { files, dialogs, language }, kFolder };
    downloads::TForm6 again { { metrics, dialogs, shell, keys, language }, reread };
    reread.LoadDownloadlist();
    // Round brackets make a vector of two equal strings; braces would be read as a list of
    // elements.
    EXPECT_EQ(again.Statuslist.Items(), Lines(2, " In Queue..."));
    EXPECT_EQ(again.CheckMP3.Items(), Lines(2, "MP3"));
    EXPECT_EQ(again.CheckMP4.Items(), Lines(2, " - "));
}

TEST_F(QueueFixture, AddRowAppendsAQueuedRowAndLeavesTheLinesToTheCaller)
{
    // The caller has to add the two lines itself, so ExpectConsistent would fail at this point and
    // is not called.
    queue.AddRow("x");
    EXPECT_EQ(form.Namelist.Items(), Lines { "x" });
    EXPECT_EQ(form.Statuslist.Items(), Lines { " In Queue..." });
    EXPECT_EQ(form.CheckMP3.Items(), Lines { "MP3" });
    EXPECT_EQ(form.CheckAVI.Items(), Lines { " - " });
    EXPECT_EQ(form.CheckMP4.Items(), Lines { " - " });
    EXPECT_TRUE(queue.DownloadLines.empty());
}

TEST_F(QueueFixture, RemoveEntryTakesTheRowAndItsLinesOutAndSaves)
{
    Load(fakes::FileText({ "0A", "#Ua", "0B", "#Ub", "0C", "#Uc" }));
    // The last row gets a status and a mark of its own, to show that both move up with it when the
    // row above goes.
    queue.SetStatus(2, " Connecting...");
    queue.SetMark(2, downloads::Mark::AVI, true);

    // Row 1 owns the lines at index 2 and 3; both go, and the lines of C move from 4 and 5 into
    // their place.
    queue.RemoveEntry(1);
    EXPECT_EQ(queue.DownloadLines, (Lines { "0A", "#Ua", "0C", "#Uc" }));
    EXPECT_EQ(form.Statuslist.Items(), (Lines { " In Queue...", " Connecting..." }));
    EXPECT_EQ(form.CheckAVI.Items(), (Lines { " - ", "AVI" }));
    EXPECT_EQ(queue.FindRow("C"), 1) << "rows below move up";
    EXPECT_EQ(files.files.at(kListPath), fakes::FileText({ "0A", "#Ua", "0C", "#Uc" }));
    ExpectConsistent();

    const auto writes = files.writes.size();
    // After the removal two rows are left, so 2 is the first number past the end.
    for (const int outside : { -1, 2, 99 }) {
        queue.RemoveEntry(outside);
    }
    EXPECT_EQ(files.writes.size(), writes) << "a row that is not there changes nothing";
    ExpectConsistent();

    // The same number twice empties the queue, because the second entry becomes row 0 after the
    // first call.
    queue.RemoveEntry(0);
    queue.RemoveEntry(0);
    EXPECT_EQ(files.files.at(kListPath), "") << "removing the last entry leaves an empty file";
    ExpectConsistent();
}

TEST_F(QueueFixture, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    Load(fakes::FileText(kTwo));
    files.writeErrors[kListPath] = "No space left on device";
    // The save inside RemoveEntry fails, but the removal is not undone: memory holds one entry and
    // the file still two until a later save succeeds.
    queue.RemoveEntry(0);
    EXPECT_EQ(files.files.at(kListPath), fakes::FileText(kTwo));
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_NE(dialogs.messages[0].find("No space left on device"), std::string::npos);
    EXPECT_EQ(form.Namelist.Count(), 1) << "the queue in memory goes on";
}

TEST_F(QueueFixture, FindRowAndAddressNeverReadPastTheLines)
{
    // Row 1 has an empty name and an address line of just the marker, the shortest lines a pair
    // can have here.
    Load(fakes::FileText({ "0A", "#Uhttp://a?x=1&y", "0", "#U" }));
    EXPECT_EQ(queue.FindRow("A"), 0);
    EXPECT_EQ(queue.FindRow("a"), -1) << "names compare case-sensitively";
    EXPECT_EQ(queue.FindRow(""), 1);
    // Takes off the two marker characters and returns the rest unchanged, including the ? and & of
    // a query.
    EXPECT_EQ(queue.AddressOf(0), "http://a?x=1&y");
    EXPECT_EQ(queue.AddressOf(1), "");
    // Only rows 0 and 1 exist, so 2 is just past the end; it gives an empty address, as a negative
    // number does.
    EXPECT_EQ(queue.AddressOf(2), "");
    EXPECT_EQ(queue.AddressOf(-1), "");

    // AddEntry adds the row as well as its two lines, so the row that had no address a moment ago
    // now has one.
    queue.AddEntry("new", "#Uhttp://n");
    EXPECT_EQ(queue.AddressOf(2), "http://n");
    ExpectConsistent();
}

// The number is not limited to 0 to 100, as -1 shows. The leading space belongs to the status
// text, and rows are compared with it.
TEST(ProgressText, IsThePercentageInPlainDecimal)
{
    EXPECT_EQ(downloads::ProgressText(0), " Download: 0%");
    EXPECT_EQ(downloads::ProgressText(7), " Download: 7%");
    EXPECT_EQ(downloads::ProgressText(100), " Download: 100%");
    EXPECT_EQ(downloads::ProgressText(-1), " Download: -1%");
}

TEST_F(QueueFixture, TheSelectionStaysOnItsRowWhileRowsAboveGo)
{
    Load(fakes::FileText({ "0A", "#Ua", "0B", "#Ub", "0C", "#Uc" }));
    // Row 2 is C. When A goes, C becomes row 1 and the selection follows it; removing row 1 then
    // takes C itself and leaves nothing selected.
    form.Namelist.SetItemIndex(2);
    queue.RemoveEntry(0);
    EXPECT_EQ(form.Namelist.ItemIndex(), 1);
    queue.RemoveEntry(1);
    EXPECT_EQ(form.Namelist.ItemIndex(), -1) << "the selected row itself went";
    form.Namelist.SetItemIndex(5);
    EXPECT_EQ(form.Namelist.ItemIndex(), -1) << "no row 5 to select";
}

// The same steps on the system's files: bytes on disk, and a save the system refuses.
class QueueOnDiskTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zintaro-queue-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Adds the slash that the queue expects at the end of its folder.
    std::string Folder() const { return dir.string() + "/"; }
    std::filesystem::path List() const { return dir / "GetFileList.tdl"; }

    // The folder's name is known only after SetUp, so each test builds its queue and form itself
    // instead of having them as members here.
    std::filesystem::path dir;
    platform::LinuxFiles files;
    fakes::FakeDialogs dialogs;
    fakes::FixedTextMetrics metrics;
    fakes::FakeShell shell;
    fakes::FakeKeyState keys;
    app::LanguageLines language;
};

TEST_F(QueueOnDiskTest, ReadsWhatIsThereAndRewritesWholePairsWithCrLf)
{
    // The stray line and the final 0C without an address are dropped, and the lone CR after 0B
    // counts as a line end, which leaves two pairs. The literal is split after the byte DF because
    // the following e would otherwise be read as another hex digit.
    fakes::WriteBytes(List(),
        "stray\n0Gr\xFC\xDF"
        "e\n#Uhttp://a\n0B\r#Ub\n0C");
    downloads::Queue queue { { files, dialogs, language }, Folder() };
    downloads::TForm6 form { { metrics, dialogs, shell, keys, language }, queue };
    queue.LoadDownloadlist();
    EXPECT_EQ(form.Namelist.Items(), (Lines { "Grüße", "B" }));

    // Loading alone need not rewrite the file; this removal saves it. The name read as
    // Windows-1252 bytes is now written as UTF-8, and the dropped lines are gone from the disk
    // too.
    queue.RemoveEntry(1);
    EXPECT_EQ(fakes::ReadBytes(List()), "0Grüße\r\n#Uhttp://a\r\n");
    queue.RemoveEntry(0);
    EXPECT_EQ(fakes::ReadBytes(List()), "");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(QueueOnDiskTest, ASaveTheSystemRefusesKeepsWhatIsThereAndSaysWhy)
{
    // A folder where the list belongs: no file to read, and no rename over it.
    std::filesystem::create_directory(List());
    // Something inside the folder shows afterwards whether the refused save left its contents
    // alone.
    std::filesystem::create_directory(List() / "kept");
    downloads::Queue queue { { files, dialogs, language }, Folder() };
    downloads::TForm6 form { { metrics, dialogs, shell, keys, language }, queue };
    queue.LoadDownloadlist();
    EXPECT_EQ(form.Namelist.Count(), 0);
    queue.AddEntry("A", "#Ua");
    queue.SaveDownloadList();
    // One message in all: loading treats the folder like a missing list and says nothing, so
    // saving is still tried and is the step that complains.
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_TRUE(dialogs.messages[0].starts_with(
        "The download list could not be saved: " + List().string() + ": "))
        << dialogs.messages[0];
    EXPECT_TRUE(std::filesystem::is_directory(List() / "kept"));
    // Counts the entries of the test's folder; the single one is the folder standing in the list's
    // place.
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
        1)
        << "no temporary file is left beside it";
}

// The entry lifecycle, one case per row of the state table (and the rows' edges): the status
// before, the event, and what the row shows after ("" = removed).
struct StateCase {
    // The state before the event is given as the row's status text, since that text is what the
    // test sets on the row.
    std::string from;
    QueueEvent event;
    // The text sent with the event. It is a whole status for DataReport, RetryWaiting and
    // ConversionFailed, but only the reason for TransferFailed: 404 becomes the status Failed:
    // 404.
    std::string progress;
    QueueAction action;
    std::string to;
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    // The event's numeric value is the index, so the names have to keep the order of QueueEvent,
    // and a new event needs its name here.
    static const char* const events[] = { "ChosenByScheduler", "StartStopByUser", "ResolverRefused",
        "ResolverUnreachable", "DataReport", "EndOfData", "TransferFailed", "RetryWaiting",
        "ConversionsEnded", "ConversionFailed", "RemovedByUser" };
    *os << "'" << c.from << "' " << events[static_cast<int>(c.event)] << " '" << c.progress << "'";
}

class StateTableTest : public QueueFixture, public testing::WithParamInterface<StateCase> { };

TEST_P(StateTableTest, TheEventMovesTheRow)
{
    const StateCase& c = GetParam();
    // The entry under test is the second one, so a change made to the wrong row shows up in row 0.
    Load(fakes::FileText({ "0other", "#Uo", "0me", "#Um" }));
    queue.SetStatus(1, c.from);

    // The event names its entry by name and not by row number. The returned action and the row are
    // checked separately, because an action such as None or StopTransfer must leave the status as
    // it was.
    const downloads::Transition t = queue.ApplyEvent("me", c.event, c.progress);
    EXPECT_EQ(t.action, c.action);
    if (c.to.empty()) {
        EXPECT_EQ(queue.FindRow("me"), -1);
        // A removal by an event is saved at once, without a call from the test.
        EXPECT_EQ(files.files.at(kListPath), fakes::FileText({ "0other", "#Uo" }));
    } else {
        ASSERT_EQ(queue.FindRow("me"), 1);
        EXPECT_EQ(form.Statuslist.Item(1), c.to);
    }
    EXPECT_EQ(form.Statuslist.Item(0), " In Queue...") << "other rows are left alone";
    ExpectConsistent();
}

const std::string kQ = " In Queue...";
const std::string kC = " Connecting...";
const std::string kV = " Converting...";
const std::string kP40 = " Download: 40%";
const std::string kP41 = " Download: 41%";
const std::string kU = " Unreachable";
const std::string kF = " Failed: 404";
const std::string kR = " Retry 2/3 in 15 s";
const std::string kFc = " Failed: conversion ended with code 1";

// The user's stop puts a row back to queued while its worker may still be reporting, so many cases
// send late events to a queued row. They are mostly ignored; a data report instead answers
// StopTransfer, and the end of the data still leads on to converting. A report equal to the status
// already shown gives None. The scheduler moves a queued row alone, while the user can also
// restart an unreachable or failed one.
INSTANTIATE_TEST_SUITE_P(Lifecycle, StateTableTest,
    testing::Values(StateCase { kQ, QueueEvent::ChosenByScheduler, "", QueueAction::SetStatus, kC },
        StateCase { kC, QueueEvent::ChosenByScheduler, "", QueueAction::None, kC },
        StateCase { kP40, QueueEvent::ChosenByScheduler, "", QueueAction::None, kP40 },
        StateCase { kQ, QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kC },
        StateCase { kC, QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kQ },
        StateCase { kP40, QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kQ },
        StateCase { kV, QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kQ },
        StateCase { kC, QueueEvent::ResolverRefused, "", QueueAction::Remove, "" },
        StateCase { kC, QueueEvent::DataReport, kP40, QueueAction::SetStatus, kP40 },
        StateCase { kP40, QueueEvent::DataReport, kP41, QueueAction::SetStatus, kP41 },
        StateCase { kP40, QueueEvent::DataReport, kP40, QueueAction::None, kP40 },
        StateCase { kQ, QueueEvent::DataReport, kP40, QueueAction::StopTransfer, kQ },
        StateCase { kC, QueueEvent::EndOfData, "", QueueAction::SetStatus, kV },
        StateCase { kP40, QueueEvent::EndOfData, "", QueueAction::SetStatus, kV },
        StateCase { kQ, QueueEvent::EndOfData, "", QueueAction::SetStatus, kV },
        StateCase { kV, QueueEvent::ConversionsEnded, "", QueueAction::Remove, "" },
        StateCase { kV, QueueEvent::ConversionFailed, kFc, QueueAction::SetStatus, kFc },
        StateCase { kQ, QueueEvent::ConversionFailed, kFc, QueueAction::None, kQ },
        StateCase { kQ, QueueEvent::RemovedByUser, "", QueueAction::Remove, "" },
        StateCase { kP40, QueueEvent::RemovedByUser, "", QueueAction::Remove, "" },
        StateCase { kV, QueueEvent::RemovedByUser, "", QueueAction::Remove, "" },
        // An entry its worker gave up on frees its place and waits for the user.
        StateCase { kC, QueueEvent::ResolverUnreachable, "", QueueAction::SetStatus, kU },
        StateCase { kQ, QueueEvent::ResolverUnreachable, "", QueueAction::None, kQ },
        StateCase { kP40, QueueEvent::TransferFailed, "404", QueueAction::SetStatus, kF },
        StateCase { kR, QueueEvent::TransferFailed, "404", QueueAction::SetStatus, kF },
        StateCase { kQ, QueueEvent::TransferFailed, "404", QueueAction::None, kQ },
        // A transfer waiting to try again holds its place until it gives up.
        StateCase { kP40, QueueEvent::RetryWaiting, kR, QueueAction::SetStatus, kR },
        StateCase { kQ, QueueEvent::RetryWaiting, kR, QueueAction::None, kQ },
        StateCase { kR, QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kQ },
        StateCase { kR, QueueEvent::DataReport, kP41, QueueAction::SetStatus, kP41 },
        StateCase { kR, QueueEvent::ChosenByScheduler, "", QueueAction::None, kR },
        StateCase { kU, QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kC },
        StateCase { kF, QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kC },
        StateCase {
            " Failed: timed out", QueueEvent::StartStopByUser, "", QueueAction::SetStatus, kC },
        StateCase { kU, QueueEvent::ChosenByScheduler, "", QueueAction::None, kU }));

TEST_F(QueueFixture, AFailedOrRetryingEntryCountsForTheSchedulingPassAsItShould)
{
    Load(fakes::FileText({ "0failed", "#Ua", "0retrying", "#Ub", "0queued", "#Uc" }));
    std::vector<std::string> started;
    // Stands in for the resolver and only notes the name, so no work is started and the list shows
    // which rows the pass chose.
    queue.StartResolver = [&](const std::string& name, const std::string&, downloads::Queue::Run) {
        started.push_back(name);
    };
    queue.SetStatus(0, queue.FailedStatus("disk full"));
    queue.SetStatus(1, queue.RetryStatus(1, 3, 5));
    // With two places and the retrying entry holding one, exactly one is free for the queued
    // entry. If the failed entry held a place as well, nothing would start; if the retrying one
    // held none, this limit would not show it, but its unchanged status does show that it was not
    // started anew.
    queue.ParallelLimit = 2;
    queue.StartParallelDownloads();
    EXPECT_EQ(form.Statuslist.Item(0), " Failed: disk full");
    EXPECT_EQ(form.Statuslist.Item(1), " Retry 1/3 in 5 s");
    EXPECT_EQ(started, std::vector<std::string> { "queued" })
        << "a failed entry frees its place, a retrying one keeps it";
}

TEST_F(QueueFixture, FailedAndRetryTextsComeFromTheLanguage)
{
    // Only the two texts under test are filled in. The other lines stay empty, and the Connecting
    // status at the end still has its built-in text.
    std::vector<std::string> lines(228, "");
    lines[224] = " Fehlgeschlagen: ";
    lines[225] = " Neuer Versuch %1/%2 in %3 s";
    files.files["/prog/Deutsch.tlf"] = fakes::FileText(lines);
    // The queue already exists when the language is loaded and still gives the new texts, so it
    // looks them up at each call.
    language.Load(files, kFolder, "Deutsch");
    EXPECT_EQ(queue.FailedStatus("404"), " Fehlgeschlagen: 404");
    // The three numbers replace %1, %2 and %3 in the order of the arguments: attempt, number of
    // attempts, seconds.
    EXPECT_EQ(queue.RetryStatus(2, 3, 15), " Neuer Versuch 2/3 in 15 s");

    Load(fakes::FileText({ "0failed", "#Ua", "0queued", "#Ub" }));
    std::vector<std::string> started;
    queue.StartResolver = [&](const std::string& name, const std::string&, downloads::Queue::Run) {
        started.push_back(name);
    };
    // A translated failure has to be recognised as one, both by the scheduling pass and by
    // StartOrStop; a fixed English prefix would not match this status.
    queue.SetStatus(0, queue.FailedStatus("404"));
    queue.StartParallelDownloads();
    EXPECT_EQ(started, std::vector<std::string> { "queued" }) << "a failed entry holds no place";
    queue.StartOrStop(0);
    EXPECT_EQ(form.Statuslist.Item(0), " Connecting...") << "and the user starts it again";
}

// A kill cuts transfers off: their part files stay. At the next start those of the queue's
// entries are kept to be continued; every other one goes.
TEST_F(QueueFixture, StrayPartFilesGoAtStartAndTheEntriesKeepTheirs)
{
    // An entry's part file is a dot, the entry's file name and .part. The entry B: c owns the file
    // with B_ c, because the colon is replaced in file names. A dot file without .part stays, and
    // so does a part file in lib, a folder the cleaning does not enter.
    const std::vector<std::string> kept { "/prog/MyFiles/.A.flv.part",
        "/prog/MyFiles/.B_ c.mp4.part", "/prog/MyFiles/A.flv", "/prog/MyFiles/.hidden",
        "/prog/Options.ini", "/prog/lib/.x.part" };
    // The second name belongs to no entry despite its A, as another piece stands between flv and
    // part. In the program folder itself the entries protect nothing, so the part file of A.tdi
    // goes too.
    const std::vector<std::string> removed { "/prog/MyFiles/.Gone.flv.part",
        "/prog/MyFiles/.A.flv.ab12cd.part", "/prog/.Zintaro.ex_.part",
        "/prog/.Zintaro.ex_.part.sig", "/prog/.update.txt.x1y2z3.part",
        "/prog/.A.tdi.qq11ww.part" };
    for (const auto& path : kept) {
        files.files[path] = "x";
    }
    for (const auto& path : removed) {
        files.files[path] = "x";
    }
    // The loading does the cleaning, and the names in the list decide what is kept, so the files
    // have to be in place before this call.
    Load(fakes::FileText({ "0A", "#Ua", "0B: c", "#Ub" }));
    for (const auto& path : kept) {
        EXPECT_TRUE(files.FileExists(path)) << path;
    }
    for (const auto& path : removed) {
        EXPECT_FALSE(files.FileExists(path)) << path;
    }
}

TEST_F(QueueFixture, AnUnreadableListKeepsEveryPartFileInMyFiles)
{
    // Without the list nobody can tell which part files in MyFiles belong to an entry, so all of
    // them stay. Those in the program folder do not depend on the list and go as usual.
    files.files["/prog/MyFiles/.A.flv.part"] = "x";
    files.files["/prog/.Zintaro.ex_.part"] = "x";
    files.unreadable.insert(kListPath);
    Load(fakes::FileText({ "0A", "#Ua" }));
    EXPECT_TRUE(files.FileExists("/prog/MyFiles/.A.flv.part"));
    EXPECT_FALSE(files.FileExists("/prog/.Zintaro.ex_.part"));
}

TEST_F(QueueFixture, AnEntryThatIsGoneStopsItsTransferAndIsOtherwiseLeftAlone)
{
    Load(fakes::FileText(kTwo));
    const auto writes = files.writes.size();
    // A worker may still report for an entry removed meanwhile. The answer tells it to stop the
    // transfer, as it does for a row that was put back to queued.
    EXPECT_EQ(queue.ApplyEvent("gone", QueueEvent::DataReport, " Download: 1%").action,
        QueueAction::StopTransfer);
    for (const QueueEvent e : { QueueEvent::ResolverRefused, QueueEvent::EndOfData,
             QueueEvent::ConversionsEnded, QueueEvent::StartStopByUser }) {
        EXPECT_EQ(queue.ApplyEvent("gone", e).action, QueueAction::None);
    }
    // Neither the lines nor the number of writes changed: an event for an unknown name adds no
    // entry and causes no save.
    EXPECT_EQ(queue.DownloadLines, kTwo);
    EXPECT_EQ(files.writes.size(), writes);
}

} // namespace

// The download queue on its own, with no window: what each change tells its view, which run of
// an entry is still the entry's, the marks; and a window made over a queue that already has rows.
#include "base/LanguageLines.h"
#include "downloads/Process.h"
#include "downloads/Queue.h"
#include "fakes/FakeSeams.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using downloads::Mark;
using downloads::Queue;
using downloads::QueueEvent;
using Strings = std::vector<std::string>;

constexpr const char* kFolder = "/prog/";
// The leading space belongs to each status. The tests compare whole strings, so a text without it
// would not match.
const std::string kQ = " In Queue...";
const std::string kC = " Connecting...";
const std::string kP = " Download: 40%";
const std::string kV = " Converting...";

// Writes down every report, as a view would receive it.
class ReportLog final : public downloads::QueueView {
public:
    void RowsAdded(int first, int count) override
    {
        // "added 1+3" reads as three rows from row 1 on, so a batch gives one line however many
        // rows it brings.
        log.push_back("added " + std::to_string(first) + "+" + std::to_string(count));
    }
    void RowRemoved(int row) override { log.push_back("removed " + std::to_string(row)); }
    void RowsCleared() override { log.push_back("cleared"); }
    void StatusChanged(int row) override { log.push_back("status " + std::to_string(row)); }
    void MarkChanged(int row, Mark mark) override
    {
        // MarkText is asked with true even when a mark was cleared, so the log shows which column
        // changed in which row, not the mark's new state.
        log.push_back(
            "mark " + std::to_string(row) + " " + std::string(downloads::MarkText(mark, true)));
    }
    Strings log;
};

struct QueueOnly : testing::Test {
    // Members are built in the order they are declared, so the seams and the language must stand
    // above the queue, whose constructor is given them.
    fakes::FakeSeams seams;
    app::LanguageLines language;
    Queue queue { { seams.files, seams.dialogs, language }, kFolder };
    Strings started;

    QueueOnly()
    {
        // The resolver only notes the name, so in these tests a start goes no further than the
        // queue itself.
        queue.StartResolver = [this](const std::string& name, const std::string&, Queue::Run) {
            started.push_back(name);
        };
    }
    // Entries a, b, c, ... in the given states.
    void Rows(const Strings& statuses)
    {
        // The index doubles as the row number, which holds only if the queue is empty at the call.
        // Three statuses make a, b and c in rows 0 to 2.
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            const std::string name(1, static_cast<char>('a' + i));
            queue.AddEntry(name, "#Uhttp://v.example/" + name);
            // A new row is queued, so the wanted state is set over it. A row given a running
            // status this way has had no start and therefore has no run.
            queue.SetStatus(static_cast<int>(i), statuses[i]);
        }
    }
    Strings Statuses() const
    {
        Strings statuses;
        for (const downloads::QueueRow& row : queue.Rows()) {
            statuses.push_back(row.status);
        }
        return statuses;
    }
    // One text per row: which of MP3, AVI, MP4 it is marked for, "-" for none.
    Strings Marks() const
    {
        Strings marks;
        for (const downloads::QueueRow& row : queue.Rows()) {
            std::string text;
            // The texts are joined in the order of kMarks, so a row marked for MP3 and AVI reads
            // "MP3AVI" whichever was set first.
            for (const Mark mark : downloads::kMarks) {
                if (row.Marked(mark)) {
                    text += downloads::MarkText(mark, true);
                }
            }
            marks.push_back(text.empty() ? "-" : text);
        }
        return marks;
    }
};

// A view is told of exactly the rows that changed, once per change: a status that stays, a row
// that is not there and an empty batch tell it nothing.
struct ReportCase {
    const char* what;
    Strings before; // the rows' statuses, made before the view listens
    // Becomes ParallelLimit before act runs. Rows already under way count against it.
    int limit;
    std::function<void(Queue&)> act;
    Strings reports;
    Strings after; // the statuses afterwards
};

// GoogleTest finds this function by the argument's type and prints a failing case by its name
// instead of the bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.what;
}

class ReportTest : public QueueOnly, public testing::WithParamInterface<ReportCase> { };

TEST_P(ReportTest, TheViewHearsOfEachChangedRowOnce)
{
    const ReportCase& c = GetParam();
    Rows(c.before);
    queue.ParallelLimit = c.limit;
    // The view is attached after the rows and the limit are in place, so the log holds only what
    // act caused. Attached earlier, it would also hold the lines for making the rows.
    ReportLog view;
    queue.SetView(&view);
    c.act(queue);
    EXPECT_EQ(view.log, c.reports);
    EXPECT_EQ(Statuses(), c.after);
}

// The values follow the fields: name, statuses before, limit, action, reports, statuses after.
// With a limit of 3 and one row downloading, two places are left: rows 1 and 2 start and row 3
// waits. With a limit of 1 that same row fills the only place, so the pass reports nothing.
INSTANTIATE_TEST_SUITE_P(Changes, ReportTest,
    testing::Values(ReportCase { "a_playlist_is_one_batch", { kQ }, 1,
                        [](Queue& q) {
                            // Row 0 exists already, so the batch takes rows 1 to 3 and is told as
                            // a single "added 1+3".
                            q.AddEntries({ { "x", "#Ux" }, { "y", "#Uy" }, { "z", "#Uz" } });
                        },
                        { "added 1+3" }, { kQ, kQ, kQ, kQ } },
        ReportCase { "an_empty_playlist_tells_nothing", { kQ }, 1,
            [](Queue& q) { q.AddEntries({}); }, {}, { kQ } },
        ReportCase {
            "one_entry", {}, 1, [](Queue& q) { q.AddEntry("x", "#Ux"); }, { "added 0+1" }, { kQ } },
        ReportCase { "the_pass_starts_up_to_the_limit", { kP, kQ, kQ, kQ }, 3,
            [](Queue& q) { q.StartParallelDownloads(); }, { "status 1", "status 2" },
            { kP, kC, kC, kQ } },
        ReportCase { "a_full_pass_changes_nothing", { kP, kQ }, 1,
            [](Queue& q) { q.StartParallelDownloads(); }, {}, { kP, kQ } },
        ReportCase { "a_stop_by_hand", { kP, kV }, 1, [](Queue& q) { q.StartOrStop(1); },
            { "status 1" }, { kP, kQ } },
        ReportCase { "the_same_progress_again", { kP }, 1,
            [](Queue& q) { q.ApplyEvent("a", QueueEvent::DataReport, kP); }, {}, { kP } },
        ReportCase { "new_progress", { kP }, 1,
            [](Queue& q) {
                // 41 gives " Download: 41%", which differs from the row's 40%, so there is one
                // report. The case above sends the 40% again and gets none.
                q.ApplyEvent("a", QueueEvent::DataReport, downloads::ProgressText(41));
            },
            { "status 0" }, { " Download: 41%" } },
        ReportCase { "a_report_for_a_name_not_there", { kP }, 1,
            [](Queue& q) { q.ApplyEvent("gone", QueueEvent::EndOfData); }, {}, { kP } },
        ReportCase { "the_end_of_the_conversions_removes", { kQ, kV, kQ }, 0,
            [](Queue& q) { q.ApplyEvent("b", QueueEvent::ConversionsEnded); }, { "removed 1" },
            { kQ, kQ } },
        ReportCase { "a_row_out_of_range", { kQ }, 1,
            [](Queue& q) {
                // The only row is 0, so 1 is the first index past the end and -1 lies before the
                // start. Each of the calls must return without a report or a change.
                q.RemoveEntry(1);
                q.RemoveEntry(-1);
                q.SetStatus(1, kC);
                q.SetMark(-1, Mark::MP3, false);
                q.ToggleMark(1, Mark::AVI);
                q.StartOrStop(1);
                q.StartEntry(-1);
            },
            {}, { kQ } },
        ReportCase { "a_mark", { kQ, kQ }, 1, [](Queue& q) { q.ToggleMark(1, Mark::AVI); },
            { "mark 1 AVI" }, { kQ, kQ } },
        ReportCase { "a_whole_mark_column", { kQ, kQ }, 1,
            [](Queue& q) { q.MarkAll(Mark::MP4, true); }, { "mark 0 MP4", "mark 1 MP4" },
            { kQ, kQ } },
        ReportCase { "the_close_empties_the_rows", { kP, kQ }, 1, [](Queue& q) { q.ClearRows(); },
            { "cleared" }, {} }));

TEST_F(QueueOnly, ClearingTheRowsKeepsTheLinesAndEveryWorkerFindsItsRowGone)
{
    Rows({ kQ, kQ });
    // This is the first start in the queue, so it is run 1 of a.
    queue.StartEntry(0);
    queue.ClearRows();
    // Each entry keeps two lines, its name with a "0" in front and then its address line. Clearing
    // the rows for a closing window must not lose them.
    EXPECT_EQ(queue.DownloadLines,
        (Strings { "0a", "#Uhttp://v.example/a", "0b", "#Uhttp://v.example/b" }));
    EXPECT_EQ(queue.RowOfRun("a", 1), -1);
    // A worker learns from the answer to its own report that its row has gone. StopTransfer is
    // what makes it give up.
    EXPECT_EQ(queue.ApplyRunEvent("a", 1, QueueEvent::DataReport, kP).action,
        downloads::QueueAction::StopTransfer);
}

// Each start of an entry is a run of its own, and only the latest run of an entry in the table
// finds its row.
struct RunCase {
    const char* what;
    std::function<void(Queue&)> steps; // after a (row 0) and b (row 1) were started as runs 1, 2
    std::vector<int> rows; // RowOfRun of a for runs 1, 2, 3, then of b for run 2
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.what;
}

class RunTest : public QueueOnly, public testing::WithParamInterface<RunCase> { };

TEST_P(RunTest, OnlyTheLatestRunOfAnEntryFindsItsRow)
{
    const RunCase& c = GetParam();
    Rows({ kQ, kQ });
    // Runs are numbered across the whole queue, not per entry: a gets 1 and b gets 2.
    queue.StartEntry(0);
    queue.StartEntry(1);
    c.steps(queue);
    // Run 2 is asked for under both names. It belongs to b, so a must not be found by it: name and
    // run have to match together.
    EXPECT_EQ((std::vector<int> { queue.RowOfRun("a", 1), queue.RowOfRun("a", 2),
                  queue.RowOfRun("a", 3), queue.RowOfRun("b", 2) }),
        c.rows);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTest,
    testing::Values(RunCase { "as_started", [](Queue&) {}, { 0, -1, -1, 1 } },
        RunCase { "stopped_the_run_goes_on_until_its_worker_looks",
            [](Queue& q) { q.StartOrStop(0); }, { 0, -1, -1, 1 } },
        RunCase { "stopped_and_started_again",
            [](Queue& q) {
                // The first call puts a back in the queue, the second starts it as run 3. From
                // then on run 1 finds nothing, so a late report from the old worker cannot touch
                // the new run's row.
                q.StartOrStop(0);
                q.StartOrStop(0);
            },
            { -1, -1, 0, 1 } },
        RunCase { "removed", [](Queue& q) { q.RemoveEntry(0); }, { -1, -1, -1, 0 } },
        RunCase { "removed_and_queued_again_but_not_started",
            [](Queue& q) {
                // With a gone, b moves up to row 0. The new a goes to row 1 without a run, so run
                // 1 must not find it although the name is the same.
                q.RemoveEntry(0);
                q.AddEntry("a", "#Ua");
            },
            { -1, -1, -1, 0 } },
        RunCase { "removed_queued_again_and_started",
            [](Queue& q) {
                q.RemoveEntry(0);
                q.AddEntry("a", "#Ua");
                // b is still under way, so a limit of 2 leaves one place. The new a takes it as
                // run 3 in row 1: numbers go on counting after a removal.
                q.ParallelLimit = 2;
                q.StartParallelDownloads();
            },
            { -1, -1, 1, 0 } }));

TEST_F(QueueOnly, TheResolverHearsTheRunAndTheEntrysAddressLine)
{
    std::vector<std::string> heard;
    queue.StartResolver
        = [&heard](const std::string& name, const std::string& line, Queue::Run run) {
              heard.push_back(name + "|" + line + "|" + std::to_string(run));
          };
    Rows({ kQ, kQ });
    queue.ParallelLimit = 2;
    queue.StartParallelDownloads();
    // The stop makes no call to the resolver. The start after it does, with run 3 and the same
    // address line, so three calls are heard in all.
    queue.StartOrStop(1);
    queue.StartOrStop(1);
    EXPECT_EQ(heard,
        (Strings {
            "a|#Uhttp://v.example/a|1", "b|#Uhttp://v.example/b|2", "b|#Uhttp://v.example/b|3" }));
}

TEST_F(QueueOnly, NewRowsAreMarkedForMP3AndTheMarksTurnOverOneByOneOrAllAtOnce)
{
    Rows({ kQ, kQ, kQ });
    EXPECT_EQ(Marks(), (Strings { "MP3", "MP3", "MP3" }));
    // From MP3 everywhere, row 0 loses its only mark and reads "-", while rows 1 and 2 gain a
    // second one.
    queue.ToggleMark(0, Mark::MP3);
    queue.ToggleMark(1, Mark::AVI);
    queue.SetMark(2, Mark::MP4, true);
    EXPECT_EQ(Marks(), (Strings { "-", "MP3AVI", "MP3MP4" }));
    // MarkAll sets a column to the given value and does not flip it: row 0, already without MP3,
    // stays so, and row 1 keeps its AVI.
    queue.MarkAll(Mark::MP3, false);
    queue.MarkAll(Mark::AVI, true);
    EXPECT_EQ(Marks(), (Strings { "AVI", "AVI", "AVIMP4" }));
    EXPECT_EQ(Statuses(), (Strings { kQ, kQ, kQ })) << "marks leave the statuses alone";

    const struct {
        Mark mark;
        bool marked;
        std::string text;
    } texts[] = { { Mark::MP3, true, "MP3" }, { Mark::AVI, true, "AVI" },
        { Mark::MP4, true, "MP4" }, { Mark::MP3, false, " - " }, { Mark::AVI, false, " - " },
        { Mark::MP4, false, " - " } };
    for (const auto& t : texts) {
        EXPECT_EQ(downloads::MarkText(t.mark, t.marked), t.text);
    }
}

// The queue is the program's and outlives its window: a window made later shows the rows there
// are, and once it is gone the queue and its workers go on without it.
TEST_F(QueueOnly, AWindowShowsTheRowsThereAreAndTheQueueOutlivesIt)
{
    Rows({ kP, kQ });
    queue.SetMark(1, Mark::AVI, true);
    {
        // The window makes itself the queue's view while it is built and steps back when the block
        // ends, which the check for a null view after the block relies on.
        downloads::TForm6 window {
            { seams.metrics, seams.dialogs, seams.shell, seams.keys, language }, queue
        };
        EXPECT_NE(queue.View(), nullptr);
        EXPECT_EQ(window.Namelist.Items(), (Strings { "a", "b" }));
        EXPECT_EQ(window.Statuslist.Items(), (Strings { kP, kQ }));
        EXPECT_EQ(window.CheckAVI.Items(), (Strings { " - ", "AVI" }));
        EXPECT_EQ(window.Namelist.Height(), 2 * window.Namelist.ItemHeight());
        // The limit has not been raised, and the row in progress uses it up, so b stays queued.
        queue.StartParallelDownloads();
        EXPECT_EQ(window.Statuslist.Items(), (Strings { kP, kQ })) << "the place is taken";
    }
    EXPECT_EQ(queue.View(), nullptr);
    // The second place lets b start with no view attached. Removing a then leaves b alone, and the
    // resolver has heard only b, because a got its status by hand.
    queue.ParallelLimit = 2;
    queue.StartParallelDownloads();
    queue.RemoveEntry(0);
    EXPECT_EQ(Statuses(), Strings { kC });
    EXPECT_EQ(started, Strings { "b" });
}

} // namespace

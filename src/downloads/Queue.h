#pragma once

#include "base/TextLines.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace app {
class LanguageLines;
}

namespace platform {
class Dialogs;
class Files;
} // namespace platform

namespace downloads {

// The status texts of a queue row, compared as whole strings.
inline constexpr std::string_view kInQueue = " In Queue...";
inline constexpr std::string_view kConnecting = " Connecting...";
inline constexpr std::string_view kConverting = " Converting...";
// An entry whose resolver gave no usable answer, and one whose transfer failed (the language's
// " Failed: " and the reason): neither holds a place among the running downloads nor starts
// by itself; the user starts it again.
inline constexpr std::string_view kUnreachable = " Unreachable";
inline constexpr std::string_view kFailedPrefix = " Failed: ";
inline constexpr int kFailedLine = 224;
// " Retry %1/%2 in %3 s": the retry, of how many, and the seconds until it.
inline constexpr int kRetryLine = 225;
// The conversion marks as the window shows them: the format's name when marked, else kUnmarked.
inline constexpr std::string_view kMarkMP3 = "MP3";
inline constexpr std::string_view kMarkAVI = "AVI";
inline constexpr std::string_view kMarkMP4 = "MP4";
inline constexpr std::string_view kUnmarked = " - ";

inline constexpr std::string_view kDownloadListName = "GetFileList.tdl";

// " Download: " + percent + "%", the percentage in plain decimal (a minus sign when negative).
std::string ProgressText(int percent);

// What happens to a queue entry. Each is looked up and applied in one step on the UI thread.
enum class QueueEvent {
    ChosenByScheduler, // the scheduling pass starts the entry
    StartStopByUser, // double click on the name, or "Start / Stop Download"
    ResolverRefused, // the resolver's answer is not "200"
    ResolverUnreachable, // no usable answer from the resolver
    DataReport, // the transfer reports data; carries the progress text
    EndOfData, // the transfer's end-of-data report
    TransferFailed, // the transfer ended without its data; carries the failed status text
    RetryWaiting, // the transfer waits to try again; carries the retry status text
    ConversionsEnded, // the marked conversions have run (or none was marked)
    ConversionFailed, // a conversion left no output; carries the row's failed status
    RemovedByUser, // "Remove Entry" or Delete
};

enum class QueueAction {
    None, // the row stays as it is
    SetStatus, // the row's status becomes Transition::status
    Remove, // the entry leaves the table and the file
    StopTransfer, // the transfer gives up; the row stays as it is
};

struct Transition {
    QueueAction action = QueueAction::None;
    std::string status;
};

// The entry lifecycle: what an event does to a row in the given status; text is the status a
// data report or a failure brings. failedPrefix is the language's " Failed: ". An entry that
// is gone (not found) is told apart by the caller: a transfer stops, everything else leaves it
// alone.
Transition NextState(std::string_view status, QueueEvent event, std::string_view text = {},
    std::string_view failedPrefix = kFailedPrefix);

// A status in which the entry is not being worked on: queued, or given up on by its worker.
// A failed status in English counts as well, whatever the language is now.
bool IsIdle(std::string_view status, std::string_view failedPrefix = kFailedPrefix);

// The conversions a row can be marked for, in the window's column order.
enum class Mark { MP3, AVI, MP4 };
inline constexpr std::array<Mark, 3> kMarks { Mark::MP3, Mark::AVI, Mark::MP4 };
// The mark's column text: its name when marked, else kUnmarked.
std::string_view MarkText(Mark mark, bool marked);

// One entry of the queue as the window shows it. A new row is queued, marked for MP3 only.
struct QueueRow {
    std::string name;
    std::string status { kInQueue };
    std::array<bool, 3> marks { true, false, false }; // indexed by Mark
    bool Marked(Mark mark) const { return marks[static_cast<std::size_t>(mark)]; }
};

// What a view of the queue hears, on the UI thread, right after each change.
class QueueView {
public:
    // count rows came at first (one report for a whole batch).
    virtual void RowsAdded(int first, int count) = 0;
    virtual void RowRemoved(int row) = 0;
    virtual void RowsCleared() = 0;
    virtual void StatusChanged(int row) = 0;
    virtual void MarkChanged(int row, Mark mark) = 0;

protected:
    ~QueueView() = default;
};

// What the queue uses besides its files' folder.
struct QueueServices {
    platform::Files& files;
    platform::Dialogs& dialogs;
    const app::LanguageLines& language;
};

// The download queue: its rows (name, status, conversion marks), the lines of the download list
// file, the scheduling rules (how many entries at once, which starts next, what each worker's
// report does to its row) and the runs of its entries. Owned by the program object, shown by the
// downloads window, acted on by the download workers.
//
// Thread ownership: everything here, rows, DownloadLines and the file, belongs to the UI thread;
// a worker reaches them only through a UI-thread hand-over (one per find-row-and-act step).
// Converting is the one member workers touch directly, with one atomic exchange; MyFilesPath is
// constant.
class Queue {
public:
    Queue(QueueServices services, std::string programFolder);
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    const app::LanguageLines& Language() const { return language_; }

    // The view told of every change; nullptr for none. One at a time.
    void SetView(QueueView* view) { view_ = view; }
    QueueView* View() const { return view_; }

    // The file's lines: entry i owns the name line 2·i ("0" + name) and the address line
    // 2·i + 1 (a two-character marker, then the page address).
    app::Lines DownloadLines;
    // Program folder + "MyFiles" + separator: where downloads and conversions go.
    const std::string MyFilesPath;
    // Set while one of the downloads' converters runs; claim it with exchange(true).
    std::atomic<bool> Converting { false };

    const std::string& DownloadListPath() const { return listPath_; }

    // The rows, top first.
    int Count() const { return static_cast<int>(rows_.size()); }
    const std::vector<QueueRow>& Rows() const { return rows_; }
    // The row's status and marks; row must be in 0 .. Count() - 1.
    const std::string& Status(int row) const { return rows_[static_cast<std::size_t>(row)].status; }
    bool Marked(int row, Mark mark) const
    {
        return rows_[static_cast<std::size_t>(row)].Marked(mark);
    }
    // A row out of range is left alone by these.
    void SetStatus(int row, std::string status);
    void SetMark(int row, Mark mark, bool marked);
    // A click on the row's mark: marked becomes unmarked and the other way round.
    void ToggleMark(int row, Mark mark);
    // "Select All" / "Select None" of a mark's column.
    void MarkAll(Mark mark, bool marked);

    // Reads the download list into DownloadLines and the rows. A file that breaks the line
    // pairing is read as whole pairs only: a name line takes the next line as its address
    // line unless that is a name line too; a name line without an address line and any
    // other line outside a pair are left out, and so is a later pair of a name already read
    // (a hand-edited file); the next save writes the pairs alone.
    void LoadDownloadlist();
    // Rewrites the whole file from DownloadLines, crash-safe; a failed save keeps the old file
    // and tells the user. A list file that could not be read at start is never overwritten.
    void SaveDownloadList();
    // Removes the part files that no entry will continue: in MyFiles those of no entry (a
    // removed one's), in the program folder all (the updater's, resolver answers'). Transfers
    // cut off by a kill leave them; only for a start-up, before any transfer runs.
    void RemoveStrayPartFiles();
    // Appends a row in " In Queue..." with MP3 marked; DownloadLines is the caller's.
    void AddRow(const std::string& name);
    // Removes the row and its two lines and saves. A row out of range does nothing.
    void RemoveEntry(int row);
    // Empties the rows and keeps the lines: a worker that still runs finds its row gone.
    void ClearRows();

    // The status of a failed transfer: the language's " Failed: " and the reason.
    std::string FailedStatus(std::string_view reason) const;
    // The status of a transfer waiting for its next try.
    std::string RetryStatus(int retry, int retries, long long seconds) const;
    // Whether the row's entry is not being worked on (see IsIdle).
    bool RowIsIdle(int row) const;

    // The first row named exactly name, or -1.
    int FindRow(std::string_view name) const;
    // The page address of the row (its address line after the marker); "" when out of range.
    std::string AddressOf(int row) const;
    // Appends an entry: its two lines and its row. The caller saves.
    void AddEntry(const std::string& name, const std::string& addressLine);
    // A queue entry as the player hands it over: its name and its address line.
    struct NewEntry {
        std::string name;
        std::string addressLine;
    };
    // Appends the entries in order, as AddEntry does, with one report to the view for all of
    // them, so that a whole playlist shows at once. The caller saves.
    void AddEntries(std::vector<NewEntry> entries);

    // Finds the entry named name and applies the event to it, in one step: what a worker hands
    // over to the UI thread. Returns the transition applied; a name not in the table gives
    // StopTransfer for a data report and None otherwise. A TransferFailed event carries the
    // reason (" Failed: " comes from the language).
    Transition ApplyEvent(std::string_view name, QueueEvent event, std::string_view progress = {});

    // Every start of an entry is a run with a number of its own. A worker works for one run;
    // once its entry has been started again, the entry counts as gone for it, so two workers of
    // one entry never both act on it.
    using Run = std::uint64_t;
    // The row of the entry named name while run is its latest start, else -1.
    int RowOfRun(std::string_view name, Run run) const;
    // ApplyEvent for the worker of one run.
    Transition ApplyRunEvent(
        std::string_view name, Run run, QueueEvent event, std::string_view progress = {});

    // How many entries may be worked on at once; 0: none start by themselves. 1 at every start;
    // the window's "Parallele Downloads" menu sets it.
    int ParallelLimit = 1;
    // Starts a worker for a run of an entry (its name and address line); set by the program
    // object. Without it nothing starts.
    std::function<void(const std::string& name, const std::string& addressLine, Run run)>
        StartResolver;
    // The scheduling pass: starts queued entries from the top while fewer than ParallelLimit
    // are being worked on.
    void StartParallelDownloads();
    // Starts the row's entry whatever the limit: status " Connecting...", a new run, a worker.
    void StartEntry(int row);
    // Start or stop by hand: an idle entry starts, any other goes back to " In Queue...".
    void StartOrStop(int row);

private:
    Transition Apply(int row, QueueEvent event, std::string_view progress);
    std::string FailedPrefix() const;
    void AppendRows(std::vector<std::string> names);
    bool InRange(int row) const { return row >= 0 && row < Count(); }

    platform::Files& files_;
    platform::Dialogs& dialogs_;
    const app::LanguageLines& language_;
    const std::string programFolder_;
    const std::string listPath_;
    std::vector<QueueRow> rows_;
    QueueView* view_ = nullptr;
    // False when the list file was there but could not be read: it is kept as it is rather than
    // overwritten with what little this run knows.
    bool listLoaded_ = true;
    std::map<std::string, Run, std::less<>> runs_;
    Run lastRun_ = 0;
};

} // namespace downloads

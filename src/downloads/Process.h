#pragma once

#include "base/TextLines.h"
#include "ui/Controls.h"
#include "ui/ListBox.h"
#include "ui/Menu.h"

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
class KeyState;
class Shell;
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
// The conversion marks: the format's name when marked, else kUnmarked.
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

// What the downloads window uses besides its files.
struct DownloadsWindowServices {
    ui::TextMetrics& metrics;
    platform::Files& files;
    platform::Dialogs& dialogs;
    platform::Shell& shell;
    platform::KeyState& keys;
    const app::LanguageLines& language;
};

// The downloads window: the queue as a table of five columns, the number of parallel
// downloads, starting, stopping and removing entries by hand, and each entry's conversions.
// It is made hidden at program start and lives until the program ends; closing hides it.
//
// Thread ownership: everything below, the columns, DownloadLines and the file, belongs to the
// UI thread; a worker reaches them only through a UI-thread hand-over (one per find-row-and-act
// step). Converting is the one member workers touch directly, with one atomic exchange.
class TForm6 : public ui::Form {
public:
    TForm6(DownloadsWindowServices services, std::string programFolder);
    // UI thread.
    const app::LanguageLines& Language() const { return language_; }

    ui::Label Namelabel { this, "Namelabel", 0, 0, "Name" };
    ui::Label Statuslabel { this, "Statuslabel", 0, 0, "Status" };
    ui::Label Convertlabel { this, "Convertlabel", 0, 0, "Umwandeln in..." };
    // Holds the five columns side by side; it scrolls them together.
    ui::ScrollBox Scrollbox { this, "Scrollbox", 0, 16, 624, 408 };
    ui::ListBox Namelist { &Scrollbox, "Namelist", 0, 0, 295, 0 };
    ui::ListBox Statuslist { &Scrollbox, "Statuslist", 295, 0, 100, 0 };
    ui::ListBox CheckMP3 { &Scrollbox, "CheckMP3", 395, 0, 45, 0 };
    ui::ListBox CheckAVI { &Scrollbox, "CheckAVI", 440, 0, 45, 0 };
    ui::ListBox CheckMP4 { &Scrollbox, "CheckMP4", 485, 0, 45, 0 };

    ui::MenuItem ParallelDownloads { "ParallelDownloads", "Parallele Downloads" };
    ui::MenuItem N0 { "N0", "0" };
    ui::MenuItem N1 { "N1", "1" };
    ui::MenuItem N2 { "N2", "2" };
    ui::MenuItem N3 { "N3", "3" };
    ui::MenuItem N4 { "N4", "4" };
    ui::MenuItem N5 { "N5", "5" };
    ui::MenuItem MyFiles { "MyFiles", "My Files" };
    ui::PopupMenu Namemenu { "Namemenu" };
    ui::MenuItem StartStop { "StartStop", "Start / Stop Download" };
    ui::MenuItem Remove { "Remove", "Remove Entry" };
    ui::PopupMenu MP3Menu { "MP3Menu" };
    ui::MenuItem SAMP3 { "SAMP3", "Select All" };
    ui::MenuItem UAMP3 { "UAMP3", "Select None" };
    ui::PopupMenu AVImenu { "AVImenu" };
    ui::MenuItem SAAVI { "SAAVI", "Select All" };
    ui::MenuItem UAAVI { "UAAVI", "Select None" };
    ui::PopupMenu MP4Menu { "MP4Menu" };
    ui::MenuItem SAMP4 { "SAMP4", "Select All" };
    ui::MenuItem UAMP4 { "UAMP4", "Select None" };

    // The file's lines: entry i owns the name line 2·i ("0" + name) and the address line
    // 2·i + 1 (a two-character marker, then the page address).
    app::Lines DownloadLines;
    // Program folder + "MyFiles" + separator: where downloads and conversions go.
    const std::string MyFilesPath;
    // Set while one of the downloads' converters runs; claim it with exchange(true).
    std::atomic<bool> Converting { false };

    const std::string& DownloadListPath() const { return listPath_; }

    // Reads the download list into DownloadLines and the columns. A file that breaks the line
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
    // Every column exactly as tall as its rows, so only the scroll box scrolls.
    void FitColumns();
    // Appends a row in " In Queue..." with MP3 marked; DownloadLines is the caller's.
    void AddRow(const std::string& name);
    // Removes the row and its two lines, saves and fits the columns. A row out of range does
    // nothing.
    void RemoveEntry(int row);

    // The status of a failed transfer: the language's " Failed: " and the reason.
    std::string FailedStatus(std::string_view reason) const;
    // The status of a transfer waiting for its next try.
    std::string RetryStatus(int retry, int retries, long long seconds) const;
    // Whether the row's entry is not being worked on (see IsIdle).
    bool RowIsIdle(int row) const;

    // The first row named exactly name, or -1.
    int FindRow(std::string_view name) const { return Namelist.IndexOf(name); }
    // The page address of the row (its address line after the marker); "" when out of range.
    std::string AddressOf(int row) const;
    // Appends an entry: its two lines and its row. The caller saves.
    void AddEntry(const std::string& name, const std::string& addressLine);
    // A queue entry as the player hands it over: its name and its address line.
    struct NewEntry {
        std::string name;
        std::string addressLine;
    };
    // Appends the entries in order, as AddEntry does, with one notification per column for
    // all of them, so that a whole playlist shows at once. The caller saves.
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

    // How many entries may be worked on at once; 0: none start by themselves. The checked item
    // of the "Parallele Downloads" menu; 1 at every start.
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
    // At program start, with the window hidden: the texts, then the queue as it was left (the
    // list file, then the scheduling pass).
    void FormCreate();

    // Event handlers; UI thread.
    bool FormCloseQuery();
    void FormResize() override;
    void MyFilesClick();
    void NamelistDblClick();
    void StartStopClick() { NamelistDblClick(); }
    void RemoveClick();
    void NamelistKeyDown();
    // N0Click .. N5Click: the limit becomes n and the scheduling pass runs.
    void ChooseParallelDownloads(int n);
    void CheckMP3Click() { ToggleMark(CheckMP3, kMarkMP3); }
    void CheckAVIClick() { ToggleMark(CheckAVI, kMarkAVI); }
    void CheckMP4Click() { ToggleMark(CheckMP4, kMarkMP4); }
    void SAMP3Click() { MarkAll(CheckMP3, kMarkMP3); }
    void UAMP3Click() { MarkAll(CheckMP3, kUnmarked); }
    void SAAVIClick() { MarkAll(CheckAVI, kMarkAVI); }
    void UAAVIClick() { MarkAll(CheckAVI, kUnmarked); }
    void SAMP4Click() { MarkAll(CheckMP4, kMarkMP4); }
    void UAMP4Click() { MarkAll(CheckMP4, kUnmarked); }

private:
    Transition Apply(int row, QueueEvent event, std::string_view progress);
    std::string FailedPrefix() const;
    void ToggleMark(ui::ListBox& column, std::string_view mark);
    void MarkAll(ui::ListBox& column, std::string_view text);
    std::vector<ui::MenuItem*> LimitItems() { return { &N0, &N1, &N2, &N3, &N4, &N5 }; }

    platform::Files& files_;
    platform::Dialogs& dialogs_;
    platform::Shell& shell_;
    platform::KeyState& keys_;
    const app::LanguageLines& language_;
    const std::string programFolder_;
    const std::string listPath_;
    // False when the list file was there but could not be read: it is kept as it is rather than
    // overwritten with what little this run knows.
    bool listLoaded_ = true;
    std::map<std::string, Run, std::less<>> runs_;
    Run lastRun_ = 0;
};

} // namespace downloads

#include "downloads/Queue.h"

#include "base/FileStem.h"
#include "base/LanguageLines.h"
#include "base/ProgramFolder.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/UrlDownload.h"

#include <algorithm>
#include <set>
#include <utility>

namespace downloads {

namespace {

constexpr std::string_view kProgressPrefix = " Download: ";

bool IsNameLine(const std::string& line)
{
    return !line.empty() && line.front() == '0';
}

// Whole name/address pairs, in order, the first of each name; see LoadDownloadlist.
app::Lines WholePairs(const app::Lines& lines)
{
    // For the lines "0A", "0B", "xy", the first step sees two name lines and skips "0A"; the
    // second pairs "0B" with "xy". An empty line passes as an address line, because it is not a
    // name line.
    app::Lines pairs;
    // The views point into lines, which outlives this set, so no name is copied.
    std::set<std::string_view> names;
    // Written as i + 1 < size rather than i < size - 1, because the unsigned subtraction would
    // wrap round on an empty list.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (IsNameLine(lines[i]) && !IsNameLine(lines[i + 1])) {
            // The name is the entry's key: a second row of it would never be found, and its
            // worker would act on the first.
            if (names.insert(lines[i]).second) {
                pairs.push_back(lines[i]);
                pairs.push_back(lines[i + 1]);
            }
            // Steps over the address line even when the pair was dropped as a duplicate, so it is
            // not examined as the start of another pair.
            ++i;
        }
    }
    return pairs;
}

} // namespace

std::string ProgressText(int percent)
{
    // 42 gives " Download: 42%". The leading space is part of the text, and statuses are compared
    // as whole strings, so it has to stay.
    return std::string(kProgressPrefix) + std::to_string(percent) + "%";
}

bool IsIdle(std::string_view status, std::string_view failedPrefix)
{
    // The empty check matters: every string starts with an empty prefix, so a language without
    // this text would make each running entry count as idle.
    return status == kInQueue || status == kUnreachable || status.starts_with(kFailedPrefix)
        || (!failedPrefix.empty() && status.starts_with(failedPrefix));
}

// Works only from its arguments and returns the status as an owned string, so the caller may
// overwrite the row's status afterwards without invalidating the result.
Transition NextState(
    std::string_view status, QueueEvent event, std::string_view text, std::string_view failedPrefix)
{
    const bool inQueue = status == kInQueue;
    switch (event) {
    case QueueEvent::ChosenByScheduler:
        if (inQueue) {
            return { QueueAction::SetStatus, std::string(kConnecting) };
        }
        return {};
    case QueueEvent::StartStopByUser:
        return { QueueAction::SetStatus,
            std::string(IsIdle(status, failedPrefix) ? kConnecting : kInQueue) };
    case QueueEvent::ResolverRefused:
        // The resolver does not look at the status: a refused entry leaves the queue.
        return { QueueAction::Remove, {} };
    case QueueEvent::ResolverUnreachable:
    case QueueEvent::TransferFailed:
        // A stop by hand meanwhile stands.
        if (inQueue) {
            return {};
        }
        return { QueueAction::SetStatus,
            event == QueueEvent::ResolverUnreachable ? std::string(kUnreachable)
                                                     : std::string(text) };
    case QueueEvent::RetryWaiting:
        // A stop by hand meanwhile stands; the waiting worker sees it.
        if (inQueue || status == text) {
            return {};
        }
        return { QueueAction::SetStatus, std::string(text) };
    case QueueEvent::DataReport:
        if (inQueue) {
            return { QueueAction::StopTransfer, {} };
        }
        // Repeated reports of the same percentage end in None, which spares the view a
        // StatusChanged call for text it already shows.
        if (status != text) {
            return { QueueAction::SetStatus, std::string(text) };
        }
        return {};
    case QueueEvent::EndOfData:
        // Whatever the row showed: a stop after the last data report still ends here.
        return { QueueAction::SetStatus, std::string(kConverting) };
    case QueueEvent::ConversionFailed:
        // A stop by hand meanwhile stands.
        if (inQueue) {
            return {};
        }
        return { QueueAction::SetStatus, std::string(text) };
    case QueueEvent::ConversionsEnded:
    case QueueEvent::RemovedByUser:
        return { QueueAction::Remove, {} };
    }
    return {};
}

std::string_view MarkText(Mark mark, bool marked)
{
    if (!marked) {
        return kUnmarked;
    }
    switch (mark) {
    case Mark::MP3:
        return kMarkMP3;
    case Mark::AVI:
        return kMarkAVI;
    case Mark::MP4:
        return kMarkMP4;
    }
    return kUnmarked;
}

// The path members are built from the parameter, not from programFolder_: MyFilesPath is declared
// first and so initialized before it. The parameter is copied rather than moved because listPath_
// still needs it.
Queue::Queue(QueueServices services, std::string programFolder)
    : MyFilesPath(app::InProgramFolder(programFolder, "MyFiles") + app::kPathDelim)
    , files_(services.files)
    , dialogs_(services.dialogs)
    , language_(services.language)
    , programFolder_(programFolder)
    , listPath_(app::InProgramFolder(programFolder, kDownloadListName))
{
}

void Queue::SetStatus(int row, std::string status)
{
    if (!InRange(row)) {
        return;
    }
    rows_[static_cast<std::size_t>(row)].status = std::move(status);
    // Told only after the row has changed, so the view can read the new status back from the
    // queue.
    if (view_ != nullptr) {
        view_->StatusChanged(row);
    }
}

void Queue::SetMark(int row, Mark mark, bool marked)
{
    if (!InRange(row)) {
        return;
    }
    rows_[static_cast<std::size_t>(row)].marks[static_cast<std::size_t>(mark)] = marked;
    if (view_ != nullptr) {
        view_->MarkChanged(row, mark);
    }
}

void Queue::ToggleMark(int row, Mark mark)
{
    if (InRange(row)) {
        SetMark(row, mark, !Marked(row, mark));
    }
}

void Queue::MarkAll(Mark mark, bool marked)
{
    for (int row = 0; row < Count(); ++row) {
        SetMark(row, mark, marked);
    }
}

void Queue::LoadDownloadlist()
{
    // A kill during an earlier save can have left its temporary file beside the list.
    files_.RemoveWriteLeftovers(listPath_);
    DownloadLines.clear();
    if (files_.FileExists(listPath_)) {
        const platform::FileRead read = files_.ReadAll(listPath_);
        if (read.ok) {
            DownloadLines = WholePairs(app::ReadLines(read.data));
        } else {
            listLoaded_ = false;
            // The file is left as it is, and changes to the queue are not saved until the
            // next start.
            dialogs_.ShowMessage(language_.Text(215) + listPath_ + ": " + read.error);
        }
    }
    std::vector<std::string> names;
    names.reserve(DownloadLines.size() / 2);
    for (std::size_t i = 0; i < DownloadLines.size(); i += 2) {
        names.push_back(DownloadLines[i].substr(1));
    }
    AppendRows(std::move(names));
    // Has to come after the rows are filled: the part files to keep are worked out from them, and
    // with no rows the partial download of every entry would be deleted.
    RemoveStrayPartFiles();
}

void Queue::RemoveStrayPartFiles()
{
    // Named as the transfers name them: ".NAME.part", ".NAME.XXXXXX.part", and the updater's
    // signature beside its part file.
    const auto isPart = [](const std::string& name) {
        return name.starts_with('.') && (name.ends_with(".part") || name.ends_with(".part.sig"));
    };
    // Only these exact names are kept, one per extension for each row. A part file with extra
    // characters in its name, or a signature, goes even if its entry is still queued.
    std::set<std::string, std::less<>> owned;
    for (const QueueRow& row : rows_) {
        const std::string stem = FileStem(row.name);
        for (const char* extension : { ".flv", ".mp4" }) {
            owned.insert(platform::PartFilePath(stem + extension));
        }
    }
    // Which part files the entries own is unknown while the list could not be read.
    if (listLoaded_) {
        for (const std::string& name : files_.FileNames(MyFilesPath)) {
            if (isPart(name) && owned.count(name) == 0) {
                files_.RemoveFile(MyFilesPath + name);
            }
        }
    }
    for (const std::string& name : files_.FileNames(programFolder_)) {
        if (isPart(name)) {
            files_.RemoveFile(app::InProgramFolder(programFolder_, name));
        }
    }
}

void Queue::SaveDownloadList()
{
    if (!listLoaded_) {
        return;
    }
    const platform::Result written
        = files_.WriteAtomically(listPath_, app::JoinLines(DownloadLines));
    if (!written) {
        // The file keeps its earlier entries.
        dialogs_.ShowMessage(language_.Text(216) + listPath_ + ": " + written.error());
    }
}

void Queue::AppendRows(std::vector<std::string> names)
{
    if (names.empty()) {
        return;
    }
    // Taken before the rows grow, since it is the index of the first new one: with 3 rows and 2
    // names the view hears RowsAdded(3, 2).
    const int first = Count();
    rows_.reserve(rows_.size() + names.size());
    for (std::string& name : names) {
        rows_.push_back(QueueRow { std::move(name) });
    }
    if (view_ != nullptr) {
        view_->RowsAdded(first, Count() - first);
    }
}

void Queue::AddRow(const std::string& name)
{
    AppendRows({ name });
}

void Queue::AddEntry(const std::string& name, const std::string& addressLine)
{
    // The lines go in before the row, so a view that asks for the new row's address while handling
    // RowsAdded already finds it.
    DownloadLines.push_back("0" + name);
    DownloadLines.push_back(addressLine);
    AddRow(name);
}

void Queue::AddEntries(std::vector<NewEntry> entries)
{
    if (entries.empty()) {
        return;
    }
    const std::size_t count = entries.size();
    std::vector<std::string> names;
    names.reserve(count);
    DownloadLines.reserve(DownloadLines.size() + 2 * count);
    for (NewEntry& entry : entries) {
        // The line is built before the name is moved out below; the other order would store a bare
        // "0".
        DownloadLines.push_back("0" + entry.name);
        DownloadLines.push_back(std::move(entry.addressLine));
        names.push_back(std::move(entry.name));
    }
    AppendRows(std::move(names));
}

void Queue::RemoveEntry(int row)
{
    if (!InRange(row)) {
        return;
    }
    const auto at = rows_.begin() + row;
    // Forgetting the run cuts off a worker still busy with this entry: its run no longer matches,
    // even if an entry of the same name is added later. This must precede the erase of the row,
    // whose name is the key.
    if (const auto run = runs_.find(at->name); run != runs_.end()) {
        runs_.erase(run);
    }
    rows_.erase(at);
    if (view_ != nullptr) {
        view_->RowRemoved(row);
    }
    const auto first = static_cast<std::size_t>(row) * 2;
    // The lines are whole pairs (LoadDownloadlist, AddEntry); the bound only guards a caller
    // that appended lines by hand.
    const std::size_t end = std::min(first + 2, DownloadLines.size());
    if (first < end) {
        DownloadLines.erase(DownloadLines.begin() + static_cast<std::ptrdiff_t>(first),
            DownloadLines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    SaveDownloadList();
}

void Queue::ClearRows()
{
    rows_.clear();
    if (view_ != nullptr) {
        view_->RowsCleared();
    }
}

int Queue::FindRow(std::string_view name) const
{
    const auto found = std::find_if(
        rows_.begin(), rows_.end(), [name](const QueueRow& row) { return row.name == name; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

std::string Queue::AddressOf(int row) const
{
    const auto line = static_cast<std::size_t>(row) * 2 + 1;
    if (row < 0 || line >= DownloadLines.size()) {
        return {};
    }
    return std::string(app::From(DownloadLines[line], 3));
}

Transition Queue::ApplyEvent(std::string_view name, QueueEvent event, std::string_view progress)
{
    return Apply(FindRow(name), event, progress);
}

std::string Queue::FailedPrefix() const
{
    return language_.Text(kFailedLine, std::string(kFailedPrefix));
}

std::string Queue::FailedStatus(std::string_view reason) const
{
    return FailedPrefix() + std::string(reason);
}

std::string Queue::RetryStatus(int retry, int retries, long long seconds) const
{
    std::string text = language_.Text(kRetryLine, " Retry %1/%2 in %3 s");
    const std::pair<std::string_view, std::string> fields[] = {
        { "%1", std::to_string(retry) },
        { "%2", std::to_string(retries) },
        { "%3", std::to_string(seconds) },
    };
    // Replaces the first occurrence of each field and skips a field the translation leaves out.
    // Retry 2 of 5 in 30 seconds gives " Retry 2/5 in 30 s" with the default text.
    for (const auto& [field, value] : fields) {
        if (const auto at = text.find(field); at != std::string::npos) {
            text.replace(at, field.size(), value);
        }
    }
    return text;
}

bool Queue::RowIsIdle(int row) const
{
    return IsIdle(Status(row), FailedPrefix());
}

int Queue::RowOfRun(std::string_view name, Run run) const
{
    const auto current = runs_.find(name);
    // If run 4 was followed by a new start as run 5, the worker of run 4 gets -1 here. Through
    // Apply its next data report then returns StopTransfer, and its other events change nothing.
    if (current == runs_.end() || current->second != run) {
        return -1;
    }
    return FindRow(name);
}

Transition Queue::ApplyRunEvent(
    std::string_view name, Run run, QueueEvent event, std::string_view progress)
{
    return Apply(RowOfRun(name, run), event, progress);
}

Transition Queue::Apply(int row, QueueEvent event, std::string_view progress)
{
    if (row < 0) {
        if (event == QueueEvent::DataReport) {
            return { QueueAction::StopTransfer, {} };
        }
        return {};
    }
    const std::string failedPrefix = FailedPrefix();
    // Only TransferFailed brings a bare reason that needs the prefix; the other events' text is
    // passed on as it is. The string is a named local because NextState receives a view of it.
    const std::string failed
        = event == QueueEvent::TransferFailed ? failedPrefix + std::string(progress) : "";
    Transition next = NextState(Status(row), event,
        event == QueueEvent::TransferFailed ? std::string_view(failed) : progress, failedPrefix);
    switch (next.action) {
    case QueueAction::SetStatus:
        SetStatus(row, next.status);
        break;
    case QueueAction::Remove:
        RemoveEntry(row);
        break;
    case QueueAction::None:
    case QueueAction::StopTransfer:
        break;
    }
    return next;
}

void Queue::StartParallelDownloads()
{
    if (ParallelLimit <= 0) {
        return;
    }
    // Everything not idle takes a place, including entries that are connecting, converting or
    // waiting for a retry.
    int running = 0;
    for (int row = 0; row < Count(); ++row) {
        if (!RowIsIdle(row)) {
            ++running;
        }
    }
    // With a limit of 3, one entry running and four queued, the budget is 2 and the top two queued
    // entries start. Starts by hand ignore the limit, so the budget can be negative; then nothing
    // starts.
    int budget = ParallelLimit - running;
    for (int row = 0; row < Count() && budget > 0; ++row) {
        if (Status(row) == kInQueue) {
            StartEntry(row);
            --budget;
        }
    }
}

void Queue::StartEntry(int row)
{
    if (!InRange(row)) {
        return;
    }
    // A copy, so the name stays valid for the calls below even if one of them changes the rows.
    const std::string name = rows_[static_cast<std::size_t>(row)].name;
    // Numbers only go up and are not reused, and the run is recorded before the resolver is
    // called, so the new worker's first report already matches.
    const Run run = ++lastRun_;
    runs_.insert_or_assign(name, run);
    SetStatus(row, std::string(kConnecting));
    if (StartResolver) {
        const auto line = static_cast<std::size_t>(row) * 2 + 1;
        StartResolver(name, line < DownloadLines.size() ? DownloadLines[line] : std::string(), run);
    }
}

void Queue::StartOrStop(int row)
{
    if (!InRange(row)) {
        return;
    }
    if (RowIsIdle(row)) {
        StartEntry(row);
    } else {
        // Stopping only changes the status and leaves the run in place. The worker still finds its
        // row, and its next data report meets " In Queue..." and is answered with StopTransfer.
        SetStatus(row, std::string(kInQueue));
    }
}

} // namespace downloads
